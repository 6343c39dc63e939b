// Number conversion: the free-form character check, free-form values and
// fixed-format fields.
#include "convert.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using rec::convert::result;

// Turns a status into text so that a failed EXPECT_EQ prints a word instead of a bare enum value.
// Whatever is neither ok nor syntax falls into the default branch, so a status added to result
// later would compare equal to conversion in every table here until it gets a case of its own.
std::string name(result r) {
    switch (r) {
        case result::ok: return "ok";
        case result::syntax: return "syntax (59)";
        default: return "conversion (64)";
    }
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();
// The literal rounds to the smallest positive double, 2^-1074.
constexpr double min_subnormal = 4.9406564584124654e-324;
// Serves two kinds of rows: the true lower limit of the type, and the value that free_to_i32
// delivers for a number with a point or exponent that does not fit.
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

// Same double, sign of zero and NaN included.
bool same(double a, double b) {
    // A NaN matches any other NaN; sign and payload are not compared, so the rows NaN and -nan can
    // share one expected value.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // The signbit test is needed because 0.0 == -0.0 holds: without it the rows -0 and -1e-400
    // would also pass with a positive zero.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Tests the character check by itself, with no conversion behind it. Passing it does not make the
// text a number: 1E, 1-2-3, 1e5. and nonsense are ok here, yet FreeToF64 expects a conversion
// error for each of them.
TEST(CheckFree, Table) {
    struct row {
        std::string text;
        result expected;
    };
    // Several rows differ in one detail to pin a rule. 1e5. passes with its single point after the
    // exponent letter, while 1.5E3.0 has a second point and fails; 1E passes, while 1E+ ends in a
    // sign and fails.
    const std::vector<row> rows = {
        // Numbers, including some the conversion rejects later.
        {"1", result::ok},
        {"-1", result::ok},
        {"+1.5", result::ok},
        {".5", result::ok},
        {"5.", result::ok},
        {"1.5E3", result::ok},
        {"1.5e-3", result::ok},
        {"1.5d+3", result::ok},
        {"2Q2", result::ok},
        {"1.5+03", result::ok},
        {"1.5-03", result::ok},
        {"1E", result::ok},      // an exponent letter starts no new run
        {"1-2-3", result::ok},   // no two signs in a row
        {"1e5.", result::ok},
        // Words are not examined here, whatever follows the first letter.
        {"Inf", result::ok},
        {"-infinity", result::ok},
        {"+NaN", result::ok},
        {"nonsense", result::ok},
        {"i", result::ok},
        // Rejected.
        {"+", result::syntax},
        {"-", result::syntax},
        {".", result::syntax},
        {"--5", result::syntax},
        {"+-5", result::syntax},
        {"1.2.3", result::syntax},
        {"1.5E3.0", result::syntax},
        {"E5", result::syntax},
        {"-E5", result::syntax},
        {".E5", result::syntax},
        {"1E+", result::syntax},
        {"1+", result::syntax},
        {"1.5+E3", result::syntax},
        {"1E5E3", result::syntax},
        {"1ED5", result::syntax},
        {"x4.5", result::syntax},
        {"4.5x", result::syntax},
        {"4x5", result::syntax},
        {"0x10", result::syntax},
        {"5Inf", result::syntax},
        {"++Inf", result::syntax},
        {"3*1.5", result::syntax},
        {"", result::syntax},
    };
    for (const row& r : rows)
        EXPECT_EQ(name(rec::convert::check_free(r.text)), name(r.expected)) << '"' << r.text << '"';
}

// 1 followed by 767 zeros then a 1, 1 + 2^-53 written out exactly (the
// halfway point between 1 and the next double), and the same with a 1 far
// beyond the digits that are kept: decides ties only by every digit.
std::string one_then_far_one() { return "1." + std::string(800, '0') + "1"; }
// An exact tie goes to the neighbour with the even last bit, here 1.0 and not 1 + 2^-52, so this
// text alone must convert to 1.0.
const std::string half_above_one = "1.00000000000000011102230246251565404236316680908203125";
// The last digit, more than 900 places behind the tie, lifts the value above it, so the result
// must be 1 + DBL_EPSILON. A converter that dropped the tail without noting that it was nonzero
// would see the tie and return 1.0.
std::string just_above_half() { return half_above_one + std::string(900, '0') + "1"; }

// Calls the conversion directly, without check_free before it. That is why "+" and the empty text
// appear here with a conversion error although the character check reports them as syntax: this
// table expects no syntax status at all.
TEST(FreeToF64, Table) {
    struct row {
        std::string text;
        result expected;
        double value;
    };
    // Underflow and overflow are treated differently: too small a number is ok and gives a zero
    // that keeps its sign, too large a one is an error. Near the bottom, half of min_subnormal is
    // about 2.47e-324, so 3e-324 rounds up to it and 2e-324 down to 0. The twenty-digit exponents
    // exceed even a 64-bit integer, so reading the exponent must not wrap around.
    const std::vector<row> rows = {
        {"1", result::ok, 1.0},
        {"-7.25", result::ok, -7.25},
        {"+.5", result::ok, 0.5},
        {"5.", result::ok, 5.0},
        {"0.1", result::ok, 0.1},
        {"007", result::ok, 7.0},
        {"-0", result::ok, -0.0},
        {"1.5E3", result::ok, 1500.0},
        {"1.5e-3", result::ok, 0.0015},
        {"1.5D+03", result::ok, 1500.0},
        {"2q2", result::ok, 200.0},
        {"1.5+03", result::ok, 1500.0},
        {"1.5-03", result::ok, 0.0015},
        {"123456789012345678901234567890", result::ok, 123456789012345678901234567890.0},
        {"0.000000000000000000000000000123", result::ok, 1.23e-28},
        {"1.7976931348623157e308", result::ok, DBL_MAX},
        {"2.2250738585072014e-308", result::ok, DBL_MIN},
        {"1e-310", result::ok, 1e-310},
        {"4.9406564584124654e-324", result::ok, min_subnormal},
        {"3e-324", result::ok, min_subnormal},
        {"2e-324", result::ok, 0.0},
        {"1e-400", result::ok, 0.0},
        {"-1e-400", result::ok, -0.0},
        {"1e-99999999999999999999", result::ok, 0.0},
        {one_then_far_one(), result::ok, 1.0},
        {half_above_one, result::ok, 1.0},
        {just_above_half(), result::ok, 1.0 + DBL_EPSILON},
        {"Inf", result::ok, inf},
        {"-infinity", result::ok, -inf},
        {"+INFINITY", result::ok, inf},
        {"NaN", result::ok, nan_v},
        {"-nan", result::ok, nan_v},
        // Beyond the largest double.
        {"1e400", result::conversion, 0.0},
        {"-1e400", result::conversion, 0.0},
        {"1.8e308", result::conversion, 0.0},
        {"1e99999999999999999999", result::conversion, 0.0},
        // Passed the character check, but no number.
        {"1E", result::conversion, 0.0},
        {"1-2-3", result::conversion, 0.0},
        {"1e5.", result::conversion, 0.0},
        {"infin", result::conversion, 0.0},
        {"nonsense", result::conversion, 0.0},
        {"+", result::conversion, 0.0},
        {"", result::conversion, 0.0},
    };
    for (const row& r : rows) {
        // The two generated texts are 803 and 956 characters long; the cut keeps failure messages
        // readable and affects nothing that is tested.
        const std::string shown = r.text.substr(0, 60);
        // No row expects 42, so a conversion that reports ok without storing a value is caught
        // too.
        double v = 42.0;
        const result got = rec::convert::free_to_f64(r.text, v);
        EXPECT_EQ(name(got), name(r.expected)) << '"' << shown << '"';
        // The value is compared only when both statuses are ok; a wrong status has already been
        // reported above, and a second failure about the value would only distract.
        if (r.expected == result::ok && got == result::ok) {
            // Uses same() because EXPECT_EQ would fail for two NaNs and accept a zero of the wrong
            // sign. EXPECT_TRUE cannot show the operands, so the message prints them.
            EXPECT_TRUE(same(v, r.value)) << '"' << shown << "\" gave " << v << ", expected " << r.value;
        }
        if (r.expected != result::ok) {
            // Rule for callers: after an error the variable still holds what it held before. Exact
            // comparison is right, since 42.0 is stored and never computed with.
            EXPECT_EQ(v, 42.0) << '"' << shown << "\" changed the variable";
        }
    }
}

// The form of the text decides how overflow ends: 2147483648 is an error, but 2147483648.0 is ok
// and yields int_min. A caller that gets ok with int_min therefore cannot tell a real -2147483648
// from a number that did not fit.
TEST(FreeToI32, Table) {
    struct row {
        std::string text;
        result expected;
        std::int32_t value;
    };
    // 25d-1 is 2.5 and truncates to 2. -2147483648.9 truncates to a value that still fits, so it
    // is no overflow. 1e400 is ok here, although the same text is an error for free_to_f64.
    const std::vector<row> rows = {
        {"12", result::ok, 12},
        {"-12", result::ok, -12},
        {"+7", result::ok, 7},
        {"0000000000000000000042", result::ok, 42},
        {"2147483647", result::ok, 2147483647},
        {"-2147483648", result::ok, int_min},
        {"2147483648", result::conversion, 0},
        {"-2147483649", result::conversion, 0},
        {"99999999999", result::conversion, 0},
        {"99999999999999999999999999", result::conversion, 0},
        // With a point or an exponent: truncated toward zero; -2147483648
        // when the result does not fit, without an error.
        {"7.9", result::ok, 7},
        {"-7.9", result::ok, -7},
        {"-0.5", result::ok, 0},
        {"5.", result::ok, 5},
        {"1e3", result::ok, 1000},
        {"1.5+03", result::ok, 1500},
        {"25d-1", result::ok, 2},
        {"2147483647.9", result::ok, 2147483647},
        {"-2147483648.9", result::ok, int_min},
        {"2147483648.0", result::ok, int_min},
        {"1e10", result::ok, int_min},
        {"-1e10", result::ok, int_min},
        {"1e400", result::ok, int_min},
        {"1e-400", result::ok, 0},
        // No number for an integer item.
        {"Inf", result::conversion, 0},
        {"NaN", result::conversion, 0},
        {"1E", result::conversion, 0},
        {"1-", result::conversion, 0},
        {"", result::conversion, 0},
    };
    for (const row& r : rows) {
        std::int32_t v = 42;
        const result got = rec::convert::free_to_i32(r.text, v);
        EXPECT_EQ(name(got), name(r.expected)) << '"' << r.text << '"';
        if (r.expected == result::ok && got == result::ok) {
            EXPECT_EQ(v, r.value) << '"' << r.text << '"';
        }
        if (r.expected != result::ok) {
            EXPECT_EQ(v, 42) << '"' << r.text << "\" changed the variable";
        }
    }
}

// Fixed fields follow other rules than free-form values: blanks are dropped wherever they stand,
// an empty field or a lone sign is 0, and a point or exponent is an error instead of being
// truncated.
TEST(FieldToI32, Table) {
    struct row {
        std::string field;
        result expected;
        std::int32_t value;
    };
    // Only the space counts as a blank: "   1 2    " reads as 12, while a leading tab is an error.
    const std::vector<row> rows = {
        {"", result::ok, 0},
        {"          ", result::ok, 0},
        {"        12", result::ok, 12},
        {"12        ", result::ok, 12},
        {"   1 2    ", result::ok, 12},
        {"  -  3    ", result::ok, -3},
        {"+", result::ok, 0},
        {"-", result::ok, 0},
        {" 2147483647", result::ok, 2147483647},
        {" -2147483648", result::ok, int_min},
        {"2147483648", result::conversion, 0},
        {"-2147483649", result::conversion, 0},
        {"99999999999999999999", result::conversion, 0},
        {"1.5", result::conversion, 0},
        {"1e3", result::conversion, 0},
        {"12x", result::conversion, 0},
        {"+-1", result::conversion, 0},
        {"1-", result::conversion, 0},
        {"\t12", result::conversion, 0},
    };
    for (const row& r : rows) {
        std::int32_t v = 42;
        const result got = rec::convert::field_to_i32(r.field, v);
        EXPECT_EQ(name(got), name(r.expected)) << '"' << r.field << '"';
        // For a rejected field only the status is tested; unlike the free-form tables, this one
        // makes no demand on the variable afterwards.
        if (r.expected == result::ok && got == result::ok) {
            EXPECT_EQ(v, r.value) << '"' << r.field << '"';
        }
    }
}

struct real_field_row {
    std::string field;
    // Number of implied decimals, applied only when the field has no point.
    int d;
    result expected;
    // Also holds the expected singles of FieldToF32, since every float converts to double without
    // loss.
    double value;
};

TEST(FieldToF64, Table) {
    // The implied decimals combine with a written exponent: 1E3 with d = 6 is 1 * 10^-6 * 10^3 =
    // 0.001, and 1e308 becomes 1e302. In 1.0e308 the point switches d off, so the value stays
    // 1e308.
    const std::vector<real_field_row> rows = {
        {"", 6, result::ok, 0.0},
        {"               ", 6, result::ok, 0.0},
        {"1.0", 6, result::ok, 1.0},
        {"  1.0          ", 6, result::ok, 1.0},
        {"-1.5", 6, result::ok, -1.5},
        {"1 2 3 . 4 5", 6, result::ok, 123.45},
        // No point: the last d digits are decimals, before the exponent.
        {"1", 6, result::ok, 0.000001},
        {"1E3", 6, result::ok, 0.001},
        {"12345", 2, result::ok, 123.45},
        {"12345", 0, result::ok, 12345.0},
        {"-000000000001", 6, result::ok, -0.000001},
        // Exponent forms.
        {"1.5D+03", 6, result::ok, 1500.0},
        {"1.5d3", 6, result::ok, 1500.0},
        {"1.5q-3", 6, result::ok, 0.0015},
        {"1.5+03", 6, result::ok, 1500.0},
        {"1.5-03", 6, result::ok, 0.0015},
        {"1.5E 0 3", 6, result::ok, 1500.0},
        // Empty digit strings count as 0.
        {"1.0E", 6, result::ok, 1.0},
        {"1.0E+", 6, result::ok, 1.0},
        {"1.0-", 6, result::ok, 1.0},
        {"E5", 6, result::ok, 0.0},
        {"+", 6, result::ok, 0.0},
        {".", 6, result::ok, 0.0},
        // Range.
        {"1.0e308", 6, result::ok, 1e308},
        {"1e308", 6, result::ok, 1e302},
        {"1.0e-310", 6, result::ok, 1e-310},
        {"1e-400", 6, result::ok, 0.0},
        {"1e-99999999999999999999", 6, result::ok, 0.0},
        {"1e400", 6, result::conversion, 0.0},
        {"-1e400", 6, result::conversion, 0.0},
        {"1e99999999999999999999", 6, result::conversion, 0.0},
        // Malformed.
        {"1.2.3", 6, result::conversion, 0.0},
        {"1E5E3", 6, result::conversion, 0.0},
        {"1E5+3", 6, result::conversion, 0.0},
        {"1E+-3", 6, result::conversion, 0.0},
        {"--1", 6, result::ok, 0.0},  // a sign, no digits, then the exponent -1
        {"1.5x", 6, result::conversion, 0.0},
        {"1,5", 6, result::conversion, 0.0},
        {"Infinity", 6, result::conversion, 0.0},
        {"NaN", 6, result::conversion, 0.0},
    };
    for (const real_field_row& r : rows) {
        double v = 42.0;
        const result got = rec::convert::field_to_f64(r.field, r.d, v);
        // d belongs in the message because the same text has different values: 12345 is 123.45
        // with d = 2 and 12345 with d = 0.
        EXPECT_EQ(name(got), name(r.expected)) << '"' << r.field << "\" d=" << r.d;
        if (r.expected == result::ok && got == result::ok) {
            // Plain equality is enough, as no accepted row is a NaN. It demands the very double
            // the compiler gives for the literal, with no tolerance.
            EXPECT_EQ(v, r.value) << '"' << r.field << "\" d=" << r.d;
        }
    }
}

// Pins the path from text to double to single. Rounding the first text below straight to a single
// would give 1 + 2^-23 instead of 1, so a direct conversion is not an equivalent replacement.
TEST(FieldToF32, Table) {
    // 1 + 2^-24 + a little: the double is exactly halfway between two
    // singles, and that double (not the decimal) is rounded: down to 1.
    const std::string above_half = "1.00000005960464477539062501";
    // The upper limit is the midpoint between FLT_MAX and 2^128, about 3.40282356779733662e38.
    // 3.4028235e38 lies below it and becomes FLT_MAX; 3.40282357e38 lies above and is an error.
    // The row ending in 362e38 converts to the double just below the midpoint and is still
    // accepted. At the small end, 1.0e-40 survives as a subnormal single and 1e-50 becomes 0.
    const std::vector<real_field_row> rows = {
        {"0.1", 6, result::ok, static_cast<double>(0.1f)},
        {"-1.5", 6, result::ok, -1.5},
        {"1", 6, result::ok, static_cast<double>(static_cast<float>(0.000001))},
        {above_half, 6, result::ok, 1.0},
        {"3.4e38", 6, result::ok, static_cast<double>(3.4e38f)},
        {"3.4028234663852886e38", 6, result::ok, static_cast<double>(FLT_MAX)},
        {"1.0e-40", 6, result::ok, static_cast<double>(static_cast<float>(1e-40))},
        {"1e-50", 6, result::ok, 0.0},
        {"3.5e38", 6, result::conversion, 0.0},
        {"-3.5e38", 6, result::conversion, 0.0},
        {"3.4028235e38", 6, result::ok, static_cast<double>(FLT_MAX)},  // rounds to the largest single
        {"3.40282357e38", 6, result::conversion, 0.0},                // rounds past it
        // The double halfway to 2^128 rounds to no finite single; so does a
        // decimal a little below it that rounds to that double.
        {"3.4028235677973366e38", 6, result::conversion, 0.0},
        {"-3.4028235677973366e38", 6, result::conversion, 0.0},
        {"3.40282356779733655e38", 6, result::conversion, 0.0},
        {"3.4028235677973362e38", 6, result::ok, static_cast<double>(FLT_MAX)},
        {"1e400", 6, result::conversion, 0.0},
        {"1.2.3", 6, result::conversion, 0.0},
    };
    for (const real_field_row& r : rows) {
        float v = 42.0f;
        const result got = rec::convert::field_to_f32(r.field, r.d, v);
        EXPECT_EQ(name(got), name(r.expected)) << '"' << r.field << '"';
        if (r.expected == result::ok && got == result::ok) {
            // Widening v is exact, so this compares the singles themselves.
            EXPECT_EQ(static_cast<double>(v), r.value) << '"' << r.field << '"';
        }
    }
}

}  // namespace
