#include "de2.hpp"

#include <cmath>

#include "intrp2.hpp"
#include "stepocp.hpp"

namespace simulation {
namespace {

// Smallest distance, relative to |x|, that the driver treats as worth a
// step; the step routine has its own, larger bound.
constexpr double fouru = 8.88e-16;
constexpr std::int32_t maxnum = 500;  // steps per call

// The argument checks, in their order; a NaN passes those it cannot be
// judged by. Sets eps, which the step routine starts from.
bool arguments_refused(driver_state& s, std::int32_t neqn, double t, double tout, double relerr, double abserr,
                       std::int32_t iflag) {
    if (neqn < 1 || neqn > max_equations) return true;
    if (t == tout) return true;
    if (relerr < 0.0 || abserr < 0.0) return true;
    s.eps = relerr > abserr ? relerr : abserr;
    if (s.eps <= 0.0) return true;
    if (iflag == 0) return true;
    if (iflag == 1 || iflag == -1) return false;
    // A continuation: the status of the last call and the t it returned.
    const bool status_ok = (iflag >= 2 && iflag <= 5) || (iflag <= -2 && iflag >= -5);
    return !(t == s.told) || !status_ok;
}

// Integrates from t towards tout until tout is reached (status 2), the step
// routine cannot go on (3) or the call has taken its steps (4, 5); returns
// the status, 3 to 5 with the sign isn. first: iflag was 1 or -1.
std::int32_t integrate(driver_state& s, model f, std::int32_t neqn, double* y_store, double t, double tout,
                       double& relerr, double& abserr, std::int32_t isn, bool first) {
    const vec1<double> y{y_store};
    const vec1<double> yy{s.yy};
    const vec1<double> yp{s.yp};
    const vec1<double> wt{s.wt};

    const double del = tout - t;
    const double absdel = std::fabs(del);
    double tend = t + 10.0 * del;
    if (isn < 0) tend = tout;
    s.nostep = 0;
    s.kle4 = 0;
    s.stiff = false;
    const double releps = relerr / s.eps;
    const double abseps = abserr / s.eps;

    // Start afresh from (t, y) when asked to, after a call that had to stop
    // at tout, and when the direction reverses (or is not yet known).
    if (first || s.isnold < 0 || !(s.delsgn * del > 0.0)) {
        s.start = true;
        s.x = t;
        for (std::int32_t l = 1; l <= neqn; ++l) yy(l) = y(l);
        s.delsgn = del < 0.0 ? -1.0 : 1.0;
        const double dist = std::fabs(tout - s.x);
        const double hmin = fouru * std::fabs(s.x);
        const double m = dist > hmin ? dist : hmin;
        s.h = tout - s.x < 0.0 ? -m : m;
    }

    for (;;) {
        // Stepped past tout (or onto it): interpolate back.
        if (!(std::fabs(s.x - t) < absdel)) {
            intrp2(s.x, s.yy, tout, y_store, s.ypout, neqn, s.kold, s.phi, s.psi);
            return 2;
        }
        // Not allowed past tout and too close to it to step: extrapolate.
        if (isn < 0 && std::fabs(tout - s.x) < fouru * std::fabs(s.x)) {
            s.h = tout - s.x;
            f(s.x, s.yy, s.yp);
            for (std::int32_t l = 1; l <= neqn; ++l) y(l) = yy(l) + s.h * yp(l);
            return 2;
        }
        if (s.nostep >= maxnum) return (s.stiff ? 5 : 4) * isn;

        const double habs = std::fabs(s.h);
        const double reach = std::fabs(tend - s.x);
        const double m = habs < reach ? habs : reach;
        s.h = s.h < 0.0 ? -m : m;
        for (std::int32_t l = 1; l <= neqn; ++l) wt(l) = releps * std::fabs(yy(l)) + abseps;

        stepocp(s.step, s.x, s.yy, f, neqn, s.h, s.eps, s.wt, s.start, s.hold, s.k, s.kold, s.crash, s.phi,
                s.p, s.yp, s.psi);

        if (s.crash) {
            relerr = s.eps * releps;
            abserr = s.eps * abseps;
            return 3 * isn;
        }

        // Count the steps, and the run of low-order ones that marks a stiff problem.
        s.nostep = s.nostep + 1;
        s.kle4 = s.kle4 + 1;
        if (s.kold > 4) s.kle4 = 0;
        if (s.kle4 >= 50) s.stiff = true;
    }
}

}  // namespace

driver_state& process_state() {
    static driver_state state{};
    return state;
}

void de2(driver_state& s, model f, std::int32_t& neqn, double* y, double& t, double& tout, double& relerr,
         double& abserr, std::int32_t& iflag) {
    if (arguments_refused(s, neqn, t, tout, relerr, abserr, iflag)) {
        iflag = 6;
    } else {
        const std::int32_t isn = iflag < 0 ? -1 : 1;
        const bool first = iflag == 1 || iflag == -1;
        iflag = integrate(s, f, neqn, y, t, tout, relerr, abserr, isn, first);
        if (iflag == 2) {
            t = tout;
            s.isnold = isn;
        } else {
            // Short of tout: the last point reached, from which a call with
            // this status goes on.
            for (std::int32_t l = 0; l < neqn; ++l) y[l] = s.yy[l];
            t = s.x;
            s.isnold = 1;
        }
        s.told = t;
    }
}

void de2(model f, std::int32_t& neqn, double* y, double& t, double& tout, double& relerr, double& abserr,
         std::int32_t& iflag) {
    de2(process_state(), f, neqn, y, t, tout, relerr, abserr, iflag);
}

bool same_continuation(const driver_state& a, const driver_state& b) {
    // yp is read before it is written where the model fills fewer entries
    // than there are equations.
    const bool driver = same_bits(a.x, b.x) && same_bits(a.yy, b.yy) && same_bits(a.h, b.h) &&
                        same_bits(a.delsgn, b.delsgn) && same_bits(a.told, b.told) && a.isnold == b.isnold &&
                        a.start == b.start && same_bits(a.hold, b.hold) && a.k == b.k && a.kold == b.kold &&
                        same_bits(a.phi, b.phi) && same_bits(a.psi, b.psi) && same_bits(a.yp, b.yp);
    const step_state& u = a.step;
    const step_state& w = b.step;
    return driver && u.ns == w.ns && u.phase1 == w.phase1 && u.nornd == w.nornd && same_bits(u.alpha, w.alpha) &&
           same_bits(u.beta, w.beta) && same_bits(u.sig, w.sig) && same_bits(u.v, w.v) && same_bits(u.g, w.g);
}

}  // namespace simulation
