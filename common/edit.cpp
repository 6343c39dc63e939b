// Number editing. All digits come from std::to_chars with an explicit
// precision, which yields the exact value of the double correctly rounded,
// ties to even; the fields are assembled from its output. Values are told
// apart by their bits, never by comparisons, so a subnormal is edited
// exactly even when denormals-are-zero makes arithmetic take it for zero.
#include "edit.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "fp_mode.hpp"

namespace rec::edit {
namespace {

// Widest digit count a field may ask for (w <= 255, d < w).
constexpr int max_digits = 254;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
bool is_zero(double v) { return (bits(v) << 1) == 0; }  // either sign
bool is_negative(double v) { return (bits(v) >> 63) != 0; }
bool is_finite(double v) { return (bits(v) >> 52 & 0x7ff) != 0x7ff; }
bool is_nan(double v) { return (bits(v) << 1) > (std::uint64_t{0x7ff} << 53); }
bool is_subnormal(double v) { return (bits(v) >> 52 & 0x7ff) == 0 && !is_zero(v); }

// std::to_chars classifies its argument with floating-point compares, which
// take a subnormal for zero under denormals-are-zero: a subnormal is
// converted with that mode off.
[[gnu::noinline, gnu::cold]] std::to_chars_result subnormal_chars(char* first, char* last, double av,
                                                                  std::chars_format format, int precision) {
    const scoped_fp_mode kept(fp_mode::subnormals_kept);
    return std::to_chars(first, last, av, format, precision);
}

std::to_chars_result chars_of(char* first, char* last, double av, std::chars_format format, int precision) {
    if (is_subnormal(av)) [[unlikely]]
        return subnormal_chars(first, last, av, format, precision);
    return std::to_chars(first, last, av, format, precision);
}

void blanks(char* out, int n) {
    if (n > 0) std::memset(out, ' ', static_cast<std::size_t>(n));
}

void asterisks(char* out, int w) {
    if (w > 0) std::memset(out, '*', static_cast<std::size_t>(w));
}

// The len characters of s right-justified in w columns (len <= w).
void right(char* out, int w, const char* s, int len) {
    blanks(out, w - len);
    std::memcpy(out + (w - len), s, static_cast<std::size_t>(len));
}

// The first n (1..max_digits) significant digits of av (finite, > 0) into
// dig. Returns k such that av rounds to 0.d1...dn times 10^k; a rounding that
// carries into a new digit is already reflected in both (0.100.. and k+1).
// Kept inline: it is on the path of every edit.
[[gnu::always_inline]] inline int sig_digits(double av, int n, char* dig) {
    // d.ddd...de-ddd: n digits, a point, at most 5 for the exponent.
    char buf[max_digits + 8];
    const auto r = chars_of(buf, buf + sizeof buf, av, std::chars_format::scientific, n - 1);
    const char* p = buf;
    dig[0] = *p++;
    if (n > 1) {
        ++p;  // the point
        std::memcpy(dig + 1, p, static_cast<std::size_t>(n - 1));
        p += n - 1;
    }
    ++p;  // 'e'
    const bool neg = *p++ == '-';
    int x = 0;
    for (; p < r.ptr; ++p) x = x * 10 + (*p - '0');
    return (neg ? -x : x) + 1;
}

// Infinity or NaN right-justified; Infinity shrinks to Inf when the field is
// too narrow for the word with its sign. A field too narrow even for that
// gets asterisks, as any other value that does not fit.
void word_f(char* out, double v, int w) {
    const bool neg = is_negative(v);
    const char* s;
    int len;
    if (is_nan(v)) {
        s = "NaN";
        len = 3;
    } else {
        s = neg ? "-Infinity" : "Infinity";
        len = neg ? 9 : 8;
        if (len > w) len = neg ? 4 : 3;  // the same characters, cut to -Inf / Inf
    }
    if (len > w)
        asterisks(out, w);
    else
        right(out, w, s, len);
}

// Infinity or NaN as the exponent form writes it: one blank, the word with
// its sign, blanks to the end. Where that cannot fit, the fixed form's rule.
void word_e(char* out, double v, int w) {
    const char* s = is_nan(v) ? "NaN" : (is_negative(v) ? "-Infinity" : "Infinity");
    const int len = static_cast<int>(std::strlen(s));
    if (1 + len > w) {
        word_f(out, v, w);
        return;
    }
    out[0] = ' ';
    std::memcpy(out + 1, s, static_cast<std::size_t>(len));
    blanks(out + 1 + len, w - 1 - len);
}

// Exponent form of the d digits dig with exponent k: [-]0.ddd E+kk, or
// [-]0.ddd+kkk for three-digit exponents.
void e_field(char* out, int w, bool neg, const char* dig, int d, int k) {
    char s[max_digits + 16];
    int len = 0;
    if (neg) s[len++] = '-';
    const int zero_at = len;
    s[len++] = '0';
    s[len++] = '.';
    std::memcpy(s + len, dig, static_cast<std::size_t>(d));
    len += d;
    const int ak = k < 0 ? -k : k;
    if (ak <= 99) {
        s[len++] = 'E';
        s[len++] = k < 0 ? '-' : '+';
    } else {
        s[len++] = k < 0 ? '-' : '+';
        s[len++] = static_cast<char>('0' + ak / 100);
    }
    s[len++] = static_cast<char>('0' + ak / 10 % 10);
    s[len++] = static_cast<char>('0' + ak % 10);

    const char* p = s;
    if (len > w) {
        // Drop the 0 before the point: move the sign (if any) onto it.
        if (neg) s[zero_at] = '-';
        ++p;
        --len;
    }
    if (len > w)
        asterisks(out, w);
    else
        right(out, w, p, len);
}

}  // namespace

void edit_e(char* out, double v, int w, int d) {
    if (!is_finite(v)) {
        word_e(out, v, w);
        return;
    }
    if (d < 1 || d > max_digits) {
        asterisks(out, w);
        return;
    }
    char dig[max_digits];
    if (is_zero(v)) {
        std::memset(dig, '0', static_cast<std::size_t>(d));
        e_field(out, w, false, dig, d, 0);
        return;
    }
    const int k = sig_digits(std::fabs(v), d, dig);
    e_field(out, w, is_negative(v), dig, d, k);
}

void edit_f(char* out, double v, int w, int d) {
    if (!is_finite(v)) {
        word_f(out, v, w);
        return;
    }
    if (d < 0 || d > max_digits) {
        asterisks(out, w);
        return;
    }
    // Sign, up to 309 integer digits, point, d decimals.
    char buf[1 + 309 + 1 + max_digits + 8];
    buf[0] = '-';
    char* b = buf + 1;
    const auto r = chars_of(b, buf + sizeof buf - 1, std::fabs(v), std::chars_format::fixed, d);
    if (r.ec != std::errc{}) {
        asterisks(out, w);
        return;
    }
    int len = static_cast<int>(r.ptr - b);
    if (d == 0) b[len++] = '.';  // to_chars leaves out a point with no decimals

    bool nonzero = false;
    for (int i = 0; i < len && !nonzero; ++i) nonzero = b[i] >= '1' && b[i] <= '9';
    const bool neg = is_negative(v) && nonzero;
    if (len + (neg ? 1 : 0) > w && b[0] == '0' && b[1] == '.') {
        ++b;  // drop the integer part's 0
        --len;
    }
    if (neg) {
        *--b = '-';
        ++len;
    }
    if (len > w)
        asterisks(out, w);
    else
        right(out, w, b, len);
}

void edit_g(char* out, double v, int w, int d) {
    if (!is_finite(v)) {
        const int word_len = is_nan(v) ? 3 : 8;
        if (word_len <= d)
            word_f(out, v, w);
        else
            word_e(out, v, w);
        return;
    }
    if (d < 1 || d > max_digits) {
        asterisks(out, w);
        return;
    }
    char dig[max_digits];
    bool neg = false;
    int k;
    if (is_zero(v)) {
        // Zero takes the fixed form with d-1 decimals: the digits 0.000...
        // with one integer digit, whatever the sign.
        std::memset(dig, '0', static_cast<std::size_t>(d));
        k = 1;
    } else {
        k = sig_digits(std::fabs(v), d, dig);
        neg = is_negative(v);
        if (k < 0 || k > d) {
            e_field(out, w, neg, dig, d, k);
            return;
        }
    }
    // Fixed form Fw-4.(d-k) followed by 4 blanks. Rounding |v| to d-k
    // decimals is the same rounding as to d significant digits here (k
    // digits before the point), so the digits are those already made.
    const int fw = w - 4;
    char s[max_digits + 8];
    int len = 0;
    if (neg) s[len++] = '-';
    if (k == 0 && 1 + 1 + d + len > fw) {
        // the integer part's 0 is dropped when it does not fit
    } else if (k == 0) {
        s[len++] = '0';
    }
    std::memcpy(s + len, dig, static_cast<std::size_t>(k));
    len += k;
    s[len++] = '.';
    std::memcpy(s + len, dig + k, static_cast<std::size_t>(d - k));
    len += d - k;
    if (len > fw) {
        asterisks(out, w);
        return;
    }
    right(out, fw, s, len);
    blanks(out + fw, 4);
}

void edit_free_int(char* out, std::int32_t v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    right(out, free_int_width, buf, static_cast<int>(r.ptr - buf));
}

void edit_free_double(char* out, double v) {
    constexpr int w = free_double_width;
    if (!is_finite(v)) {
        word_e(out, v, w);  // one blank, the word, blanks to column 24
        return;
    }
    char s[32];
    int len = 0;
    if (is_zero(v)) {
        // Exponent form, and no sign for a negative zero.
        static constexpr char zero[] = "0.000000000000000E+000";
        right(out, w, zero, static_cast<int>(sizeof zero - 1));
        return;
    }
    const bool neg = is_negative(v);
    const double av = std::fabs(v);
    char dig[16];
    int k = sig_digits(av, 15, dig);
    if (neg) s[len++] = '-';
    if (k >= 0 && k <= 15) {
        // 0.1 <= v < 10^15 after rounding to 15 digits: 15 significant
        // digits in fixed form, in the first 19 columns, then 5 blanks.
        if (k == 0) s[len++] = '0';
        std::memcpy(s + len, dig, static_cast<std::size_t>(k));
        len += k;
        s[len++] = '.';
        std::memcpy(s + len, dig + k, static_cast<std::size_t>(15 - k));
        len += 15 - k;
        right(out, 19, s, len);
        blanks(out + 19, 5);
        return;
    }
    // d.ddddddddddddddd E sign three digits (16 significant digits).
    k = sig_digits(av, 16, dig) - 1;
    s[len++] = dig[0];
    s[len++] = '.';
    std::memcpy(s + len, dig + 1, 15);
    len += 15;
    s[len++] = 'E';
    s[len++] = k < 0 ? '-' : '+';
    const int ak = k < 0 ? -k : k;
    s[len++] = static_cast<char>('0' + ak / 100);
    s[len++] = static_cast<char>('0' + ak / 10 % 10);
    s[len++] = static_cast<char>('0' + ak % 10);
    right(out, w, s, len);
}

}  // namespace rec::edit
