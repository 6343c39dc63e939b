// The floating-point modes: the one a program's main routine sets, and a
// mode in force for a scope.
#include <gtest/gtest.h>

#include <pmmintrin.h>

#include <bit>
#include <cstdint>

#include "fp_mode.hpp"

namespace {

using rec::fp_mode;

// A product taken at run time: volatile keeps the compiler from folding it,
// so the mode in force decides what it gives.
double times(double a, double b) {
    volatile double x = a, y = b;
    return x * y;
}

// Whether a value is +0, told by its bits: a comparison with 0.0 would
// itself count a subnormal as zero under denormals-are-zero.
bool is_zero(double v) { return std::bit_cast<std::uint64_t>(v) == 0; }

// Flush-to-zero: a subnormal result of two normal operands becomes zero.
bool subnormal_results_flushed() { return is_zero(times(1e-300, 1e-10)); }
// Denormals-are-zero: a subnormal operand counts as zero, even where the
// result would be normal.
bool subnormal_operands_flushed() { return is_zero(times(1e-310, 1e300)); }

void expect_flushed(bool flushed) {
    EXPECT_EQ(subnormal_results_flushed(), flushed);
    EXPECT_EQ(subnormal_operands_flushed(), flushed);
    EXPECT_EQ(times(1.0, 0.5), 0.5);
}

// The control word apart from the two flush bits and the exception flags
// (which the products above raise): rounding and the exception masks must
// come through every change of mode as they were.
unsigned other_bits() {
    return _mm_getcsr() & ~(_MM_FLUSH_ZERO_MASK | _MM_DENORMALS_ZERO_MASK | _MM_EXCEPT_MASK);
}

TEST(FpMode, StartsWithSubnormalsKept) { expect_flushed(false); }

TEST(FpMode, ScopesPutTheirModeInForceAndBringBackTheOneBefore) {
    const unsigned others = other_bits();
    {
        const rec::scoped_fp_mode flushed(fp_mode::subnormals_flushed);
        expect_flushed(true);
        EXPECT_EQ(other_bits(), others);
        {
            // What the layer does to edit a subnormal in a flushing program.
            const rec::scoped_fp_mode kept(fp_mode::subnormals_kept);
            expect_flushed(false);
            EXPECT_EQ(other_bits(), others);
        }
        expect_flushed(true);
    }
    expect_flushed(false);
    EXPECT_EQ(other_bits(), others);
}

TEST(FpMode, ProgramModeFlushesOnWindowsAndForAWindowsOnlyProgram) {
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    const unsigned others = other_bits();
    struct {
        const char* what;
        void (*set)();
        bool flushed;
    } cases[] = {
        {"a program for both platforms", [] { rec::program_fp_mode(); }, windows},
        {"the same, named", [] { rec::program_fp_mode(rec::deliverable::linux_and_windows); }, windows},
        {"a program for Windows only", [] { rec::program_fp_mode(rec::deliverable::windows_only); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const rec::scoped_fp_mode restore(fp_mode::subnormals_kept);
        c.set();
        expect_flushed(c.flushed);
        EXPECT_EQ(other_bits(), others);
    }
    expect_flushed(false);
}

}  // namespace
