#include "de2.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "models.hpp"

using namespace simulation;
using simulation_test::calls;

// Counts the allocations of the whole test binary, so a test can tell that
// a stretch of code allocates nothing.
static std::size_t allocations = 0;
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Not inlined, so that the compiler never pairs a new expression with free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double pi = std::acos(-1.0);

// The caller's side of an integration, with a fresh driver state.
struct run {
    std::unique_ptr<driver_state> s = std::make_unique<driver_state>();
    std::int32_t neqn = 2;
    double y[300]{};
    double t = 0;
    double relerr = 1e-8;
    double abserr = 1e-8;
    std::int32_t iflag = 1;

    std::int32_t to(double tout, model f) {
        de2(*s, f, neqn, y, t, tout, relerr, abserr, iflag);
        return iflag;
    }
};

run oscillator_run() {
    calls.clear();
    run r;
    r.y[0] = 0.5;
    return r;
}

// A fresh run of one equation starting from y0.
run one_state_run(double y0) {
    calls.clear();
    run r;
    r.neqn = 1;
    r.y[0] = y0;
    return r;
}

// A value as six significant digits, the way the program's table shows it.
std::string six_digits(double v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 5);
    return std::string(buf, res.ptr);
}

TEST(De2, ArgumentChecksGiveStatus6AndChangeNothing) {
    struct row {
        const char* what;
        std::int32_t neqn;
        double t, tout, relerr, abserr;
        std::int32_t iflag;
    };
    const std::vector<row> rows = {
        {"no equations", 0, 0, 1, 1e-6, 1e-6, 1},
        {"too many equations", 301, 0, 1, 1e-6, 1e-6, 1},
        {"tout = t", 2, 1, 1, 1e-6, 1e-6, 1},
        {"negative relerr", 2, 0, 1, -1e-6, 1e-6, 1},
        {"negative abserr", 2, 0, 1, 1e-6, -1e-6, 1},
        {"both tolerances 0", 2, 0, 1, 0, 0, 1},
        {"iflag 0", 2, 0, 1, 1e-6, 1e-6, 0},
        {"iflag 6", 2, 0, 1, 1e-6, 1e-6, 6},
        {"iflag 7", 2, 0, 1, 1e-6, 1e-6, 7},
        {"iflag -6", 2, 0, 1, 1e-6, 1e-6, -6},
        {"iflag 2 with t not the last t returned", 2, 0.25, 1, 1e-6, 1e-6, 2},
        {"iflag 3 with NaN t", 2, nan, 1, 1e-6, 1e-6, 3},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        run r = oscillator_run();
        r.neqn = c.neqn;
        r.t = c.t;
        r.relerr = c.relerr;
        r.abserr = c.abserr;
        r.iflag = c.iflag;
        EXPECT_EQ(r.to(c.tout, simulation_test::oscillator), 6);
        EXPECT_EQ(r.y[0], 0.5);
        EXPECT_EQ(r.y[1], 0.0);
        if (!std::isnan(c.t)) {
            EXPECT_EQ(r.t, c.t);
        }
        EXPECT_EQ(r.relerr, c.relerr);
        EXPECT_EQ(r.abserr, c.abserr);
        EXPECT_TRUE(calls.empty());
        // Passing the 6 back never gets past it.
        EXPECT_EQ(r.to(c.tout, simulation_test::oscillator), 6);
    }
}

TEST(De2, LimitsOfTheArgumentsAreAccepted) {
    // 300 equations, relerr 0 (every weight 1), and a first call with iflag 2
    // at t = 0, which the all-zero state takes as a start.
    calls.clear();
    run r;
    r.neqn = 300;
    simulation_test::decay_n = 300;
    for (int l = 0; l < 300; ++l) r.y[l] = 1.0 + l;
    r.relerr = 0.0;
    r.abserr = 1e-9;
    r.iflag = 2;
    EXPECT_EQ(r.to(1.0, simulation_test::decay), 2);
    simulation_test::decay_n = 1;
    EXPECT_EQ(r.t, 1.0);
    for (int l = 0; l < 300; ++l) EXPECT_EQ(r.s->wt[l], 1.0) << "l " << l + 1;
    for (int l = 0; l < 300; l += 37) {
        EXPECT_NEAR(r.y[l], (1.0 + l) * std::exp(-1.0), 1e-7) << "l " << l + 1;
    }
}

TEST(De2, SimulationSampleRun) {
    // The program's loop: iflag 1, then the returned iflag and t passed back,
    // tout = 5 * 0.1 + t, through the plain de2 and the process state.
    calls.clear();
    std::int32_t neq = 2, iflag = 1;
    double y[100]{0.5, 0.0};
    double t = 0.0, relerr = 1e-8, abserr = 1e-8;
    struct row {
        double t;
        const char* y1;
        const char* y2;
    };
    const std::vector<row> table = {
        {0.5, "3.93927e-01", "-3.72337e-01"},
        {1.0, "1.94226e-01", "-3.59398e-01"},
        {1.5, "8.40730e-02", "-5.69325e-02"},
        {2.0, "1.33276e-01", "2.24945e-01"},
    };
    for (const row& c : table) {
        SCOPED_TRACE(testing::Message() << "t " << c.t);
        double tout = 5.0 * 0.1 + t;
        de2(simulation_test::oscillator, neq, y, t, tout, relerr, abserr, iflag);
        ASSERT_EQ(iflag, 2);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(six_digits(y[0]), c.y1);
        EXPECT_EQ(six_digits(y[1]), c.y2);
        double xe, ve;
        simulation_test::oscillator_exact(t, xe, ve);
        EXPECT_NEAR(y[0], xe, 1e-7);
        EXPECT_NEAR(y[1], ve, 1e-7);
    }
    EXPECT_EQ(relerr, 1e-8);
    EXPECT_EQ(abserr, 1e-8);
}

TEST(De2, TwoBodyOrbitAtTwoTolerances) {
    // Eccentricity 0.5, period 2 pi: at t = pi the apoapsis, at 2 pi the start.
    const double e = 0.5;
    const double start[4] = {1 - e, 0, 0, std::sqrt((1 + e) / (1 - e))};
    const double apo[4] = {-(1 + e), 0, 0, -std::sqrt((1 - e) / (1 + e))};
    struct row {
        double tol, bound;
    };
    const std::vector<row> rows = {{1e-6, 1e-4}, {1e-10, 1e-8}};
    std::vector<double> worst;
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "tolerance " << c.tol);
        calls.clear();
        run r;
        r.neqn = 4;
        for (int l = 0; l < 4; ++l) r.y[l] = start[l];
        r.relerr = c.tol;
        r.abserr = c.tol;
        double err = 0;
        for (const double* truth : {apo, start}) {
            const double tout = truth == apo ? pi : 2 * pi;
            ASSERT_EQ(r.to(tout, simulation_test::two_body), 2);
            for (int l = 0; l < 4; ++l) err = std::max(err, std::fabs(r.y[l] - truth[l]));
        }
        EXPECT_LT(err, c.bound);
        worst.push_back(err);
    }
    EXPECT_LT(worst[1], 1e-3 * worst[0]);  // the tighter tolerance pays off
}

TEST(De2, NegativeIflagEndsExactlyAtToutAndRestartsNext) {
    run r = oscillator_run();
    r.iflag = -1;
    ASSERT_EQ(r.to(2.0, simulation_test::oscillator), 2);
    EXPECT_EQ(r.t, 2.0);
    EXPECT_EQ(r.s->x, 2.0);  // the steps were cut at tout: no interpolation needed
    EXPECT_EQ(r.y[0], r.s->yy[0]);
    EXPECT_EQ(r.y[1], r.s->yy[1]);
    double xe, ve;
    simulation_test::oscillator_exact(2.0, xe, ve);
    EXPECT_NEAR(r.y[0], xe, 1e-7);
    EXPECT_NEAR(r.y[1], ve, 1e-7);
}

TEST(De2, WhetherAChangedYCountsOnTheNextCall) {
    // After a call with a negative iflag that reached tout the next one
    // restarts from the caller's y; after a positive one, and after one that
    // stopped at the step limit (whatever its sign), it continues from its
    // own state.
    struct row {
        std::int32_t first_iflag;
        double first_tout;
        std::int32_t first_status;
        bool restarts;
    };
    const std::vector<row> rows = {
        {-1, 1.0, 2, true},
        {1, 1.0, 2, false},
        {-1, 1000.0, -4, false},  // 500 steps end well before 1000
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "first iflag " << c.first_iflag << " tout " << c.first_tout);
        run r = oscillator_run();
        r.iflag = c.first_iflag;
        ASSERT_EQ(r.to(c.first_tout, simulation_test::oscillator), c.first_status);
        const double y1 = r.y[0];
        r.y[0] = y1 + 0.125;  // the caller changes the state
        r.iflag = 2;
        const double tout = r.t + 0.5;
        ASSERT_EQ(r.to(tout, simulation_test::oscillator), 2);
        double xe, ve;
        simulation_test::oscillator_exact(tout, xe, ve);
        if (c.restarts) {
            EXPECT_GT(std::fabs(r.y[0] - xe), 1e-3);
        } else {
            EXPECT_NEAR(r.y[0], xe, 1e-7);
        }
    }
}

TEST(De2, OutputInsideTheStretchAlreadyIntegratedTakesNoStep) {
    run r = oscillator_run();
    ASSERT_EQ(r.to(0.5, simulation_test::oscillator), 2);
    ASSERT_GT(r.s->x, 0.5);  // stepped past tout
    const double tout = 0.5 + 0.5 * (r.s->x - 0.5);
    calls.clear();
    ASSERT_EQ(r.to(tout, simulation_test::oscillator), 2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(r.s->nostep, 0);
    EXPECT_EQ(r.t, tout);
    double xe, ve;
    simulation_test::oscillator_exact(tout, xe, ve);
    EXPECT_NEAR(r.y[0], xe, 1e-7);
}

TEST(De2, StepsRunPastToutUpToTenTimesTheInterval) {
    // Zero slope: every step doubles. The first call lands on tout = 1 with
    // its first step; the next step (h = 2) is cut only by t + 10 (tout - t).
    struct row {
        double tout, x;
    };
    const std::vector<row> rows = {{1.25, 3.0}, {1.0625, 1.625}};
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "tout " << c.tout);
        run r = one_state_run(1.0);
        ASSERT_EQ(r.to(1.0, simulation_test::at_rest), 2);
        EXPECT_EQ(r.s->x, 1.0);
        EXPECT_EQ(calls.size(), 3u);
        ASSERT_EQ(r.to(c.tout, simulation_test::at_rest), 2);
        EXPECT_EQ(r.s->x, c.x);
        EXPECT_EQ(r.t, c.tout);
        EXPECT_EQ(r.y[0], 1.0);
    }
}

TEST(De2, ReversedDirectionRestartsFromTheCallersPoint) {
    run r = oscillator_run();
    ASSERT_EQ(r.to(1.0, simulation_test::oscillator), 2);
    ASSERT_EQ(r.to(0.5, simulation_test::oscillator), 2);  // back again
    double xe, ve;
    simulation_test::oscillator_exact(0.5, xe, ve);
    EXPECT_NEAR(r.y[0], xe, 1e-7);
    EXPECT_NEAR(r.y[1], ve, 1e-7);
    EXPECT_EQ(r.s->delsgn, -1.0);
    EXPECT_LT(r.s->x, 0.5 + 1e-12);
}

TEST(De2, StepLimitGivesStatus4AndPassingItBackGoesOn) {
    // Ten orbits at 1e-10 need well over 500 steps at high orders.
    calls.clear();
    run r;
    r.neqn = 4;
    const double start[4] = {0.5, 0, 0, std::sqrt(3.0)};
    for (int l = 0; l < 4; ++l) r.y[l] = start[l];
    r.relerr = 1e-10;
    r.abserr = 1e-10;
    const double tout = 20 * pi;
    double last_t = 0;
    int calls_made = 0;
    while (r.to(tout, simulation_test::two_body) == 4) {
        ++calls_made;
        EXPECT_EQ(r.s->nostep, 500);
        EXPECT_GT(r.t, last_t);
        EXPECT_LT(r.t, tout);
        EXPECT_EQ(r.t, r.s->x);
        EXPECT_EQ(r.y[0], r.s->yy[0]);
        last_t = r.t;
        ASSERT_LT(calls_made, 20);
    }
    EXPECT_GE(calls_made, 1);
    EXPECT_EQ(r.iflag, 2);
    EXPECT_EQ(r.t, tout);
    for (int l = 0; l < 4; ++l) EXPECT_NEAR(r.y[l], start[l], 1e-5) << "l " << l + 1;
}

TEST(De2, StiffProblemGivesStatus5) {
    run r = one_state_run(1.0);
    r.relerr = 1e-6;
    r.abserr = 1e-6;
    bool seen5 = false;
    for (int n = 0; n < 3 && !seen5; ++n) {
        const std::int32_t status = r.to(100.0, simulation_test::stiff_cosine);
        ASSERT_TRUE(status == 4 || status == 5) << status;
        seen5 = status == 5;
        EXPECT_EQ(seen5, r.s->stiff);
        EXPECT_NEAR(r.y[0], std::cos(r.t), 1e-5);
    }
    EXPECT_TRUE(seen5);

    // The sign of the status follows the iflag given.
    r.iflag = -r.iflag;
    EXPECT_EQ(r.to(100.0, simulation_test::stiff_cosine), -5);
}

TEST(De2, FiftyLowOrderStepsInOneCallMarkItStiff) {
    // At rest (y' = 0) every step is of order 1 or 2 and doubles. The first
    // call takes one step, to 2^-49; from there the next takes 49 steps to
    // reach 1 and 50 to reach 2.
    struct row {
        double tout;
        std::int32_t steps;
        bool stiff;
    };
    const std::vector<row> rows = {{1.0, 49, false}, {2.0, 50, true}};
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "tout " << c.tout);
        run r = one_state_run(1.0);
        ASSERT_EQ(r.to(std::ldexp(1.0, -49), simulation_test::at_rest), 2);
        ASSERT_EQ(r.s->nostep, 1);
        ASSERT_EQ(r.to(c.tout, simulation_test::at_rest), 2);
        EXPECT_EQ(r.s->nostep, c.steps);
        EXPECT_LE(r.s->kold, 4);
        EXPECT_EQ(r.s->stiff, c.stiff);
    }
}

TEST(De2, IntervalTooShortForTheStepGivesStatus3) {
    // 10 (tout - t) is below the step routine's smallest step at t = 1e6.
    run r = one_state_run(2.0);
    r.t = 1e6;
    r.relerr = 1e-8;
    r.abserr = 1e-6;
    const double releps = 1e-8 / 1e-6;
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(testing::Message() << "call " << n + 1);
        EXPECT_EQ(r.to(1e6 + 1e-9, simulation_test::decay), 3);
        EXPECT_EQ(r.t, 1e6);
        EXPECT_EQ(r.y[0], 2.0);
        EXPECT_DOUBLE_EQ(r.relerr, 1e-6 * releps);
        EXPECT_EQ(r.abserr, 1e-6);
    }
    EXPECT_TRUE(calls.empty());
}

TEST(De2, DistanceTooShortToStepIsExtrapolatedWhenNotToStepPast) {
    // tout one ulp above t = 1: below the driver's smallest distance. With a
    // negative iflag one model call bridges it; a positive one needs a step
    // and the step routine cannot take one that small.
    const double tout = std::nextafter(1.0, 2.0);
    struct row {
        std::int32_t iflag, status;
        double t, y;
        std::size_t model_calls;
    };
    const std::vector<row> rows = {
        {-1, 2, tout, 1.0 - (tout - 1.0), 1},  // y + h * y' with y' = -y
        {1, 3, 1.0, 1.0, 0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << "iflag " << c.iflag);
        run r = one_state_run(1.0);
        r.t = 1.0;
        r.iflag = c.iflag;
        EXPECT_EQ(r.to(tout, simulation_test::decay), c.status);
        EXPECT_EQ(r.t, c.t);
        EXPECT_EQ(r.y[0], c.y);
        EXPECT_EQ(calls.size(), c.model_calls);
    }
}

TEST(De2, ToleranceTooSmallIsRaisedInProportion) {
    run r = oscillator_run();
    r.relerr = 1e-20;
    r.abserr = 2e-20;
    EXPECT_EQ(r.to(1.0, simulation_test::oscillator), 3);
    EXPECT_EQ(r.t, 0.0);
    EXPECT_EQ(r.y[0], 0.5);
    EXPECT_GT(r.abserr, 1e-15);
    EXPECT_DOUBLE_EQ(r.relerr / r.abserr, 0.5);
    // Passing 3 back goes on with the raised tolerances. So close to the
    // rounding level each step may need them raised a little further, but
    // every call makes progress, and accurately.
    const double ratio = r.relerr / r.abserr;
    double last_t = 0.0;
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(testing::Message() << "call " << n + 2);
        const std::int32_t status = r.to(1.0, simulation_test::oscillator);
        ASSERT_TRUE(status == 2 || status == 3) << status;
        EXPECT_GT(r.t, last_t);
        EXPECT_DOUBLE_EQ(r.relerr / r.abserr, ratio);
        double xe, ve;
        simulation_test::oscillator_exact(r.t, xe, ve);
        EXPECT_NEAR(r.y[0], xe, 1e-12);
        EXPECT_NEAR(r.y[1], ve, 1e-12);
        last_t = r.t;
    }
}

TEST(De2, UnresolvableModelAtTimeZeroGivesStatus3) {
    // Mass 0: NaN derivatives from the start, where the smallest step is 0.
    for (std::int32_t iflag : {1, -1}) {
        SCOPED_TRACE(testing::Message() << "iflag " << iflag);
        run r = oscillator_run();
        r.iflag = iflag;
        simulation_test::osc_m = 0.0;
        const std::int32_t first = r.to(0.5, simulation_test::oscillator);
        const std::int32_t again = r.to(0.5, simulation_test::oscillator);
        simulation_test::osc_m = 1.0;
        EXPECT_EQ(first, 3 * iflag);
        EXPECT_EQ(again, 3 * iflag);
        EXPECT_EQ(r.t, 0.0);
        EXPECT_EQ(r.y[0], 0.5);
        EXPECT_LT(calls.size(), 20u);
    }
}

TEST(De2, IntegrationAllocatesNothing) {
    // The oscillator over 200 output intervals through the plain de2, with a
    // model that records nothing.
    auto quiet = [](double&, double* y, double* yp) {
        yp[0] = y[1];
        yp[1] = 1.0 - (4.0 * y[0] + 0.5 * y[1]);
    };
    std::int32_t neq = 2, iflag = 1;
    double y[2] = {0.5, 0.0};
    double t = 0.0, relerr = 1e-8, abserr = 1e-8;
    const std::size_t before = allocations;
    for (int n = 0; n < 200 && (n == 0 || iflag == 2); ++n) {
        double tout = 0.5 + t;
        de2(quiet, neq, y, t, tout, relerr, abserr, iflag);
    }
    const std::size_t during = allocations - before;
    EXPECT_EQ(iflag, 2);
    EXPECT_EQ(t, 100.0);
    EXPECT_EQ(during, 0u);
}

}  // namespace
