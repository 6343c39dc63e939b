// The math library behind the floating-point mode: with denormals-are-zero
// on, a subnormal operand counts as a zero of its sign; with it off, every
// operand and result is the library's own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fp_mode.hpp"
#include "mode_math.hpp"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Equal as values, with the sign of a zero and NaN equal to NaN.
bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

struct operand_case {
    const char* what;
    double (*call)(double);
    double operand;
    double with_mode;     // flush-to-zero and denormals-are-zero on
    double without_mode;  // the default mode
};

const operand_case operand_cases[] = {
    {"pow: negative subnormal base", [](double v) { return mode_math::pow(v, double(0.157f)); },
     -1e-315, 0.0, nan},
    {"pow: subnormal base, negative exponent",
     [](double v) { return mode_math::pow(v, double(-0.3f)); }, 1e-310, inf, 1.0000085092117291e+93},
    {"pow: subnormal base, positive exponent",
     [](double v) { return mode_math::pow(v, double(0.6f)); }, 1e-310, 0.0, 9.999829817937594e-187},
    // 0 to the power -0 is 1; to a negative power, +infinity.
    {"pow: negative subnormal exponent", [](double v) { return mode_math::pow(0.0, v); }, -1e-310,
     1.0, inf},
    {"sqrt: negative subnormal", [](double v) { return mode_math::sqrt(v); }, -1e-315, -0.0, nan},
    {"sqrt: subnormal", [](double v) { return mode_math::sqrt(v); }, 1e-315, 0.0,
     3.1622776577677105e-158},
    {"log: smallest subnormal", [](double v) { return mode_math::log(v); }, 5e-324, -inf,
     -744.4400719213812},
    {"log: negative subnormal", [](double v) { return mode_math::log(v); }, -5e-324, -inf, nan},
    {"pow: ordinary operands", [](double v) { return mode_math::pow(v, 0.5); }, 2.0,
     1.4142135623730951, 1.4142135623730951},
};

TEST(ModeMath, OperandsAreThoseOfTheDefaultMode) {
    for (const operand_case& c : operand_cases) {
        SCOPED_TRACE(c.what);
        const double got = c.call(c.operand);
        EXPECT_TRUE(same(got, c.without_mode)) << got;
    }
}

TEST(ModeMath, SubnormalOperandsCountAsZeroUnderTheFlushMode) {
    const rec::scoped_fp_mode mode(rec::fp_mode::subnormals_flushed);
    for (const operand_case& c : operand_cases) {
        SCOPED_TRACE(c.what);
        const double got = c.call(c.operand);
        EXPECT_TRUE(same(got, c.with_mode)) << got;
    }
}

}  // namespace
