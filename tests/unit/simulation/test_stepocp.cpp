// The step's phases are internal to stepocp.cpp; this test compiles that
// file itself, so that it can run them one at a time as well as whole.
#include "stepocp.cpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "models.hpp"

using namespace simulation;
using simulation_test::calls;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// The arguments of one integration by stepocp, with a fresh saved state.
struct step_run {
    step_state s{};
    double x = 0;
    double y[300]{};
    std::int32_t neqn = 1;
    double h = 0;
    double eps = 0;
    double wt[300]{};
    bool start = true;
    double hold = 0;
    std::int32_t k = 0;
    std::int32_t kold = 0;
    bool crash = false;
    double phi[300 * 16]{};
    double p[300]{};
    double yp[300]{};
    double psi[12]{};

    void step(model f) {
        stepocp(s, x, y, f, neqn, h, eps, wt, start, hold, k, kold, crash, phi, p, yp, psi);
    }
    double& ph(std::int32_t l, std::int32_t i) { return phi[(i - 1) * neqn + (l - 1)]; }

    // The step's working values over these arguments, for running its
    // phases one by one.
    step_call call(model f) {
        return step_call{s,    x, {y},  f,     neqn,        h,   eps,  {wt}, start,
                         hold, k, kold, crash, {phi, neqn}, {p}, {yp}, {psi}};
    }
};

// The phases of one attempt: safeguards, coefficients, prediction and the
// error estimates (the start-up not included).
void attempt(step_call& c) {
    ASSERT_TRUE(safeguards_pass(c));
    c.ifail = 0;
    coefficients(c);
    predict(c);
    estimate_errors(c);
}

std::unique_ptr<step_run> fresh_run() {
    calls.clear();
    return std::make_unique<step_run>();
}

// A fresh run of the two-state model from y = (0.5, 0) with weights
// (wt1, wt2), a first step h and tolerance eps.
std::unique_ptr<step_run> two_state_run(double wt1, double wt2, double h, double eps) {
    auto r = fresh_run();
    r->neqn = 2;
    r->y[0] = 0.5;
    r->y[1] = 0.0;
    r->wt[0] = wt1;
    r->wt[1] = wt2;
    r->h = h;
    r->eps = eps;
    return r;
}

// A run set up as if an order-1 history with slope phi(1, 1) stood at x,
// outside the starting phase: the next call takes a step of order 1.
std::unique_ptr<step_run> order_one_history(double x, double y, double slope, double h, double eps) {
    auto r = fresh_run();
    r->x = x;
    r->y[0] = y;
    r->wt[0] = 1.0;
    r->ph(1, 1) = slope;
    r->h = h;
    r->eps = eps;
    r->start = false;
    r->k = 1;
    r->s.nornd = true;
    return r;
}

// Close to the exact value v within a few units in the last place.
void expect_close(double got, double v) { EXPECT_NEAR(got, v, 8e-16 * std::fabs(v)); }

TEST(StepSafeguards, StepTooSmallForXReturnsTheSmallestStep) {
    struct row {
        double x, h, expected_h;
    };
    const std::vector<row> rows = {
        {1e6, 1e-10, 5.68e-8},
        {1e6, -1e-10, -5.68e-8},
        {-1e6, 1e-10, 5.68e-8},
        {1e6, nan, 5.68e-8},  // a NaN step counts as positive
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " h " << c.h);
        auto r = fresh_run();
        r->x = c.x;
        r->y[0] = 1.0;
        r->wt[0] = 1.0;
        r->h = c.h;
        r->eps = 1e-6;
        r->k = 3;
        r->ph(1, 1) = 7.0;
        r->psi[0] = 9.0;
        r->step(simulation_test::unit_slope);
        EXPECT_TRUE(r->crash);
        EXPECT_DOUBLE_EQ(r->h, c.expected_h);
        EXPECT_EQ(r->eps, 1e-6);
        EXPECT_TRUE(r->start);
        EXPECT_EQ(r->k, 3);
        EXPECT_EQ(r->ph(1, 1), 7.0);
        EXPECT_EQ(r->psi[0], 9.0);
        EXPECT_EQ(r->x, c.x);
        EXPECT_TRUE(calls.empty());
    }
}

TEST(StepSafeguards, StepEqualToTheBoundIsTaken) {
    struct row {
        double x, h;
    };
    const std::vector<row> rows = {
        {1e6, 5.68e-14 * 1e6},
        {1e6, -(5.68e-14 * 1e6)},
        {0.0, 1e-300},  // at x = 0 every step passes
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " h " << c.h);
        auto r = fresh_run();
        r->x = c.x;
        r->y[0] = 1.0;
        r->wt[0] = 1.0;
        r->h = c.h;
        r->eps = 1e-6;
        r->step(simulation_test::at_rest);
        EXPECT_FALSE(r->crash);
        EXPECT_EQ(r->x, c.x + c.h);
    }
}

TEST(StepSafeguards, ToleranceBelowTheRoundingLevel) {
    // y = (0.5, 0) and wt = (1.5, 1): the rounding level is 2.8e-14 / 3.
    const double q = 0.5 / 1.5;
    const double round = 2.8e-14 * std::sqrt(q * q);
    EXPECT_NEAR(round, 9.3333e-15, 1e-19);
    struct row {
        double eps;
        bool crash;
        double expected_eps;  // NaN: expect a NaN
        double wt2;
    };
    const std::vector<row> rows = {
        {1e-14, true, 2.0 * round * 1.0000000000000568, 1.0},
        {2.0 * round, false, 2.0 * round, 1.0},
        {1e-8, true, nan, 0.0},  // zero weight on a zero component
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "eps " << c.eps << " wt(2) " << c.wt2);
        auto r = two_state_run(1.5, c.wt2, 1e-9, c.eps);
        r->step(simulation_test::at_rest);
        EXPECT_EQ(r->crash, c.crash);
        if (std::isnan(c.expected_eps)) {
            EXPECT_TRUE(std::isnan(r->eps));
        } else {
            EXPECT_EQ(r->eps, c.expected_eps);
        }
        if (c.crash) {
            EXPECT_EQ(r->h, 1e-9);
            EXPECT_TRUE(r->start);
            EXPECT_TRUE(calls.empty());
        }
    }
    EXPECT_NEAR(2.0 * round * 1.0000000000000568, 1.8667e-14, 1e-18);
}

TEST(StepStartUp, OscillatorFirstStep) {
    auto r = two_state_run(1.5, 1.0, 0.5, 1e-8);
    r->step(simulation_test::oscillator);
    ASSERT_FALSE(r->crash);

    // Start-up evaluation at 0, then prediction and correction at 0.25 * sqrt(eps).
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], 0.0);
    EXPECT_DOUBLE_EQ(calls[1], 2.5e-5);
    EXPECT_EQ(calls[2], calls[1]);
    EXPECT_EQ(r->x, calls[1]);

    // Prediction from the start-up slope (0, -1).
    EXPECT_EQ(r->p[0], 0.5);
    EXPECT_EQ(r->p[1], -r->x);

    // Coefficients of the first step, and no rounding control at this eps.
    EXPECT_TRUE(r->s.nornd);
    EXPECT_EQ(r->s.ns, 1);
    EXPECT_EQ(r->s.alpha[1], 1.0);
    EXPECT_EQ(r->s.beta[1], 1.0);
    EXPECT_EQ(r->s.sig[2], 1.0);
    EXPECT_EQ(r->s.v[1], 0.5);
    EXPECT_EQ(r->s.g[1], 1.0);
    EXPECT_EQ(r->s.g[2], 0.5);
    EXPECT_EQ(r->psi[0], r->x);

    // Accepted in the starting phase: order raised to 2, step doubled.
    EXPECT_FALSE(r->start);
    EXPECT_EQ(r->kold, 1);
    EXPECT_EQ(r->hold, r->x);
    EXPECT_EQ(r->k, 2);
    EXPECT_EQ(r->h, 2.0 * r->hold);
    EXPECT_TRUE(r->s.phase1);

    // The corrected solution is close to the truth, and yp is f there.
    double xe, ve;
    simulation_test::oscillator_exact(r->x, xe, ve);
    EXPECT_NEAR(r->y[0], xe, 1e-12);
    EXPECT_NEAR(r->y[1], ve, 1e-12);
    EXPECT_EQ(r->yp[0], r->y[1]);
}

TEST(StepStartUp, FirstStepSizeFromTheInitialSlope) {
    // Oscillator at rest position 0.5: weighted slope norm 1, eps 1e-8. The
    // caller's h stands while 16 h^2 is within eps, else 0.25 sqrt(eps).
    struct row {
        double h, first;
    };
    const std::vector<row> rows = {{0.5, 2.5e-5}, {-0.5, -2.5e-5}, {1e-5, 1e-5}, {-1e-5, -1e-5}};
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "h " << c.h);
        auto r = two_state_run(1.5, 1.0, c.h, 1e-8);
        r->step(simulation_test::oscillator);
        ASSERT_FALSE(r->crash);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_DOUBLE_EQ(calls[1], c.first);
        EXPECT_EQ(r->hold, calls[1]);
    }
}

TEST(StepStartUp, RestingModelKeepsTheCallersStepAndItsSign) {
    // All derivatives 0: the caller's h stands; every order-2 step drops the
    // order, and from then on each step doubles at order 1.
    auto r = fresh_run();
    r->x = 1.0;
    r->y[0] = 1.0;
    r->wt[0] = 1.0;
    r->h = -0.5;
    r->eps = 1e-6;
    struct row {
        double x, h;
        std::int32_t k;
        bool phase1;
    };
    const std::vector<row> after = {
        {0.5, -1.0, 2, true},
        {-0.5, -2.0, 1, false},
        {-2.5, -4.0, 1, false},
        {-6.5, -8.0, 1, false},
    };
    for (const row& c : after) {
        SCOPED_TRACE(testing::Message() << "step to x " << c.x);
        r->step(simulation_test::at_rest);
        ASSERT_FALSE(r->crash);
        EXPECT_EQ(r->x, c.x);
        EXPECT_EQ(r->h, c.h);
        EXPECT_EQ(r->k, c.k);
        EXPECT_EQ(r->s.phase1, c.phase1);
        EXPECT_EQ(r->y[0], 1.0);
    }
}

TEST(StepStartUp, RoundingControlDecidedByTheTolerance) {
    // y = 1, wt = 1: the rounding level is 2.8e-14; compensation starts when
    // half the tolerance is not above 100 times that.
    const double level = 100.0 * 2.8e-14;
    struct row {
        double eps;
        bool nornd;
        double col15;
    };
    const std::vector<row> rows = {
        {2.0 * level, false, 0.0},                      // cleared, then the (zero) loss of the correction
        {2.0 * std::nextafter(level, 1.0), true, 7.0},  // left alone
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "eps " << c.eps);
        auto r = fresh_run();
        r->y[0] = 1.0;
        r->wt[0] = 1.0;
        r->h = 0.5;
        r->eps = c.eps;
        r->ph(1, 15) = 7.0;
        r->ph(1, 16) = 7.0;
        r->step(simulation_test::at_rest);
        ASSERT_FALSE(r->crash);
        EXPECT_EQ(r->s.nornd, c.nornd);
        EXPECT_EQ(r->ph(1, 15), c.col15);
        EXPECT_EQ(r->ph(1, 16), c.nornd ? 7.0 : 0.0);
    }
}

TEST(StepPrediction, CompensatedSumsKeepWhatTheAdditionLoses) {
    // Increments far below half an ulp of y = 1: y stays 1, the losses pile up
    // in columns 16 (prediction) and 15 (correction) and are carried along.
    const double tiny = std::ldexp(1.0, -60);
    auto r = order_one_history(0.0, 1.0, tiny, 1.0, 1e-10);
    r->s.nornd = false;
    auto slope = [](double& t, double*, double* yp) {
        simulation_test::note_call(t);
        yp[0] = std::ldexp(1.0, -60);
    };
    r->step(slope);
    ASSERT_FALSE(r->crash);
    EXPECT_EQ(r->p[0], 1.0);
    EXPECT_EQ(r->y[0], 1.0);
    EXPECT_EQ(r->ph(1, 16), -tiny);
    EXPECT_EQ(r->ph(1, 15), -tiny);
    EXPECT_EQ(r->h, 2.0);

    // Next step, h = 2: the prediction adds 2 * tiny and the carried tiny.
    r->step(slope);
    ASSERT_FALSE(r->crash);
    EXPECT_EQ(r->p[0], 1.0);
    EXPECT_EQ(r->ph(1, 16), -3.0 * tiny);
    EXPECT_EQ(r->ph(1, 15), -3.0 * tiny);
}

TEST(StepCoefficients, ConstantStepsGiveTheAdamsCoefficients) {
    // psi(i) = i h, order 4 throughout; first pass with a new step size, then
    // passes at the same size.
    const double h = 0.1;
    step_state s{};
    double psi[12] = {h, 2 * h, 3 * h, 4 * h};
    const double g_adams[6] = {0, 1.0, 1.0 / 2, 5.0 / 12, 3.0 / 8, 251.0 / 720};
    struct row {
        double hold;
        std::int32_t ns;
        double v[4];
    };
    const std::vector<row> passes = {
        {0.0, 1, {1.0 / 2, 1.0 / 6, 1.0 / 12, 1.0 / 20}},
        {h, 2, {5.0 / 12, 1.0 / 8, 7.0 / 120, 1.0 / 20}},
        {h, 3, {3.0 / 8, 19.0 / 180, 7.0 / 120, 1.0 / 20}},
        {h, 4, {251.0 / 720, 19.0 / 180, 7.0 / 120, 1.0 / 20}},
        {h, 5, {251.0 / 720, 19.0 / 180, 7.0 / 120, 1.0 / 20}},
    };
    for (const row& c : passes) {
        SCOPED_TRACE(testing::Message() << "pass with ns " << c.ns);
        if (c.ns == 5) psi[0] = nan;  // nothing may be recomputed once k < ns
        const std::int32_t nsp1 = step_coefficients(s, h, c.hold, 4, 4, psi);
        EXPECT_EQ(s.ns, c.ns);
        EXPECT_EQ(nsp1, c.ns + 1);
        for (int i = 1; i <= 4; ++i) {
            SCOPED_TRACE(testing::Message() << "i " << i);
            EXPECT_NEAR(s.v[i], c.v[i - 1], 1e-16);
            EXPECT_NEAR(s.alpha[i], 1.0 / i, 1e-15);
            EXPECT_NEAR(s.beta[i], 1.0, 1e-15);
            if (c.ns < 5) {
                EXPECT_NEAR(psi[i - 1], i * h, 1e-15);
            }
        }
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE(testing::Message() << "i " << i);
            EXPECT_NEAR(s.sig[i], 1.0, 1e-15);
            EXPECT_NEAR(s.g[i], g_adams[i], 1e-15);
        }
    }
    EXPECT_TRUE(std::isnan(psi[0]));
}

TEST(StepCoefficients, RaisedOrderMatchesThreePassesAtTheHigherOrder) {
    const double h = 0.1;
    step_state s{};
    double psi[12] = {h, 2 * h, 3 * h, 4 * h};
    step_coefficients(s, h, 0.0, 3, 3, psi);  // new step size: ns 1
    step_coefficients(s, h, h, 3, 3, psi);    // ns 2
    step_coefficients(s, h, h, 4, 3, psi);    // order raised: ns 3
    EXPECT_EQ(s.ns, 3);
    const double v[4] = {3.0 / 8, 19.0 / 180, 7.0 / 120, 1.0 / 20};
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(s.v[i], v[i - 1], 1e-16) << "i " << i;
    EXPECT_NEAR(s.g[5], 251.0 / 720, 1e-15);
    EXPECT_NEAR(s.g[4], 3.0 / 8, 1e-15);
}

TEST(StepCoefficients, VaryingSteps) {
    step_state s{};
    double psi[12] = {1.0};
    step_coefficients(s, 2.0, 0.0, 2, 1, psi);
    EXPECT_EQ(s.ns, 1);
    EXPECT_EQ(psi[0], 2.0);
    EXPECT_EQ(psi[1], 3.0);
    EXPECT_EQ(s.alpha[1], 1.0);
    expect_close(s.alpha[2], 2.0 / 3);
    EXPECT_EQ(s.beta[1], 1.0);
    EXPECT_EQ(s.beta[2], 2.0);
    EXPECT_EQ(s.sig[2], 1.0);
    expect_close(s.sig[3], 4.0 / 3);
    expect_close(s.g[3], 7.0 / 18);
}

TEST(StepErrorEstimates, ProposedOrder) {
    struct row {
        std::int32_t k;
        double erkm2, erkm1, erk;
        std::int32_t knew;
    };
    const std::vector<row> rows = {
        {1, 0, 0, 1, 1},  // order 1 is never lowered
        {1, 0, 0, 0, 1},
        {2, 0, 0.5, 1, 1},  // erkm1 = erk / 2 lowers
        {2, 0, std::nextafter(0.5, 1.0), 1, 2},
        {2, 0, nan, 1, 2},
        {3, 1, 2, 2, 2},  // the larger of the two equals erk: lowered
        {3, 2, 1, 2, 2},
        {3, 1, 2, 1.5, 3},
        {3, 3, 1, 2, 3},
        {3, 1, nan, 1, 2},  // NaN erkm1: erkm2 decides
        {3, nan, 1, 2, 3},  // NaN erkm2 is taken, and does not lower
        {3, 1, 1, nan, 3},
        {12, 1, 1, 1, 11},
    };
    for (const row& c : rows) {
        EXPECT_EQ(proposed_order(c.k, c.erkm2, c.erkm1, c.erk), c.knew)
            << "k " << c.k << " erkm2 " << c.erkm2 << " erkm1 " << c.erkm1 << " erk " << c.erk;
    }
}

TEST(StepErrorEstimates, OrderTwoAttemptAfterTheStepGrew) {
    // Order 2, the step grown from 1 to 2 (so psi = (2, 3), beta(2) = 2,
    // sig(3) = 4/3, g(3) = 7/18), differences (1, 0.5), slope 3 at the
    // prediction. Worked by hand:
    //   modified difference 2 = 1; p = 2 * (0.5 * 1 + 1) = 3;
    //   predicted slope 2, so yp - phi(1) = 1;
    //   erkm1 = 2 * sig(2) * gstr(1) * |1 + 1| = 2;
    //   erk = 2 * sig(3) * gstr(2) * 1;  err = 2 * (1/2 - 7/18) = 2/9.
    auto r = order_one_history(0.0, 0.0, 1.0, 2.0, 1.0);
    r->k = 2;
    r->kold = 1;
    r->hold = 1.0;
    r->psi[0] = 1.0;
    r->ph(1, 2) = 0.5;
    r->ph(1, 3) = 0.25;
    auto slope3 = [](double& t, double*, double* yp) {
        simulation_test::note_call(t);
        yp[0] = 3.0;
    };
    step_call c = r->call(slope3);
    attempt(c);
    EXPECT_EQ(r->p[0], 3.0);
    EXPECT_EQ(r->x, 2.0);
    EXPECT_EQ(c.erkm1, 2.0);
    EXPECT_DOUBLE_EQ(c.erk, 2.0 * (4.0 / 3.0) * 0.0833);
    EXPECT_NEAR(c.err, 2.0 / 9.0, 1e-15);
    EXPECT_EQ(c.knew, 2);
    ASSERT_LE(c.err, c.eps);
    correct(c);
    choose_next(c);
    EXPECT_FALSE(r->crash);
    // Corrected with h g(3) = 7/9; differences updated with the new slope.
    EXPECT_NEAR(r->y[0], 3.0 + 7.0 / 9.0, 1e-15);
    EXPECT_EQ(r->ph(1, 1), 3.0);
    EXPECT_EQ(r->ph(1, 2), 2.0);
    EXPECT_EQ(r->ph(1, 3), 1.0);
    EXPECT_EQ(r->ph(1, 4), 0.75);
    // Too few equal steps for an estimate at order 3: order and step stay.
    EXPECT_EQ(r->k, 2);
    EXPECT_EQ(r->h, 2.0);
}

TEST(StepErrorTest, ErrEqualToEpsIsAccepted) {
    // Order 1 from slope 0 to slope 1 with h = 0.5: err = 0.5 * 0.5 * 1 = 0.25.
    struct row {
        double eps;
        std::vector<double> calls;  // one rejection shows as a second attempt
    };
    const std::vector<row> rows = {
        {0.25, {1.5, 1.5}},
        {std::nextafter(0.25, 0.0), {1.5, 1.25, 1.25}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "eps " << c.eps);
        auto r = order_one_history(1.0, 1.0, 0.0, 0.5, c.eps);
        r->step(simulation_test::unit_slope);
        EXPECT_FALSE(r->crash);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(StepRejection, CutStep) {
    struct row {
        std::int32_t ifail;
        double p5eps, erk;
        std::int32_t knew;
        double factor;
        std::int32_t k;
    };
    const std::vector<row> rows = {
        {0, 1, 100, 5, 0.5, 5},  // first and second rejections keep knew
        {1, 1, 100, 4, 0.5, 4},
        {2, 1, 100, 5, 0.5, 1},  // the third drops to order 1
        {3, 1, 4, 5, 0.5, 1},    // p5eps = erk / 4: still halved
        {3, 1, 100, 5, 0.1, 1},  // otherwise sqrt(p5eps / erk)
        {7, 1, 400, 2, 0.05, 1},
        {3, 1, nan, 5, 0.5, 1},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "ifail " << c.ifail << " erk " << c.erk);
        std::int32_t ifail = c.ifail;
        double h = -0.8;
        std::int32_t k = 9;
        cut_step(ifail, c.p5eps, c.erk, c.knew, h, k);
        EXPECT_EQ(ifail, c.ifail + 1);
        expect_close(h, -0.8 * c.factor);
        EXPECT_EQ(k, c.k);
    }
}

TEST(StepRejection, ScheduleOfOneCall) {
    // Slope 0 at the start, 1 afterwards; eps 1e-3: at order 1 the error is
    // h / 2, so the call halves three times, then cuts by the square-root
    // factor while that is below one half, then halves again.
    auto r = fresh_run();
    r->h = 1.0;
    r->eps = 1e-3;
    r->wt[0] = 1.0;
    r->step(simulation_test::slope_after_zero);
    ASSERT_FALSE(r->crash);
    const std::vector<double> attempts = {
        1.0, 0.5, 0.25, 0.125, 0.0111803398875, 0.00334370152488, 0.00167185076244};
    ASSERT_EQ(calls.size(), attempts.size() + 2);  // start-up, ..., correction
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        EXPECT_NEAR(calls[i + 1], attempts[i], 1e-11 * attempts[i]) << "attempt " << i + 1;
    }
    EXPECT_EQ(r->x, calls.back());
    EXPECT_FALSE(r->s.phase1);
}

TEST(StepRejection, CrashExitWhenTheCutStepIsTooSmallOrInfinite) {
    // A NaN slope rejects every attempt. At x = +-1 the smallest step is
    // 5.68e-14: a cut step equal to it is tried, one below it ends the call.
    // An infinite step predicts NaN (y + Inf * 0 when every slope is 0) and
    // stays infinite when cut: the first rejection ends the call.
    const double bound = 5.68e-14;
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        double x, h;
        std::size_t attempts;
        model f;
    };
    const std::vector<row> rows = {
        {1.0, 2.0 * bound, 2, simulation_test::nan_slope},
        {1.0, std::nextafter(2.0 * bound, 0.0), 1, simulation_test::nan_slope},
        {-1.0, -2.0 * bound, 2, simulation_test::nan_slope},
        {1.0, -std::nextafter(2.0 * bound, 0.0), 1, simulation_test::nan_slope},
        {1.0, inf, 1, simulation_test::at_rest},
        {-1.0, -inf, 1, simulation_test::at_rest},
        {1.0, inf, 1, simulation_test::nan_slope},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " h " << c.h);
        auto r = order_one_history(c.x, 3.0, 0.0, c.h, 1e-6);
        r->step(c.f);
        EXPECT_TRUE(r->crash);
        EXPECT_EQ(calls.size(), c.attempts);
        EXPECT_EQ(r->h, c.h < 0 ? -bound : bound);
        EXPECT_EQ(r->eps, 2e-6);
        EXPECT_EQ(r->x, c.x);
        EXPECT_EQ(r->y[0], 3.0);
        EXPECT_FALSE(r->s.phase1);
    }
}

TEST(StepRejection, RejectedAttemptRestoresTheHistory) {
    // A few oscillator steps build a history of order 2 or more; then one
    // attempt with a NaN model is rejected and its cut step is too small.
    // At x = 10^6 that attempt's step (about 8.5e-8) is large beside the
    // spacings (2.5e-5 and up), so setting them back by the wrong amount
    // shows far above their rounding.
    auto r = two_state_run(1.0, 1.0, 0.5, 1e-8);
    r->x = 1e6;
    for (int i = 0; i < 6; ++i) r->step(simulation_test::oscillator);
    ASSERT_FALSE(r->crash);
    const std::int32_t k = r->k;
    ASSERT_GE(k, 3);
    std::vector<double> phi(r->phi, r->phi + 2 * 16);
    std::vector<double> psi(r->psi, r->psi + 12);
    const double x = r->x, y0 = r->y[0], y1 = r->y[1];

    r->h = 1.5 * (5.68e-14 * r->x);
    calls.clear();
    r->step(simulation_test::nan_slope);
    ASSERT_TRUE(r->crash);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(r->x, x);
    EXPECT_EQ(r->y[0], y0);
    EXPECT_EQ(r->y[1], y1);
    EXPECT_EQ(r->eps, 2e-8);
    EXPECT_EQ(r->k, k);  // NaN estimates do not lower the order
    for (std::int32_t i = 1; i <= k; ++i) {
        for (std::int32_t l = 1; l <= 2; ++l) {
            const double before = phi[(i - 1) * 2 + (l - 1)];
            EXPECT_NEAR(r->ph(l, i), before, 1e-12 * std::fabs(before) + 1e-300)
                << "phi(" << l << ", " << i << ")";
        }
    }
    EXPECT_EQ(r->ph(1, k + 1), 0.0);
    EXPECT_EQ(r->ph(2, k + 1), 0.0);
    for (std::int32_t i = 1; i < k; ++i) {
        EXPECT_NEAR(r->psi[i - 1], psi[i - 1], 1e-12 * psi[i - 1]) << "psi(" << i << ")";
    }
}

TEST(StepRejection, UnresolvableModelAtZeroEndsTheCall) {
    // At x = 0 the smallest step is 0. Infinite or NaN derivatives there
    // reject every attempt; the call must end with crash set, not loop.
    struct row {
        const char* name;
        model f;
        bool start;
    };
    const std::vector<row> rows = {
        {"infinite slope, start-up", simulation_test::infinite_slope, true},
        {"NaN slope, start-up", simulation_test::nan_slope, true},
        {"NaN slope after an order-1 history", simulation_test::nan_slope, false},
        {"oscillator of mass 0", simulation_test::oscillator, true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        auto r = order_one_history(0.0, 0.5, 0.0, 0.5, 1e-8);
        r->neqn = 2;
        r->wt[1] = 1.0;
        r->start = c.start;
        simulation_test::osc_m = 0.0;
        r->step(c.f);
        simulation_test::osc_m = 1.0;
        EXPECT_TRUE(r->crash);
        EXPECT_LT(calls.size(), 10u);
        EXPECT_EQ(r->x, 0.0);
        EXPECT_EQ(r->h, 0.0);
        EXPECT_EQ(r->eps, 2e-8);
        EXPECT_EQ(r->y[0], 0.5);
    }
}

TEST(StepOrderAndSize, OrderChangeFromTheEstimates) {
    struct row {
        std::int32_t k;
        double erkm1, erk, erkp1;
        std::int32_t change;
    };
    const std::vector<row> rows = {
        {1, 0, 2, 1, 0},  // erkp1 = erk / 2 keeps order 1
        {1, 0, 2, std::nextafter(1.0, 0.0), 1},
        {1, 0, 2, nan, 1},  // a NaN estimate raises
        {3, 1, 2, 1, -1},   // erkm1 = min(erk, erkp1) lowers
        {3, 1, 1, 2, -1},
        {3, 3, 2, 2, 0},  // erkp1 = erk keeps
        {3, 3, 2, 1, 1},
        {3, 3, 2, nan, 1},
        {12, 3, 2, 1, 0},  // never above 12
        {12, 3, 2, nan, 0},
        {12, 1, 2, 3, -1},
    };
    for (const row& c : rows) {
        EXPECT_EQ(order_change(c.k, c.erkm1, c.erk, c.erkp1), c.change)
            << "k " << c.k << " erkm1 " << c.erkm1 << " erk " << c.erk << " erkp1 " << c.erkp1;
    }
}

TEST(StepOrderAndSize, NextStepSize) {
    struct row {
        bool phase1;
        double p5eps, erk;
        std::int32_t k;
        double h, x, expected;
    };
    const double r_cut = std::pow(0.5 / 1.5, 1.0 / 3.0);  // between 0.5 and 0.9
    const std::vector<row> rows = {
        {true, 1, 1e9, 2, 0.5, 1, 1.0},  // starting phase: doubled whatever the error
        {false, 8, 1, 2, 0.5, 1, 1.0},   // p5eps = erk * two(k + 1): doubled
        {false, 8, 1, 2, -0.5, 1, -1.0},
        {false, 7.9, 1, 2, 0.5, 1, 0.5},  // below erk * two(3) = 8: kept
        {false, 1, 1, 2, 0.5, 1, 0.5},    // p5eps = erk: kept
        {false, 1, std::nextafter(1.0, 2.0), 2, -0.5, 1, -0.5 * 0.9},
        {false, 0.5, 1.5, 2, 0.5, 1, 0.5 * r_cut},
        {false, 1, 1e9, 2, -0.5, 1, -0.25},      // ratio below one half
        {false, 1, 1e9, 2, 1e-13, 1, 5.68e-14},  // held to the smallest step at x
        {false, 1, 1e9, 2, -1e-13, -1, -5.68e-14},
        {false, 1, nan, 2, -0.5, 2, -(5.68e-14 * 2)},  // NaN error: the smallest step
        {false, 1, nan, 2, 0.5, 0, 0.0},
        {false, 0, 0, 1, 0.5, 1, 1.0},  // no error at all: doubled
        {false, 8192, 1, 12, 0.5, 1, 1.0},  // order 12: p5eps = erk * two(13)
        {false, std::nextafter(8192.0, 0.0), 1, 12, 0.5, 1, 0.5},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "phase1 " << c.phase1 << " p5eps " << c.p5eps << " erk " << c.erk
                                        << " h " << c.h << " x " << c.x);
        const double hnew = next_step(c.phase1, c.p5eps, c.erk, c.k, c.h, std::fabs(c.h), c.x);
        EXPECT_EQ(hnew, c.expected);
    }
}

TEST(StepOrderAndSize, EachOrderDoublesTheStepFromItsOwnPowerOfTwo) {
    // At order k the step doubles once p5eps reaches erk * two(k + 1) =
    // 2^(k + 1), and stays as it is just below that.
    for (std::int32_t k = 1; k <= 12; ++k) {
        const double bound = std::ldexp(1.0, k + 1);
        SCOPED_TRACE(testing::Message() << "k " << k);
        EXPECT_EQ(next_step(false, bound, 1, k, 0.5, 0.5, 1), 1.0);
        EXPECT_EQ(next_step(false, std::nextafter(bound, 0.0), 1, k, 0.5, 0.5, 1), 0.5);
    }
}

TEST(StepOrderAndSize, SecondEqualStepAtOrderOneEstimatesOrderTwo) {
    // Order 1, h = hold = 1, differences (1, -3), slope 2 at both
    // evaluations. By hand: p = 1, err = erk = 0.5; y = 1 + 0.5 * 1 = 1.5;
    // new differences (2, 1) and column 3 = 1 - (-3) = 4, so
    // erkp1 = gstr(2) * 4 = 0.3332, not below erk / 2: the order stays 1.
    auto r = order_one_history(0.0, 0.0, 1.0, 1.0, 1.0);
    r->kold = 1;
    r->hold = 1.0;
    r->psi[0] = 1.0;
    r->ph(1, 2) = -3.0;
    r->s.ns = 1;
    r->s.alpha[1] = 1.0;
    r->s.beta[1] = 1.0;
    r->s.sig[2] = 1.0;
    auto slope2 = [](double& t, double*, double* yp) {
        simulation_test::note_call(t);
        yp[0] = 2.0;
    };
    step_call c = r->call(slope2);
    attempt(c);
    EXPECT_EQ(r->s.ns, 2);
    EXPECT_EQ(c.err, 0.5);
    EXPECT_EQ(c.erk, 0.5);
    ASSERT_LE(c.err, c.eps);
    correct(c);
    EXPECT_EQ(r->y[0], 1.5);
    EXPECT_EQ(r->ph(1, 1), 2.0);
    EXPECT_EQ(r->ph(1, 2), 1.0);
    EXPECT_EQ(r->ph(1, 3), 4.0);
    choose_next(c);
    EXPECT_FALSE(r->crash);
    EXPECT_EQ(r->k, 1);
    EXPECT_EQ(r->h, 1.0);  // p5eps = erk: kept
}

TEST(StepOrderAndSize, OrderTwelveEndsTheStartingPhase) {
    // A history of equal steps (h = 1) at order 12 while the starting phase
    // lasts. Every difference is 1 and the model returns the predicted slope
    // 12: the order-12 estimate is 0 and the lower ones are not, so the
    // estimates keep order 12; reaching order 12 ends the phase.
    auto r = order_one_history(0.0, 0.0, 1.0, 1.0, 1.0);
    for (int i = 1; i <= 12; ++i) r->psi[i - 1] = i;
    step_coefficients(r->s, 1.0, 0.0, 12, 12, r->psi);
    for (int pass = 2; pass <= 13; ++pass) step_coefficients(r->s, 1.0, 1.0, 12, 12, r->psi);
    ASSERT_EQ(r->s.ns, 13);
    for (int i = 1; i <= 12; ++i) r->ph(1, i) = 1.0;
    r->k = 12;
    r->kold = 12;
    r->hold = 1.0;
    r->s.phase1 = true;
    auto slope12 = [](double& t, double*, double* yp) {
        simulation_test::note_call(t);
        yp[0] = 12.0;
    };
    step_call c = r->call(slope12);
    attempt(c);
    EXPECT_EQ(c.erk, 0.0);
    EXPECT_GT(c.erkm1, 0.0);
    EXPECT_EQ(c.knew, 12);
    ASSERT_LE(c.err, c.eps);
    correct(c);
    choose_next(c);
    EXPECT_FALSE(r->crash);
    EXPECT_FALSE(r->s.phase1);
    EXPECT_EQ(r->kold, 12);
    EXPECT_EQ(r->k, 12);
    EXPECT_EQ(r->h, 2.0);  // no error at all: doubled
}

TEST(StepOrderAndSize, OrderThirteenEstimateUsesItsErrorConstant) {
    // After an accepted step at order 12 with 13 equal steps, column 14 = 1
    // and weight 1 make erkp1 = gstr(13) = 0.00468 exactly. erk is large, so
    // the order falls to 11 exactly when erkm1 <= erkp1.
    struct row {
        double erkm1;
        std::int32_t k;
    };
    const std::vector<row> rows = {{0.00468, 11}, {std::nextafter(0.00468, 1.0), 12}};
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "erkm1 " << c.erkm1);
        auto r = order_one_history(0.0, 0.0, 0.0, 1.0, 1.0);
        r->k = 12;
        r->s.ns = 13;
        r->ph(1, 14) = 1.0;
        step_call call = r->call(simulation_test::at_rest);
        call.kp1 = 13;
        call.kp2 = 14;
        call.km1 = 11;
        call.knew = 12;
        call.absh = 1.0;
        call.erk = 1.0;
        call.erkm1 = c.erkm1;
        choose_next(call);
        EXPECT_EQ(r->k, c.k);
    }
}

TEST(StepOrderAndSize, StartingPhaseRaisesTheOrderEachStep) {
    auto r = two_state_run(1.0, 1.0, 0.5, 1e-10);
    bool in_phase = true;
    for (int n = 1; n <= 60; ++n) {
        SCOPED_TRACE(testing::Message() << "step " << n);
        r->step(simulation_test::oscillator);
        ASSERT_FALSE(r->crash);
        if (in_phase && r->s.phase1) {
            EXPECT_EQ(r->kold, n);
            EXPECT_EQ(r->k, n + 1);
            EXPECT_EQ(r->h, 2.0 * r->hold);
        } else {
            in_phase = false;
            EXPECT_FALSE(r->s.phase1);
            EXPECT_GE(r->k, std::max(1, r->kold - 1));
            EXPECT_LE(r->k, std::min(12, r->kold + 1));
        }
    }
    EXPECT_FALSE(in_phase);
    double xe, ve;
    simulation_test::oscillator_exact(r->x, xe, ve);
    EXPECT_NEAR(r->y[0], xe, 1e-8);
    EXPECT_NEAR(r->y[1], ve, 1e-8);
}

}  // namespace
