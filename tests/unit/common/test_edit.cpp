// Number editing: exact characters of Ew.d, Fw.d, Gw.d fields and of the
// free-form integer and double fields, blanks counted.
#include "edit.hpp"
#include "convert.hpp"
#include "fp_mode.hpp"
#include "record.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using rec::edit::edit_e;
using rec::edit::edit_f;
using rec::edit::edit_g;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();

// One field to edit: the letter and the numbers w and d of its format, the value, and the exact
// text wanted. The text must be w characters long, blanks included; check_fields refuses a row
// where it is not.
struct field_case {
    char kind;  // 'E', 'F' or 'G'
    int w;
    int d;
    double value;
    std::string expected;
};

// Used in the failure messages. The stream's default precision shows about six digits, so
// 0.09999995 appears as 0.1; the expected text helps to tell such rows apart.
std::ostream& operator<<(std::ostream& os, const field_case& c) {
    return os << c.kind << c.w << '.' << c.d << " of " << c.value << " (expected \"" << c.expected
              << "\")";
}

// Runs the editor that the row names and returns the w columns it wrote.
std::string edit(const field_case& c) {
    // A guard byte on each side catches a write outside the w columns.
    std::string buf(static_cast<std::size_t>(c.w) + 2, '#');
    // The field starts one byte in, leaving buf[0] and the last byte as guards.
    char* out = buf.data() + 1;
    switch (c.kind) {
        case 'E': edit_e(out, c.value, c.w, c.d); break;
        case 'F': edit_f(out, c.value, c.w, c.d); break;
        default: edit_g(out, c.value, c.w, c.d); break;
    }
    // These expectations do not stop the test, so a stray write and a wrong field are both
    // reported for the same row.
    EXPECT_EQ(buf.front(), '#') << c;
    EXPECT_EQ(buf.back(), '#') << c;
    return buf.substr(1, static_cast<std::size_t>(c.w));
}

// Every table is checked in the mode a run starts in and again with
// subnormals flushed: the characters must be the same.
template <typename Check>
void in_both_modes(Check check) {
    {
        SCOPED_TRACE("default floating-point mode");
        check();
    }
    {
        SCOPED_TRACE("flush-to-zero and denormals-are-zero");
        const rec::scoped_fp_mode mode(rec::fp_mode::subnormals_flushed);
        check();
    }
}

void check_fields(const std::vector<field_case>& cases) {
    in_both_modes([&] {
        for (const field_case& c : cases) {
            ASSERT_EQ(c.expected.size(), static_cast<std::size_t>(c.w)) << "bad row: " << c;
            EXPECT_EQ(edit(c), c.expected) << c;
        }
    });
}

std::string stars(int n) { return std::string(static_cast<std::size_t>(n), '*'); }

// The reference table of field editing.
TEST(EditField, ReferenceExamples) {
    // In the fixed form, G keeps the last four columns blank where the exponent would stand. G13.8
    // thus has nine columns for the number: 0.5 fits as ".50000000" without its leading zero, but
    // -5.0 needs a sign, a point and eight digits, ten in all, and gives asterisks.
    check_fields({
        {'F', 5, 1, 175.0, "175.0"},
        {'F', 5, 1, -0.04, "  0.0"},
        {'F', 5, 1, -0.05, " -0.1"},
        {'F', 5, 1, 0.25, "  0.2"},
        {'F', 5, 1, 999.95, "*****"},
        {'F', 6, 1, 4.0, "   4.0"},
        {'F', 6, 1, 0.75, "   0.8"},
        {'F', 6, 1, 12345.6, "******"},
        {'F', 8, 1, 700.0, "   700.0"},
        {'F', 8, 1, 1.0e7, "********"},
        {'E', 15, 6, 1.0, "   0.100000E+01"},
        {'E', 15, 6, 0.0, "   0.000000E+00"},
        {'E', 15, 6, -1.0, "  -0.100000E+01"},
        {'E', 15, 6, 1234565.0, "   0.123456E+07"},
        {'E', 15, 6, 1.0e-100, "   0.100000E-99"},
        {'E', 15, 6, 1.0e100, "   0.100000+101"},
        {'G', 15, 6, 1.0, "    1.00000    "},
        {'G', 15, 6, 0.0, "    0.00000    "},
        {'G', 15, 6, 12.3456789, "    12.3457    "},
        {'G', 15, 6, 0.1, "   0.100000    "},
        {'G', 15, 6, 0.05, "   0.500000E-01"},
        {'G', 15, 6, 0.09999995, "   0.100000    "},
        {'G', 15, 6, 123456.7, "    123457.    "},
        {'G', 15, 6, 999999.5, "   0.100000E+07"},
        {'G', 15, 6, -0.5, "  -0.500000    "},
        {'G', 13, 8, 1234.5678, "1234.5678    "},
        {'G', 13, 8, 0.0, "0.0000000    "},
        {'G', 13, 8, 0.5, ".50000000    "},
        {'G', 13, 8, 123456789.0, ".12345679E+09"},
        {'G', 13, 8, -5.0, "*************"},
        {'G', 15, 6, inf, " Infinity      "},
        {'G', 15, 6, -inf, " -Infinity     "},
        {'G', 15, 6, nan_v, "            NaN"},
        {'G', 13, 8, inf, "     Infinity"},
        {'G', 13, 8, -inf, "    -Infinity"},
        {'G', 13, 8, nan_v, "          NaN"},
        {'E', 15, 6, inf, " Infinity      "},
        {'E', 15, 6, nan_v, " NaN           "},
        {'F', 5, 1, inf, "  Inf"},
        {'F', 5, 1, -inf, " -Inf"},
        {'F', 5, 1, nan_v, "  NaN"},
        {'F', 8, 1, inf, "Infinity"},
        {'F', 8, 1, -inf, "    -Inf"},
    });
}

// Ties to even: exact halves round to the even digit; a double that lies
// just beyond a half (0.05, -0.05) rounds away.
TEST(EditField, TiesGoToEven) {
    // With six digits, 1234565 lies midway between 123456 and 123457 (times ten) and goes to the
    // even 123456; 1234575 goes up to 123458. Always rounding halves upward would fail the first.
    check_fields({
        {'F', 6, 1, 0.25, "   0.2"},
        {'F', 6, 1, 0.75, "   0.8"},
        {'F', 6, 1, 2.5, "   2.5"},
        {'F', 4, 0, 2.5, "  2."},
        {'F', 4, 0, 3.5, "  4."},
        {'E', 15, 6, 1234575.0, "   0.123458E+07"},
        {'E', 15, 6, 1234565.0, "   0.123456E+07"},
        {'G', 15, 6, 1234565.0, "   0.123456E+07"},
        {'G', 15, 6, 12345.65, "    12345.6    "},  // the double lies below the half
        {'G', 15, 2, 0.125, "       0.12    "},
        {'G', 15, 2, 0.375, "       0.38    "},
    });
}

// A minus sign only when the rounded digits are not all zero.
TEST(EditField, Signs) {
    // The sign is decided after rounding: -0.049 to one decimal is 0.0 and loses its minus. The
    // zero before the point is optional and gives way when columns run short, so -0.5 in three
    // columns is "-.5".
    check_fields({
        {'F', 5, 1, -0.0, "  0.0"},
        {'F', 5, 1, -0.049, "  0.0"},
        {'F', 3, 1, -0.5, "-.5"},
        {'F', 3, 1, -0.04, "0.0"},
        {'F', 2, 1, -0.04, ".0"},
        {'F', 6, 2, -12.344, "-12.34"},
        {'E', 15, 6, -0.0, "   0.000000E+00"},
        {'E', 15, 6, -1.0e100, "  -0.100000+101"},
        {'G', 15, 6, -0.0, "    0.00000    "},
        {'G', 13, 8, -0.0, "0.0000000    "},
        {'G', 15, 6, -12.3456789, "   -12.3457    "},
        {'G', 15, 6, -0.05, "  -0.500000E-01"},
        {'G', 15, 6, -1.0e100, "  -0.100000+101"},
    });
}

// The choice between the fixed and the exponent form is made on the value
// rounded to d digits.
TEST(EditField, GChoosesFormAfterRounding) {
    // With d = 6 the fixed form covers rounded magnitudes from 0.1 up to, but not including, 10^6,
    // and zero. 999999.5 rounds to 1000000 and so takes an exponent, while 0.09999995 rounds up to
    // 0.100000 and stays fixed. Testing the unrounded value would choose wrongly in both cases.
    check_fields({
        {'G', 15, 6, 999999.4, "    999999.    "},
        {'G', 15, 6, 999999.5, "   0.100000E+07"},
        {'G', 15, 6, 0.0999999, "   0.999999E-01"},
        {'G', 15, 6, 0.09999995, "   0.100000    "},
        {'G', 15, 6, 0.09999994, "   0.999999E-01"},
        {'G', 15, 6, 99999.96, "    100000.    "},  // carries into the next digit
        {'G', 15, 6, 99999.95, "    99999.9    "},  // the double lies below the half
        {'G', 15, 6, 9.999995, "    10.0000    "},
        {'G', 15, 6, 1.0e6, "   0.100000E+07"},
        {'G', 13, 8, 99999999.0, "99999999.    "},
        {'G', 13, 8, 0.1, ".10000000    "},
        {'G', 13, 8, 1.0e-5, ".10000000E-04"},
        {'G', 13, 8, 1.0e9, ".10000000E+10"},
        {'G', 15, 6, 1.0e100, "   0.100000+101"},
        {'G', 15, 6, 1.0e-100, "   0.100000E-99"},
    });
}

// Values that do not fit give w asterisks, and no sign shows.
TEST(EditField, Overflow) {
    // The fit is judged on the rounded text: -99.95 becomes -100.0, six characters for five
    // columns, although -99.9 would have fitted. An E field needs d + 5 columns (point, digits,
    // four for the exponent) and one more for a minus, hence 11 and 12 for d = 6.
    check_fields({
        {'F', 6, 1, 10000.0, stars(6)},
        {'F', 8, 1, 1000125.0, stars(8)},
        {'F', 8, 1, 999950.0, "999950.0"},
        {'F', 8, 1, 9999999.94, stars(8)},
        {'F', 5, 1, -99.95, stars(5)},
        {'F', 5, 1, 1.0e300, stars(5)},
        {'F', 5, 1, -DBL_MAX, stars(5)},
        {'G', 13, 8, -5.0, stars(13)},
        {'G', 13, 8, -0.5, stars(13)},
        {'G', 13, 8, -1.0e-300, stars(13)},
        {'G', 13, 8, -1.0e300, stars(13)},
        {'G', 13, 8, -DBL_MIN, stars(13)},
        {'E', 10, 6, 1.0, stars(10)},
        {'E', 11, 6, -1.0, stars(11)},
        {'E', 11, 6, 1.0, ".100000E+01"},
        {'E', 12, 6, -1.0, "-.100000E+01"},
    });
}

// Exponents: two digits after E up to 99, then three digits and no E; the
// whole double range, subnormals included.
TEST(EditField, Exponents) {
    // The digits are written as 0.ddd, so the exponent is one higher than in the usual notation:
    // 1.0e99 already needs three digits and prints as +100. Rounding can raise it too: 0.96 to one
    // digit becomes 1.0, written 0.1E+01.
    check_fields({
        {'E', 15, 6, 0.9999995, "   0.100000E+01"},
        {'E', 15, 6, 9.9e98, "   0.990000E+99"},
        {'E', 15, 6, 1.0e99, "   0.100000+100"},
        {'E', 15, 6, 1.0e-99, "   0.100000E-98"},
        {'E', 15, 6, 1.0e-101, "   0.100000-100"},
        {'E', 15, 6, 4.9406564584124654e-324, "   0.494066-323"},
        {'E', 15, 6, DBL_MAX, "   0.179769+309"},
        {'E', 15, 6, DBL_MIN, "   0.222507-307"},
        {'E', 15, 6, 0.5, "   0.500000E+00"},
        {'E', 15, 6, 0.05, "   0.500000E-01"},
        {'E', 10, 1, 3.0, "   0.3E+01"},
        {'E', 10, 1, 0.96, "   0.1E+01"},
        {'G', 15, 6, 4.9406564584124654e-324, "   0.494066-323"},
    });
}

// Subnormal values show their exact digits, and negative ones their sign,
// in either mode.
TEST(EditField, Subnormals) {
    check_fields({
        {'E', 15, 6, 1.0e-310, "   0.100000-309"},
        {'E', 15, 6, -1.0e-310, "  -0.100000-309"},
        {'E', 15, 6, -2.5e-320, "  -0.249997-319"},
        {'E', 15, 6, 2.2250738585072009e-308, "   0.222507-307"},  // the largest
        {'G', 15, 6, 1.0e-310, "   0.100000-309"},
        {'G', 15, 6, -2.5e-320, "  -0.249997-319"},
        {'G', 13, 8, 1.0e-310, ".10000000-309"},
        {'G', 13, 8, -1.0e-310, stars(13)},  // as any finite negative value
        {'F', 5, 1, -1.0e-310, "  0.0"},
    });
}

// Infinity and NaN in fields narrower than the word; a field too narrow even
// for Inf gets asterisks.
TEST(EditField, WordsInNarrowFields) {
    // The long word is used if it fits with its sign, then the short one: -Infinity takes nine
    // columns, so a width of 8 gives -Inf. NaN shows no sign. The alignment depends on d as well
    // as w: NaN is at the right edge in G9.3 but starts in the second column in G9.2.
    check_fields({
        {'F', 9, 1, -inf, "-Infinity"},
        {'F', 4, 1, -inf, "-Inf"},
        {'F', 3, 1, inf, "Inf"},
        {'F', 3, 1, -inf, "***"},
        {'F', 3, 1, nan_v, "NaN"},
        {'F', 2, 1, nan_v, "**"},
        {'F', 8, 1, -nan_v, "     NaN"},
        {'G', 15, 8, -inf, "      -Infinity"},
        {'G', 9, 3, nan_v, "      NaN"},
        {'G', 9, 2, nan_v, " NaN     "},
        {'E', 10, 6, -inf, " -Infinity"},
        {'E', 9, 6, -inf, "-Infinity"},
        {'E', 8, 6, -inf, "    -Inf"},
    });
}

// Printing with 17 significant digits and reading back gives the same
// double: checks the digit and exponent placement over the whole range.
TEST(EditField, SeventeenDigitsReadBack) {
    // A fixed start value makes the sequence the same on each run, so a failure can be repeated.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    char buf[26];
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps modulo 2^64 by definition, which this generator relies on.
        state = state * 6364136223846793005u + 1442695040888963407u;
        double v;
        std::uint64_t bits = state;
        // Copying the bytes turns the random bits into a double without breaking the aliasing
        // rules. Random exponent bits spread the values over very large, very small and ordinary
        // magnitudes.
        std::memcpy(&v, &bits, sizeof v);
        // Infinity and NaN are written as words, which the field reader rejects.
        if (!std::isfinite(v)) continue;
        // Sign, zero, point, 17 digits and a four-character exponent take 24 columns, so 26 can
        // hold any finite double. Seventeen significant digits are enough to identify a double
        // uniquely.
        edit_e(buf, v, 26, 17);
        // The buffer has no terminating zero, so the length must be given.
        const std::string_view field(buf, 26);
        double back = 0.0;
        // The written point makes the implied decimals irrelevant here. Three-digit exponents
        // arrive without an E, so this also exercises the reader's bare-sign form.
        ASSERT_EQ(rec::convert::field_to_f64(field, 17, back), rec::convert::result::ok) << field;
        ASSERT_EQ(back, v) << field;
        // A negative zero is printed without its minus and reads back as +0.0, so a sign is
        // expected only for nonzero values.
        ASSERT_EQ(std::signbit(back), std::signbit(v) && v != 0.0) << field;
    }
}

struct free_case {
    double value;
    std::string expected;
};

// The free-form double field: 24 columns.
TEST(EditFree, Double) {
    const std::vector<free_case> cases = {
        {0.0, "  0.000000000000000E+000"},
        {-0.0, "  0.000000000000000E+000"},
        {2.5, "   2.50000000000000     "},
        {0.5, "  0.500000000000000     "},
        {-0.5, " -0.500000000000000     "},
        {1.0e20, "  1.000000000000000E+020"},
        {0.0005, "  5.000000000000000E-004"},
        {999999999999999.0, "   999999999999999.     "},
        {-999999999999999.0, "  -999999999999999.     "},
        {1.0e15, "  1.000000000000000E+015"},
        {999999999999999.9, "  9.999999999999999E+014"},  // 1e15 at 15 digits
        {0.1, "  0.100000000000000     "},
        {0.09, "  9.000000000000000E-002"},
        {0.09999999999999999, "  0.100000000000000     "},  // 0.1 at 15 digits
        {-0.09, " -9.000000000000000E-002"},
        {1.0 / 3.0, "  0.333333333333333     "},
        {100.0 / 3.0, "   33.3333333333333     "},
        {123456.789, "   123456.789000000     "},
        {DBL_MAX, "  1.797693134862316E+308"},
        {-4.9406564584124654e-324, " -4.940656458412465E-324"},
        {1.0e-310, "  9.999999999999969E-311"},
        {-2.5e-320, " -2.499972167956708E-320"},
        {1.0e-100, "  1.000000000000000E-100"},
        {std::numeric_limits<double>::infinity(), " Infinity               "},
        {-std::numeric_limits<double>::infinity(), " -Infinity              "},
        {std::numeric_limits<double>::quiet_NaN(), " NaN                    "},
    };
    in_both_modes([&] {
        for (const free_case& c : cases) {
            ASSERT_EQ(c.expected.size(), 24u) << c.expected;
            std::string buf(26, '#');
            rec::edit::edit_free_double(buf.data() + 1, c.value);
            EXPECT_EQ(buf.front(), '#');
            EXPECT_EQ(buf.back(), '#');
            EXPECT_EQ(buf.substr(1, 24), c.expected) << "value " << c.value;
        }
    });
}

TEST(EditFree, Integer) {
    // The smallest integer is written as a subtraction because 2147483648 alone does not fit in a
    // 32-bit int, and the minus would be applied only afterwards.
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {1, "           1"},
        {0, "           0"},
        {-1, "          -1"},
        {2147483647, "  2147483647"},
        {-2147483647 - 1, " -2147483648"},
    };
    for (const auto& [value, expected] : cases) {
        // 12 columns and two guard bytes; the longest value, -2147483648, takes 11 and leaves one
        // leading blank.
        std::string buf(14, '#');
        rec::edit::edit_free_int(buf.data() + 1, value);
        EXPECT_EQ(buf.front(), '#');
        EXPECT_EQ(buf.back(), '#');
        EXPECT_EQ(buf.substr(1, 12), expected) << "value " << value;
    }
}

}  // namespace
