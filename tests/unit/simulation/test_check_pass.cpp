// The simulation loop's decision after a pass that leaves the time below the
// end time, at the edges of the run's bounds and of its repeat test.
#include "check_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace simulation;

namespace {

// NaN compares unequal to itself under ==, so it serves both as a value the bounds must catch and,
// further down, as one that a repeated pass can hold twice.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Turns a reason into text so that a failed comparison prints words. There is no default label,
// which lets a compiler that checks switches over enums point out a reason added without a case
// here.
std::string name(stop_reason r) {
    switch (r) {
        case stop_reason::none: return "none";
        case stop_reason::refused: return "refused";
        case stop_reason::not_a_number: return "not_a_number";
        case stop_reason::end_infinite: return "end_infinite";
        case stop_reason::leads_away: return "leads_away";
        case stop_reason::too_many_intervals: return "too_many_intervals";
        case stop_reason::too_many_passes: return "too_many_passes";
        case stop_reason::changed_nothing: return "changed_nothing";
    }
    // Reached only by a value that matches none of the cases above.
    return "?";
}

// A pass that went from 0 to 1 with an output interval of 1 and an end time
// exactly 10^8 intervals ahead of where it ended (10^8 + 1 ahead of where
// it began).
pass_values edge_pass() { return {2, 0.0, 1.0, 1.0e8 + 1.0, 1e-8, 1e-8, 1, 1.0}; }

// Each row starts from edge_pass, changes what it needs and calls bounds_reached directly. No
// check_pass object is involved, so nothing carries over from row to row and the pass number is
// simply handed in.
TEST(CheckPass, BoundsAtTheirEdges) {
    struct row {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; nan, inf and the
        // other values they use are constants at namespace scope or literals.
        void (*change)(pass_values&);
        std::int64_t pass;
        stop_reason want;
    };
    // Equal to the default pass bound, as the message test below shows. The rows with last - 1 and
    // last fix the edge: the run stops on reaching the bound, not on the pass after it.
    const std::int64_t last = 200'000'000;
    const std::vector<row> rows = {
        {"exactly 10^8 intervals left after the pass", [](pass_values&) {}, 1, stop_reason::none},
        {"just over 10^8 intervals left",
         [](pass_values& v) { v.tend = std::nextafter(v.tend, inf); }, 1, stop_reason::too_many_intervals},
        {"10^8 intervals of k x step, 4 x 10^8 steps",
         [](pass_values& v) {
             // Four steps of 0.25 still make an output interval of 1, so the distance of 10^8 is
             // 10^8 intervals although it takes 4 x 10^8 steps. A bound that counted steps would
             // stop this run.
             v.k = 4;
             v.stpsz = 0.25;
         },
         1, stop_reason::none},
        {"just over 10^8 intervals of k x step",
         [](pass_values& v) {
             v.k = 4;
             v.stpsz = 0.25;
             // The next double above 10^8 + 1 is 2^-26 higher, about 1.5e-8. Less the time of 1
             // that leaves 10^8 + 2^-26, which a double holds exactly, so the excess is not lost
             // in the subtraction.
             v.tend = std::nextafter(v.tend, inf);
         },
         1, stop_reason::too_many_intervals},
        {"a pass that ended short of its output point is judged from where it ended",
         [](pass_values& v) {
             v.iflag = 4;
             v.t = 0.25;
             // Exactly 10^8 intervals from t at 0.25, but 10^8 + 0.25 from t_before at 0. Measured
             // from where the pass began, this row would be over the bound.
             v.tend = 1.0e8 + 0.25;
         },
         1, stop_reason::none},
        {"an end 5 x 10^7 intervals ahead", [](pass_values& v) { v.tend = 5.0e7; }, 1, stop_reason::none},
        {"an interval pointing away while the time stands: left to the repeat test",
         [](pass_values& v) {
             v.iflag = 3;
             // The time stands at 0 while the end lies ahead and the interval is negative. Compare
             // the row below where the time really moved from 0 to -1: only that one gives
             // leads_away.
             v.t = v.t_before;
             v.stpsz = -1.0;
         },
         1, stop_reason::none},
        {"the last pass but one", [](pass_values&) {}, last - 1, stop_reason::none},
        {"pass 2 x 10^8", [](pass_values&) {}, last, stop_reason::too_many_passes},
        {"status 6", [](pass_values& v) { v.iflag = 6; }, 1, stop_reason::refused},
        {"status 6 comes first",
         [](pass_values& v) {
             // Status 6, a NaN time, an infinite end and the last pass would each stop the run for
             // a different reason. The row fixes which of them is reported.
             v.iflag = 6;
             v.t = nan;
             v.tend = inf;
         },
         last, stop_reason::refused},
        {"NaN time", [](pass_values& v) { v.t = nan; }, 1, stop_reason::not_a_number},
        {"NaN end time", [](pass_values& v) { v.tend = nan; }, 1, stop_reason::not_a_number},
        {"NaN relerr", [](pass_values& v) { v.relerr = nan; }, 1, stop_reason::not_a_number},
        {"NaN abserr", [](pass_values& v) { v.abserr = nan; }, 1, stop_reason::not_a_number},
        {"infinite end time", [](pass_values& v) { v.tend = inf; }, 1, stop_reason::end_infinite},
        {"-infinite end time", [](pass_values& v) { v.tend = -inf; }, 1, stop_reason::end_infinite},
        {"time moved away, end far off",
         [](pass_values& v) {
             v.t = -1.0;
             // With an interval of 1 this end is also far beyond 10^8 intervals, so the row needs
             // the direction to be judged before the count.
             v.tend = 1e300;
         },
         1, stop_reason::leads_away},
        {"too many intervals before too many passes", [](pass_values& v) { v.tend = 1e300; }, last,
         stop_reason::too_many_intervals},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, since the change works on it in place.
        pass_values v = edge_pass();
        c.change(v);
        EXPECT_EQ(name(bounds_reached(v, c.pass, run_bounds{})), name(c.want));
    }
}

TEST(CheckPass, PassBoundCountsEveryPassBelowTheEnd) {
    // Passes that advance and passes that stand all count.
    const auto check = std::make_unique<check_pass>(run_bounds{100'000'000, 3});
    const auto integrator = std::make_unique<driver_state>();
    // The first entry is 0.5 and the language sets the rest to zero.
    double y[state_size]{0.5};
    EXPECT_EQ(name((*check)({2, 0.0, 1.0, 10.0, 1e-8, 1e-8, 1, 1.0}, y, *integrator)), "none");
    // The time stands at 1 here, yet the pass counts. The tolerances differ from those of the pass
    // before.
    EXPECT_EQ(name((*check)({3, 1.0, 1.0, 10.0, 2e-8, 2e-8, 1, 1.0}, y, *integrator)), "none");
    // Third pass against a bound of 3. If only the passes that advance were counted, this would be
    // the second and the answer would be none.
    EXPECT_EQ(name((*check)({2, 1.0, 2.0, 10.0, 2e-8, 2e-8, 1, 1.0}, y, *integrator)), "too_many_passes");
}

TEST(CheckPass, MessagesNameTheBounds) {
    // Default bounds, so this test also fixes their values: 10^8 intervals and 2 x 10^8 passes.
    const run_bounds b;
    EXPECT_EQ(stop_message(stop_reason::too_many_intervals, 2, b),
              "the run would need more than 100000000 output intervals to reach the end time");
    // The status, 4 here, does not appear in this text; only the changed_nothing message shows it.
    EXPECT_EQ(stop_message(stop_reason::too_many_passes, 4, b),
              "the run did not reach the end time in 200000000 passes");
    EXPECT_EQ(stop_message(stop_reason::changed_nothing, -3, b),
              "the run cannot reach the end time: a pass changed nothing (status -3)");
}

// Two passes that leave the time where it was: the second repeats the first
// unless one thing it hands to the next pass differs.
struct repeat_row {
    const char* what;
    // Applied between the two calls, and free to alter any of the three things the check is given.
    void (*change)(pass_values&, double* y, driver_state&);
    stop_reason want;
    // Rows that leave it out get 0, which is what lets the y(2) row change it to -0.
    double velocity = 0.0;  // y(2) in both passes
};

// The comparison has to be by bits, not by ==. The rows that turn 0 into -0 would pass for repeats
// under ==, and the NaN row would never be seen as one.
TEST(CheckPass, ARepeatNeedsEveryPartTheSame) {
    const std::vector<repeat_row> rows = {
        {"nothing changed", [](pass_values&, double*, driver_state&) {}, stop_reason::changed_nothing},
        // 0 == -0, so the time stands, but a start from -0 is another start.
        {"t, 0 to -0",
         [](pass_values& v, double*, driver_state&) {
             v.t_before = 0.0;
             v.t = -0.0;
         },
         stop_reason::none},
        {"y(1)", [](pass_values&, double* y, driver_state&) { y[0] = std::nextafter(y[0], 1.0); },
         stop_reason::none},
        {"y(2)", [](pass_values&, double* y, driver_state&) { y[1] = -0.0; }, stop_reason::none},
        {"y(100)", [](pass_values&, double* y, driver_state&) { y[99] = 1e-300; }, stop_reason::none},
        {"relerr", [](pass_values& v, double*, driver_state&) { v.relerr = 2e-8; }, stop_reason::none},
        {"abserr", [](pass_values& v, double*, driver_state&) { v.abserr = 2e-3; }, stop_reason::none},
        {"iflag", [](pass_values& v, double*, driver_state&) { v.iflag = 4; }, stop_reason::none},
        {"the integrator's step", [](pass_values&, double*, driver_state& s) { s.h = 2 * s.h; },
         stop_reason::none},
        {"the step routine's starting phase",
         [](pass_values&, double*, driver_state& s) { s.step.phase1 = !s.step.phase1; }, stop_reason::none},
        // Every other saved value that the next call reads before writing
        // it: a pass from a state that differs in any one may go elsewhere.
        {"the integrator's x", [](pass_values&, double*, driver_state& s) { s.x = -0.0; }, stop_reason::none},
        {"its solution at x", [](pass_values&, double*, driver_state& s) { s.yy[1] = 1e-300; },
         stop_reason::none},
        {"its direction", [](pass_values&, double*, driver_state& s) { s.delsgn = 1.0; }, stop_reason::none},
        {"the t it returned", [](pass_values&, double*, driver_state& s) { s.told = 1e-300; },
         stop_reason::none},
        {"the sign of its last call", [](pass_values&, double*, driver_state& s) { s.isnold = 1; },
         stop_reason::none},
        {"its start flag", [](pass_values&, double*, driver_state& s) { s.start = !s.start; }, stop_reason::none},
        {"the last step size", [](pass_values&, double*, driver_state& s) { s.hold = 1e-3; }, stop_reason::none},
        {"the order", [](pass_values&, double*, driver_state& s) { s.k = 2; }, stop_reason::none},
        {"the last order", [](pass_values&, double*, driver_state& s) { s.kold = 1; }, stop_reason::none},
        {"a difference", [](pass_values&, double*, driver_state& s) { s.phi[2 * 16 - 1] = 1e-300; },
         stop_reason::none},
        {"a spacing", [](pass_values&, double*, driver_state& s) { s.psi[11] = 1e-300; }, stop_reason::none},
        {"a derivative", [](pass_values&, double*, driver_state& s) { s.yp[299] = 1e-300; }, stop_reason::none},
        {"the count of equal steps", [](pass_values&, double*, driver_state& s) { s.step.ns = 1; },
         stop_reason::none},
        {"the rounding control", [](pass_values&, double*, driver_state& s) { s.step.nornd = !s.step.nornd; },
         stop_reason::none},
        {"an alpha", [](pass_values&, double*, driver_state& s) { s.step.alpha[12] = 1e-300; },
         stop_reason::none},
        {"a beta", [](pass_values&, double*, driver_state& s) { s.step.beta[12] = 1e-300; }, stop_reason::none},
        {"a sig", [](pass_values&, double*, driver_state& s) { s.step.sig[13] = 1e-300; }, stop_reason::none},
        {"a v", [](pass_values&, double*, driver_state& s) { s.step.v[12] = 1e-300; }, stop_reason::none},
        {"a g", [](pass_values&, double*, driver_state& s) { s.step.g[13] = 1e-300; }, stop_reason::none},
        // A NaN equals itself bit for bit: the pass repeats.
        {"a NaN velocity both times", [](pass_values&, double*, driver_state&) {}, stop_reason::changed_nothing,
         nan},
    };
    for (const repeat_row& c : rows) {
        SCOPED_TRACE(c.what);
        // New for each row, because the check remembers the last pass and would otherwise compare
        // this row's first pass with the row before.
        const auto check = std::make_unique<check_pass>();
        const auto integrator = std::make_unique<driver_state>();
        integrator->x = 0.0;
        // Must not be zero: the step row doubles it, and twice zero would be no change. Likewise
        // the order starts at 1 so that the row setting 2 differs.
        integrator->h = 5.68e-4;
        integrator->k = 1;
        double y[state_size]{0.5, c.velocity};
        // The time stands at 0, and the end is 1000 intervals of 1e-3 away, so the bounds stay out
        // of the way and only the repeat test decides.
        pass_values v{3, 0.0, 0.0, 1.0, 0.0, 1e-3, 1, 1e-3};
        // The first standing pass has nothing to be compared with. If even this stops, the second
        // answer means nothing, hence ASSERT, which ends the whole test.
        ASSERT_EQ(name((*check)(v, y, *integrator)), "none");
        c.change(v, y, *integrator);
        EXPECT_EQ(name((*check)(v, y, *integrator)), name(c.want));
    }
}

TEST(CheckPass, RepeatTestComparesWithTheLastStandingPass) {
    // abserr doubling on every pass at one time: no two passes alike.
    const auto check = std::make_unique<check_pass>();
    const auto integrator = std::make_unique<driver_state>();
    double y[state_size]{0.5};
    // Again a standing pass with its end 1000 intervals ahead, so no bound is near.
    pass_values v{3, 1e10, 1e10, 1e10 + 1, 0.0, 1e-3, 1, 1e-3};
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(name((*check)(v, y, *integrator)), "none") << "pass " << n + 1;
        // Doubled after the check, so the ten passes see 1e-3, 2e-3 and so on up to 0.512, and the
        // loop leaves 1.024 for the two calls below.
        v.abserr = 2 * v.abserr;
    }
    // Then two alike: the second stops the run.
    EXPECT_EQ(name((*check)(v, y, *integrator)), "none");
    // Both calls after the loop see 1.024. A check that kept the first standing pass instead of
    // the latest would still hold 1e-3 and find no repeat.
    EXPECT_EQ(name((*check)(v, y, *integrator)), "changed_nothing");
}

}  // namespace
