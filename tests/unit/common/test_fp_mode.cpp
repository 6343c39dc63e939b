// The floating-point mode a program's main routine sets.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include "record.hpp"

namespace {

// volatile keeps the compiler from folding the product at build time.
double halve(double v) {
    volatile double x = v;
    return x * 0.5;
}

class FpMode : public ::testing::Test {
protected:
    void SetUp() override { saved_ = _mm_getcsr(); }
    void TearDown() override { _mm_setcsr(saved_); }
    unsigned saved_ = 0;
};

TEST_F(FpMode, StartsWithSubnormalsKept) { EXPECT_GT(halve(1e-310), 0.0); }

TEST_F(FpMode, FlushToZeroTurnsSubnormalResultsAndOperandsIntoZero) {
    volatile double subnormal = 1e-310;
    rec::flush_to_zero_mode();
    EXPECT_EQ(halve(1e-300 * 1e-9), 0.0);
    EXPECT_EQ(subnormal * 1e300, 0.0);  // a subnormal operand counts as zero
    EXPECT_EQ(halve(1.0), 0.5);
}

TEST_F(FpMode, ProgramModeFlushesOnWindowsOnly) {
    rec::program_fp_mode();
#ifdef _WIN32
    EXPECT_EQ(halve(1e-310), 0.0);
#else
    EXPECT_GT(halve(1e-310), 0.0);
#endif
}

}  // namespace
