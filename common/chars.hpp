// Character classes and blank skipping shared by the statements.
#pragma once

#include <cstddef>
#include <string_view>

namespace rec::chars {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Blanks and tabs separate values, surround file names and space formats.
inline bool is_blank(int c) { return c == ' ' || c == '\t'; }

// The first position from `i` on that holds no blank (s.size() if none).
inline std::size_t skip_blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

// `s` without its leading and trailing blanks.
inline std::string_view trim_blanks(std::string_view s) {
    s.remove_prefix(skip_blanks(s, 0));
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace rec::chars
