/*
 * Checks intrp2, which evaluates a solution and its derivative at xout from a mesh point x, the
 * solution there, a difference table phi and the step sums psi. Each test fills a table with only
 * the entries its order needs, passes it through interpolate, and compares both outputs with a
 * polynomial or with values worked by hand. Entries left unset are NaN, so a stray read spoils the
 * result and fails the comparison.
 */
#include "intrp2.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace simulation;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// A difference table of neqn rows, every entry NaN until set, so that a
// read outside the columns in use shows in the result.
struct table {
    std::int32_t neqn;
    std::vector<double> phi;
    double psi[12];
    explicit table(std::int32_t n) : neqn(n), phi(16 * n, nan) {
        for (double& v : psi) v = nan;
    }
    // Indices are 1-based and stored column by column: with neqn 2, (2, 1) is element 1 and (1, 2)
    // is element 2.
    double& operator()(std::int32_t l, std::int32_t i) { return phi[(i - 1) * neqn + (l - 1)]; }
};

struct result {
    std::vector<double> yout, ypout;
};

result interpolate(const table& t, double x, const std::vector<double>& y, double xout, std::int32_t kold) {
    result r{std::vector<double>(t.neqn), std::vector<double>(t.neqn)};
    intrp2(x, y.data(), xout, r.yout.data(), r.ypout.data(), t.neqn, kold, t.phi.data(), t.psi);
    return r;
}

void expect_ulps(double got, double v, double ulps) {
    // The tolerance is relative to v, so an expected value of 0 would demand an exact match.
    EXPECT_NEAR(got, v, ulps * std::numeric_limits<double>::epsilon() * std::fabs(v));
}

TEST(Intrp2, CubicFromAConstantStep) {
    // t^3 after steps of 0.1 ending at 1: differences 3, 0.57, 0.06.
    table t(1);
    // The derivative 3t^2 at 1, 0.9 and 0.8 is 3, 2.43 and 1.92; differencing gives 0.57 and 0.51,
    // then 0.06.
    t(1, 1) = 3.0;
    t(1, 2) = 0.57;
    t(1, 3) = 0.06;
    t.psi[0] = 0.1;
    t.psi[1] = 0.2;
    for (double xout : {1.1, 0.93}) {
        SCOPED_TRACE(testing::Message() << "xout " << xout);
        // Order kold uses columns 1 to kold + 1 and psi(1) to psi(kold), here three columns and
        // two sums.
        const result r = interpolate(t, 1.0, {1.0}, xout, 2);
        expect_ulps(r.yout[0], xout * xout * xout, 8);
        expect_ulps(r.ypout[0], 3.0 * xout * xout, 8);
    }
}

TEST(Intrp2, AtTheMeshPointGivesTheSolutionAndFirstDifference) {
    table t(2);
    const double d[2][4] = {{3.0, 0.57, 0.06, 0.001}, {-2.0, 0.25, -0.125, 0.5}};
    for (std::int32_t l = 1; l <= 2; ++l)
        for (std::int32_t i = 1; i <= 4; ++i) t(l, i) = d[l - 1][i - 1];
    t.psi[0] = 0.1;
    t.psi[1] = 0.2;
    t.psi[2] = 0.35;
    // With xout equal to x the distance is 0, so columns 2 to 4 must drop out exactly, whatever
    // their values.
    const result r = interpolate(t, 1.0, {1.0, -4.0}, 1.0, 3);
    EXPECT_EQ(r.yout[0], 1.0);
    EXPECT_EQ(r.yout[1], -4.0);
    EXPECT_EQ(r.ypout[0], 3.0);
    EXPECT_EQ(r.ypout[1], -2.0);
}

TEST(Intrp2, LowOrders) {
    // kold 0: a straight line, psi unread (all NaN). kold 1: g(2) = hi/(2 psi(1))
    // and rho(2) = hi/psi(1); the values below are exact in binary.
    struct row {
        std::int32_t kold;
        double psi1;
        double xout;
        double yout[2], ypout[2];
    };
    const std::vector<row> rows = {
        {0, nan, 2.5, {1.0 + 0.5 * 3.0, 5.0 + 0.5 * -1.0}, {3.0, -1.0}},
        {0, nan, 1.0, {1.0 - 1.0 * 3.0, 5.0 - 1.0 * -1.0}, {3.0, -1.0}},
        // hi 0.25, psi(1) 0.5: g(2) 0.25, rho(2) 0.5
        {1,
         0.5,
         2.25,
         {1.0 + 0.25 * (0.25 * 2.0 + 3.0), 5.0 + 0.25 * (0.25 * 4.0 - 1.0)},
         {0.5 * 2.0 + 3.0, 0.5 * 4.0 - 1.0}},
        // hi -0.5, psi(1) 0.25: g(2) -1, rho(2) -2
        {1,
         0.25,
         1.5,
         {1.0 - 0.5 * (-1.0 * 2.0 + 3.0), 5.0 - 0.5 * (-1.0 * 4.0 - 1.0)},
         {-2.0 * 2.0 + 3.0, -2.0 * 4.0 - 1.0}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "kold " << c.kold << " xout " << c.xout);
        table t(2);
        t(1, 1) = 3.0;
        t(2, 1) = -1.0;
        // At kold 0 column 2 stays NaN as well as psi, and EXPECT_EQ fails on NaN.
        if (c.kold >= 1) {
            t(1, 2) = 2.0;
            t(2, 2) = 4.0;
            t.psi[0] = c.psi1;
        }
        const result r = interpolate(t, 2.0, {1.0, 5.0}, c.xout, c.kold);
        for (int l = 0; l < 2; ++l) {
            EXPECT_EQ(r.yout[l], c.yout[l]) << "l " << l + 1;
            EXPECT_EQ(r.ypout[l], c.ypout[l]) << "l " << l + 1;
        }
    }
}

TEST(Intrp2, HighestOrderIsExactForADegree12Derivative) {
    // Equation 1: y' = t^12 sampled at t = 0, 1, ..., 12, so the 13 backward
    // differences (columns 1 to 13) and psi(i) = i describe it exactly.
    // Equation 2: y' = t^3, whose differences above column 4 are 0.
    table t(2);
    for (std::int32_t i = 1; i <= 12; ++i) t.psi[i - 1] = i;
    for (std::int32_t l = 1; l <= 2; ++l) {
        std::vector<double> f(13);
        // Newest sample first: f[0] belongs to t = 12 and f[12] to t = 0.
        for (int n = 0; n <= 12; ++n) f[n] = std::pow(12.0 - n, l == 1 ? 12 : 3);
        for (std::int32_t i = 1; i <= 13; ++i) {
            t(l, i) = f[0];
            // Ascending n keeps f[n + 1] at the old level until it has been used. For the cubes
            // 1728, 1331, 1000 this gives 397, 331, then 66.
            for (int n = 0; n + 1 < static_cast<int>(f.size()); ++n) f[n] = f[n] - f[n + 1];
            f.pop_back();
        }
    }
    EXPECT_EQ(t(1, 13), 479001600.0);  // 12!
    EXPECT_EQ(t(2, 5), 0.0);
    const std::vector<double> y = {std::pow(12.0, 13) / 13, std::pow(12.0, 4) / 4};
    for (double xout : {12.5, 11.25, 3.0}) {
        SCOPED_TRACE(testing::Message() << "xout " << xout);
        const result r = interpolate(t, 12.0, y, xout, 12);
        // The tolerance scales with the value at t = 12, since at xout 3 large terms cancel down
        // to a far smaller result.
        EXPECT_NEAR(r.yout[0], std::pow(xout, 13) / 13, 1e-12 * y[0]);
        EXPECT_NEAR(r.ypout[0], std::pow(xout, 12), 1e-12 * std::pow(12.0, 12));
        EXPECT_NEAR(r.yout[1], std::pow(xout, 4) / 4, 1e-12 * y[1]);
        EXPECT_NEAR(r.ypout[1], std::pow(xout, 3), 1e-12 * std::pow(12.0, 3));
    }
}

}  // namespace
