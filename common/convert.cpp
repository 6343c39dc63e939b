// Number conversion. The deck's number syntax (D and Q exponent letters, an
// exponent written as a bare sign and digits, implied decimals, blanks inside
// a field) is parsed here into significant digits and a decimal exponent;
// std::from_chars then does the correctly rounded conversion of that
// normalised text.
#include "convert.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "chars.hpp"

namespace rec::convert {
namespace {

using chars::is_digit;

bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_exp_letter(int c) {
    return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}
int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Reads characters of a value; in a fixed-format field, blanks are skipped
// wherever they stand.
class cursor {
public:
    cursor(std::string_view s, bool skip_blanks)
        : p_(s.data()), e_(s.data() + s.size()), skip_(skip_blanks) {}
    // The next character, or -1 at the end.
    int peek() {
        if (skip_)
            while (p_ < e_ && *p_ == ' ') ++p_;
        return p_ < e_ ? static_cast<unsigned char>(*p_) : -1;
    }
    void next() { ++p_; }
    bool at_end() { return peek() < 0; }

private:
    const char* p_;
    const char* e_;
    bool skip_;
};

// A decimal number as 0.d1d2...dn times 10^point, d1 != 0 (n == 0: zero).
// Every double's halfway points need at most 767 significant digits, so
// keeping 768 and remembering whether a non-zero digit was dropped beyond
// them (appended as one more non-zero digit) rounds exactly like the whole.
struct decimal {
    static constexpr int max_sig = 768;
    bool neg = false;
    char dig[max_sig];
    int n = 0;
    bool sticky = false;
    long long point = 0;
    bool has_point = false;
    bool has_exp = false;
    long long digit_count = 0;  // mantissa digits read, zeros included

    void add_digit(int c) {
        ++digit_count;
        if (n == 0 && c == '0') {
            if (has_point) --point;  // leading zero after the point
            return;
        }
        if (n < max_sig)
            dig[n++] = static_cast<char>(c);
        else if (c != '0')
            sticky = true;
        if (!has_point) ++point;
    }
};

// Exponent digits, saturated far beyond any exponent that could matter, so
// an absurdly long digit string cannot overflow.
constexpr long long exp_cap = 1'000'000'000;

long long read_exp_digits(cursor& c, int& count) {
    long long e = 0;
    count = 0;
    while (is_digit(c.peek())) {
        if (e < exp_cap) e = e * 10 + (c.peek() - '0');
        c.next();
        ++count;
    }
    return e;
}

// Digits with at most one decimal point; false at a second point.
bool read_mantissa(cursor& c, decimal& x) {
    for (;;) {
        const int ch = c.peek();
        if (is_digit(ch)) {
            x.add_digit(ch);
        } else if (ch == '.') {
            if (x.has_point) return false;
            x.has_point = true;
        } else {
            return true;
        }
        c.next();
    }
}

// An exponent at the cursor: a letter and an optionally signed integer, or
// a sign directly followed by digits. `count` is the number of its digits.
long long read_exponent(cursor& c, int& count) {
    bool negative = false;
    if (is_exp_letter(c.peek())) c.next();
    if (is_sign(c.peek())) {
        negative = c.peek() == '-';
        c.next();
    }
    const long long e = read_exp_digits(c, count);
    return negative ? -e : e;
}

enum class outcome { ok, overflow };

// The correctly rounded double of x (its sign included). Beyond the largest
// double is overflow; below the smallest subnormal's half it is zero.
outcome to_double(const decimal& x, double& v) {
    const double zero = x.neg ? -0.0 : 0.0;
    if (x.n == 0) {
        v = zero;
        return outcome::ok;
    }
    // 0.d1... times 10^point lies in [10^(point-1), 10^point).
    if (x.point > 310) return outcome::overflow;
    if (x.point < -330) {
        v = zero;
        return outcome::ok;
    }
    char buf[2 + decimal::max_sig + 1 + 8];
    char* p = buf;
    *p++ = '0';
    *p++ = '.';
    std::memcpy(p, x.dig, static_cast<std::size_t>(x.n));
    p += x.n;
    if (x.sticky) *p++ = '1';
    *p++ = 'e';
    p = std::to_chars(p, buf + sizeof buf, x.point).ptr;
    double r = 0.0;
    const auto res = std::from_chars(buf, p, r, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves r unchanged here, for overflow and for a value
        // that rounds to zero alike; the exponent tells which one it was.
        if (x.point > 0) return outcome::overflow;
        r = 0.0;
    }
    v = x.neg ? -r : r;
    return outcome::ok;
}

// A free-form number: [sign] digits [point digits] [exponent], at least one
// mantissa digit; the exponent is a letter and an optionally signed integer,
// or a sign directly followed by digits. Returns false if the text is not
// one.
bool parse_free_number(std::string_view text, decimal& x) {
    cursor c(text, false);
    if (is_sign(c.peek())) {
        x.neg = c.peek() == '-';
        c.next();
    }
    if (!read_mantissa(c, x) || x.digit_count == 0) return false;
    if (is_exp_letter(c.peek()) || is_sign(c.peek())) {
        x.has_exp = true;
        int count = 0;
        x.point += read_exponent(c, count);
        if (count == 0) return false;
    }
    return c.at_end();
}

// Infinity, Inf or NaN in any case, with an optional sign.
bool parse_word(std::string_view text, double& v) {
    bool neg = false;
    if (!text.empty() && is_sign(static_cast<unsigned char>(text[0]))) {
        neg = text[0] == '-';
        text.remove_prefix(1);
    }
    auto equals = [&](const char* word) {
        const std::size_t n = std::strlen(word);
        if (text.size() != n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (lower(static_cast<unsigned char>(text[i])) != word[i]) return false;
        return true;
    };
    if (equals("inf") || equals("infinity")) {
        v = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (equals("nan")) {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

// An optional sign and decimal digits (at least one unless allow_empty) into
// a 32-bit integer, blanks skipped in a field.
result parse_int(cursor& c, bool allow_empty, std::int32_t& v) {
    bool neg = false;
    if (is_sign(c.peek())) {
        neg = c.peek() == '-';
        c.next();
    }
    // Magnitude capped just past the range so long digit strings stay safe.
    constexpr long long limit = 2147483648LL;
    long long m = 0;
    int count = 0;
    while (is_digit(c.peek())) {
        m = m * 10 + (c.peek() - '0');
        if (m > limit) m = limit + 1;
        c.next();
        ++count;
    }
    if (!c.at_end() || (count == 0 && !allow_empty)) return result::conversion;
    if (m > (neg ? limit : limit - 1)) return result::conversion;
    v = static_cast<std::int32_t>(neg ? -m : m);
    return result::ok;
}

}  // namespace

result check_free(std::string_view text) {
    // Infinity and NaN are left for the conversion to judge.
    std::size_t first = !text.empty() && is_sign(static_cast<unsigned char>(text[0])) ? 1 : 0;
    if (first < text.size()) {
        const int c = lower(static_cast<unsigned char>(text[first]));
        if (c == 'i' || c == 'n') return result::ok;
    }
    bool point = false;
    bool exp_letter = false;
    bool prev_sign = false;
    bool digit = false;  // a digit since the start or the last sign
    for (const char ch : text) {
        const int c = static_cast<unsigned char>(ch);
        if (is_digit(c)) {
            digit = true;
        } else if (is_sign(c)) {
            if (prev_sign) return result::syntax;
            digit = false;  // a sign starts a new run that needs its own digit
        } else if (c == '.') {
            if (point) return result::syntax;
            point = true;
        } else if (is_exp_letter(c)) {
            if (exp_letter || !digit) return result::syntax;
            exp_letter = true;
        } else {
            return result::syntax;
        }
        prev_sign = is_sign(c);
    }
    return digit ? result::ok : result::syntax;
}

result free_to_f64(std::string_view text, double& v) {
    if (parse_word(text, v)) return result::ok;
    decimal x;
    if (!parse_free_number(text, x)) return result::conversion;
    double r;
    if (to_double(x, r) == outcome::overflow) return result::conversion;
    v = r;
    return result::ok;
}

result free_to_i32(std::string_view text, std::int32_t& v) {
    decimal x;
    if (!parse_free_number(text, x)) return result::conversion;
    if (!x.has_point && !x.has_exp) {
        cursor c(text, false);
        return parse_int(c, false, v);
    }
    // Written with a point or an exponent: through a double, truncated; a
    // value that does not fit (an overflow to infinity included) gives the
    // most negative integer, without an error.
    double r;
    if (to_double(x, r) == outcome::overflow) {
        v = std::numeric_limits<std::int32_t>::min();
        return result::ok;
    }
    const double t = std::trunc(r);
    if (t >= -2147483648.0 && t <= 2147483647.0)
        v = static_cast<std::int32_t>(t);
    else
        v = std::numeric_limits<std::int32_t>::min();
    return result::ok;
}

result field_to_i32(std::string_view field, std::int32_t& v) {
    cursor c(field, true);
    std::int32_t r = 0;
    const result res = parse_int(c, true, r);
    if (res == result::ok) v = r;
    return res;
}

result field_to_f64(std::string_view field, int d, double& v) {
    // [sign] digits with at most one point [exponent]; every part may be
    // empty and an empty digit string counts as 0.
    cursor c(field, true);
    decimal x;
    if (is_sign(c.peek())) {
        x.neg = c.peek() == '-';
        c.next();
    }
    if (!read_mantissa(c, x)) return result::conversion;
    // Without a point the last d digits are decimals; the implied point
    // comes before the exponent, which only adds to the same power of ten.
    if (!x.has_point) x.point -= d;
    if (is_exp_letter(c.peek()) || is_sign(c.peek())) {
        int count = 0;
        x.point += read_exponent(c, count);
    }
    if (!c.at_end()) return result::conversion;
    double r;
    if (to_double(x, r) == outcome::overflow) return result::conversion;
    v = r;
    return result::ok;
}

result field_to_f32(std::string_view field, int d, float& v) {
    double r;
    const result res = field_to_f64(field, d, r);
    if (res != result::ok) return res;
    // Too large is what rounds to no finite single, as for doubles: the
    // halfway point between the largest single and 2^128 rounds up.
    if (std::fabs(r) >= 0x1.ffffffp127) return result::conversion;
    v = static_cast<float>(r);
    return result::ok;
}

}  // namespace rec::convert
