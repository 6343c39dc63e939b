// The floating-point mode a program's main routine sets.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <bit>
#include <cstdint>

#include "record.hpp"

namespace {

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

class FpMode : public ::testing::Test {
protected:
    void SetUp() override { saved_ = _mm_getcsr(); }
    void TearDown() override { _mm_setcsr(saved_); }
    unsigned saved_ = 0;
};

TEST_F(FpMode, StartsWithSubnormalsKept) {
    EXPECT_FALSE(subnormal_results_flushed());
    EXPECT_FALSE(subnormal_operands_flushed());
}

TEST_F(FpMode, FlushToZeroTurnsSubnormalResultsAndOperandsIntoZero) {
    rec::flush_to_zero_mode();
    EXPECT_TRUE(subnormal_results_flushed());
    EXPECT_TRUE(subnormal_operands_flushed());
    EXPECT_EQ(times(1.0, 0.5), 0.5);
}

TEST_F(FpMode, ProgramModeFlushesOnWindowsOnly) {
    rec::program_fp_mode();
#ifdef _WIN32
    EXPECT_TRUE(subnormal_results_flushed());
    EXPECT_TRUE(subnormal_operands_flushed());
#else
    EXPECT_FALSE(subnormal_results_flushed());
    EXPECT_FALSE(subnormal_operands_flushed());
#endif
}

}  // namespace
