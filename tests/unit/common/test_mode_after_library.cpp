// The floating-point mode after library code: editing a subnormal runs the
// conversion with subnormals kept and must hand the flush mode back, and the
// math library must leave whichever mode it finds. The Windows programs
// compute under flush-to-zero between their writes (weights writes a table
// row every pass), so a mode left behind would change the next pass.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "edit.hpp"
#include "fp_mode.hpp"
#include "mode_math.hpp"

namespace {

// The mode: rounding, flush-to-zero, denormals-are-zero and the exception
// masks, without the exception flags that any arithmetic may raise.
unsigned mode() { return _mm_getcsr() & ~0x3fu; }

// A product taken at run time, under whatever mode is in force.
double times(double a, double b) {
    volatile double x = a, y = b;
    return x * y;
}
bool subnormal_results_flushed() { return std::bit_cast<std::uint64_t>(times(1e-300, 1e-10)) == 0; }

struct edit_case {
    const char* what;
    void (*edit)(char*, double);
    double value;
    const char* field;
};

const edit_case edits[] = {
    {"E15.6", [](char* out, double v) { rec::edit::edit_e(out, v, 15, 6); }, 1e-310, "   0.100000-309"},
    {"F5.1", [](char* out, double v) { rec::edit::edit_f(out, v, 5, 1); }, -1e-310, "  0.0"},
    {"G13.8", [](char* out, double v) { rec::edit::edit_g(out, v, 13, 8); }, 1e-310, ".10000000-309"},
    {"free-form", [](char* out, double v) { rec::edit::edit_free_double(out, v); }, -2.5e-320,
     " -2.499972167956708E-320"},
};

TEST(ModeAfterLibrary, EditingASubnormalHandsTheFlushModeBack) {
    const rec::scoped_fp_mode flushed(rec::fp_mode::subnormals_flushed);
    const unsigned before = mode();
    for (const edit_case& c : edits) {
        SCOPED_TRACE(c.what);
        char out[64] = {};
        c.edit(out, c.value);
        EXPECT_EQ(std::string(out), c.field);
        EXPECT_EQ(mode(), before);
        EXPECT_TRUE(subnormal_results_flushed());
    }
}

TEST(ModeAfterLibrary, EditingASubnormalLeavesTheDefaultModeAsItWas) {
    const unsigned before = mode();
    char out[64] = {};
    rec::edit::edit_e(out, 1e-310, 15, 6);
    EXPECT_EQ(std::string(out), "   0.100000-309");
    EXPECT_EQ(mode(), before);
    EXPECT_FALSE(subnormal_results_flushed());
}

// Operands that take the library's special paths: subnormals, zeros,
// negatives, overflows, infinities and NaN.
TEST(ModeAfterLibrary, MathLeavesTheModeItFinds) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double operands[] = {1e-310, -1e-315, 0.0, -0.0, 0.5, -2.0, 1e300, -1e300, inf, -inf, nan};
    auto all_calls = [&] {
        double sink = 0;
        for (const double x : operands) {
            sink += mode_math::sqrt(x) + mode_math::log(x) + mode_math::cos(x);
            for (const double e : operands) sink += mode_math::pow(x, e);
        }
        return sink;
    };
    for (const bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "flush-to-zero" : "default mode");
        using rec::fp_mode;
        const rec::scoped_fp_mode in_force(flush ? fp_mode::subnormals_flushed : fp_mode::subnormals_kept);
        const unsigned before = mode();
        volatile double sink = all_calls();
        (void)sink;
        EXPECT_EQ(mode(), before);
        EXPECT_EQ(subnormal_results_flushed(), flush);
    }
}

}  // namespace
