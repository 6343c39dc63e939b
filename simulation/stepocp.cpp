#include "stepocp.hpp"

#include <cmath>

namespace simulation {
namespace {

// Bounds on the relative quantities the step can resolve. Fixed values, not
// derived from the unit roundoff; fouru is deliberately not 2 * twou.
constexpr double fouru = 5.68e-14;
constexpr double twou = 2.8e-14;

// two(i) = 2^i, i = 1..13.
constexpr double two[14] = {0,     2.0,   4.0,   8.0,    16.0,   32.0,   64.0,
                            128.0, 256.0, 512.0, 1024.0, 2048.0, 4096.0, 8192.0};

// Error-constant table, i = 1..13, as the decimal values (0.0833, not 1/12).
constexpr double gstr[14] = {0,      0.5,     0.0833,  0.0417,  0.0264,  0.0188,  0.0143,
                             0.0114, 0.00936, 0.00789, 0.00679, 0.00592, 0.00524, 0.00468};

// m with the sign of h: -m when h < 0, +m otherwise (zero, -0 and NaN give +m).
double with_sign_of(double m, double h) { return h < 0 ? -m : m; }

// The order the error estimates propose for the next step: k, or k - 1 when
// the lower-order estimates are no larger (equality lowers, a NaN does not).
std::int32_t proposed_order(std::int32_t k, double erkm2, double erkm1, double erk) {
    const std::int32_t km1 = k - 1;
    if (k >= 3) {
        const double m = erkm1 > erkm2 ? erkm1 : erkm2;
        if (m <= erk) return km1;
    } else if (k == 2) {
        if (erkm1 <= 0.5 * erk) return km1;
    }
    return k;
}

// After a rejected attempt: counts it in ifail, cuts h (by half, or by
// sqrt(p5eps / erk) from the fourth rejection on when that is smaller) and
// sets k to the order of the retry (knew, or 1 from the third rejection on).
void cut_step(std::int32_t& ifail, double p5eps, double erk, std::int32_t knew, double& h, std::int32_t& k) {
    ifail = ifail + 1;
    double temp2 = 0.5;
    if (ifail > 3 && p5eps < 0.25 * erk) temp2 = std::sqrt(p5eps / erk);
    if (ifail >= 3) knew = 1;
    h = temp2 * h;
    k = knew;
}

// Order change after an accepted step that formed the estimate erkp1 at
// order k + 1: -1 lower, 0 keep, +1 raise.
std::int32_t order_change(std::int32_t k, double erkm1, double erk, double erkp1) {
    if (k == 1) return erkp1 >= 0.5 * erk ? 0 : 1;
    const double smaller = erkp1 > erk ? erk : erkp1;
    if (erkm1 <= smaller) return -1;
    if (erkp1 >= erk || k == 12) return 0;
    return 1;
}

// Step size for the next step, k being the order just chosen and x the end
// of the accepted step.
double next_step(bool phase1, double p5eps, double erk, std::int32_t k, double h, double absh, double x) {
    double hnew = h + h;
    if (phase1) return hnew;
    if (p5eps >= erk * two[k + 1]) return hnew;
    hnew = h;
    if (p5eps >= erk) return hnew;
    // Shrink by the ratio the order-k error allows, kept within 0.5 to 0.9,
    // and never below the smallest step the arithmetic resolves at x.
    const double temp2 = k + 1;
    const double q = p5eps / erk;
    const double e = 1.0 / temp2;
    const double r = std::pow(q, e);
    const double capped = r > 0.9 ? 0.9 : r;
    const double factor = 0.5 > capped ? 0.5 : capped;
    hnew = absh * factor;
    const double hmin = fouru * std::fabs(x);
    if (!(hnew > hmin)) hnew = hmin;
    return with_sign_of(std::fabs(hnew), h);
}

// One call of the step routine: its arguments, its saved state, and the
// working values that pass from one phase of the step to the next.
struct step_call {
    step_state& s;
    double& x;
    const vec1<double> y;
    const model f;
    const std::int32_t neqn;
    double& h;
    double& eps;
    const vec1<const double> wt;
    bool& start;
    double& hold;
    std::int32_t& k;
    std::int32_t& kold;
    bool& crash;
    const phi_table<double> phi;
    const vec1<double> p;
    const vec1<double> yp;
    const vec1<double> psi;

    double p5eps = 0;  // half the tolerance
    double round = 0;  // rounding level of the solution against the weights
    std::int32_t ifail = 0;  // rejected attempts in this call
    std::int32_t kp1 = 0, kp2 = 0, km1 = 0, km2 = 0, nsp1 = 0;
    double xold = 0;  // x at the start of the attempt
    double absh = 0;
    double erkm2 = 0, erkm1 = 0, erk = 0;  // error estimates at orders k-2, k-1, k
    double err = 0;  // local error of the attempt
    std::int32_t knew = 0;  // order the estimates propose
};

// Entry safeguards: a step or a tolerance too small for the arithmetic ends
// the call at once, with crash set and an acceptable replacement.
bool safeguards_pass(step_call& c) {
    c.crash = true;
    if (!(std::fabs(c.h) >= fouru * std::fabs(c.x))) {
        c.h = with_sign_of(fouru * std::fabs(c.x), c.h);
        return false;
    }
    c.p5eps = 0.5 * c.eps;
    double round = 0.0;
    for (std::int32_t l = 1; l <= c.neqn; ++l) {
        const double q = c.y(l) / c.wt(l);
        round = round + q * q;
    }
    c.round = twou * std::sqrt(round);
    if (!(c.p5eps >= c.round)) {
        c.eps = 2.0 * c.round * (1.0 + fouru);
        return false;
    }
    c.crash = false;
    return true;
}

// First step of an integration: order 1, a step size the initial slope
// allows, and the history started from the initial derivative.
void start_up(step_call& c) {
    c.f(c.x, c.y.p, c.yp.p);
    double sum = 0.0;
    for (std::int32_t l = 1; l <= c.neqn; ++l) {
        c.phi(l, 1) = c.yp(l);
        c.phi(l, 2) = 0.0;
        const double q = c.yp(l) / c.wt(l);
        sum = sum + q * q;
    }
    sum = std::sqrt(sum);
    double absh = std::fabs(c.h);
    if (16.0 * sum * c.h * c.h > c.eps) absh = 0.25 * std::sqrt(c.eps / sum);
    const double hmin = fouru * std::fabs(c.x);
    c.h = with_sign_of(absh > hmin ? absh : hmin, c.h);
    c.hold = 0.0;
    c.k = 1;
    c.kold = 0;
    c.start = false;
    c.s.phase1 = true;
    c.s.nornd = true;
    // A tolerance near the rounding level needs the compensated sums.
    if (!(c.p5eps > 100.0 * c.round)) {
        c.s.nornd = false;
        for (std::int32_t l = 1; l <= c.neqn; ++l) c.phi(l, 15) = 0.0;
    }
}

// Spacings psi(ns..k) of this step and the factors alpha, beta, sig from
// index ns upward.
void spacings(step_state& s, double h, std::int32_t k, double* psi_store) {
    const vec1<double> psi{psi_store};
    double* const alpha = s.alpha;
    double* const beta = s.beta;
    double* const sig = s.sig;
    const std::int32_t ns = s.ns;
    const std::int32_t nsp1 = ns + 1;
    beta[ns] = 1.0;
    const double realns = ns;
    alpha[ns] = 1.0 / realns;
    double temp1 = h * realns;
    sig[nsp1] = 1.0;
    for (std::int32_t i = nsp1; i <= k; ++i) {
        const std::int32_t im1 = i - 1;
        const double temp2 = psi(im1);  // spacing left by the previous step
        psi(im1) = temp1;
        beta[i] = (beta[im1] * psi(im1)) / temp2;
        temp1 = temp2 + h;
        alpha[i] = h / temp1;
        const double reali = i;
        sig[i + 1] = (reali * alpha[i]) * sig[i];
    }
    psi(k) = temp1;
}

// The coefficients of a step of order k and size h: updates ns, alpha, beta,
// sig, v, g and psi(1..k); returns nsp1 = ns + 1.
std::int32_t step_coefficients(step_state& s, double h, double hold, std::int32_t k, std::int32_t kold,
                               double* psi_store) {
    const double* const alpha = s.alpha;
    double* const v = s.v;
    double* const g = s.g;
    double w[13];  // working copy of v; each entry read is written first

    const std::int32_t kp1 = k + 1;
    const std::int32_t kp2 = k + 2;

    // A changed step size starts the count of equal steps again.
    if (h != hold) s.ns = 0;
    if (s.ns <= kold) s.ns = s.ns + 1;
    const std::int32_t ns = s.ns;
    const std::int32_t nsp1 = ns + 1;

    // After enough equal steps at this order, nothing changes.
    if (k < ns) return nsp1;

    spacings(s, h, k, psi_store);

    if (ns <= 1) {
        // New step size: start the triangle afresh.
        for (std::int32_t iq = 1; iq <= k; ++iq) {
            const double temp3 = iq * (iq + 1);
            v[iq] = 1.0 / temp3;
            w[iq] = v[iq];
        }
    } else {
        // Order raised since the last step: fill in the new diagonal of v.
        if (k > kold) {
            const double temp4 = k * kp1;
            v[k] = 1.0 / temp4;
            const std::int32_t nsm2 = ns - 2;
            for (std::int32_t j = 1; j <= nsm2; ++j) {
                const std::int32_t i = k - j;
                v[i] = v[i] - alpha[j + 1] * v[i + 1];
            }
        }
        // Equal step: advance v by one sweep rather than rebuilding it.
        const std::int32_t limit1 = kp1 - ns;
        const double temp5 = alpha[ns];
        for (std::int32_t iq = 1; iq <= limit1; ++iq) {
            v[iq] = v[iq] - temp5 * v[iq + 1];
            w[iq] = v[iq];
        }
        g[nsp1] = w[1];
    }

    // The remaining integration coefficients g(ns+2..k+1).
    const std::int32_t nsp2 = ns + 2;
    for (std::int32_t i = nsp2; i <= kp1; ++i) {
        const std::int32_t limit2 = kp2 - i;
        const double temp6 = alpha[i - 1];
        for (std::int32_t iq = 1; iq <= limit2; ++iq) w[iq] = w[iq] - temp6 * w[iq + 1];
        g[i] = w[1];
    }
    return nsp1;
}

// Coefficients of the attempt. A retry after a rejected attempt comes back
// here with the reduced h and k.
void coefficients(step_call& c) {
    c.kp1 = c.k + 1;
    c.kp2 = c.k + 2;
    c.km1 = c.k - 1;
    c.km2 = c.k - 2;
    c.nsp1 = step_coefficients(c.s, c.h, c.hold, c.k, c.kold, c.psi.p);
}

// The predicted solution p at x + h from the modified differences.
void predict(step_call& c) {
    const phi_table<double> phi = c.phi;
    const vec1<double> p = c.p;
    const vec1<const double> y{c.y.p};
    const std::int32_t neqn = c.neqn, k = c.k, kp1 = c.kp1, kp2 = c.kp2, nsp1 = c.nsp1;
    const double h = c.h;
    const double* const beta = c.s.beta;
    const double* const g = c.s.g;
    // Modified differences: columns beyond ns take the factors beta.
    if (k >= nsp1) {
        for (std::int32_t i = nsp1; i <= k; ++i) {
            const double temp1 = beta[i];
            for (std::int32_t l = 1; l <= neqn; ++l) phi(l, i) = temp1 * phi(l, i);
        }
    }
    for (std::int32_t l = 1; l <= neqn; ++l) {
        phi(l, kp2) = phi(l, kp1);
        phi(l, kp1) = 0.0;
        p(l) = 0.0;
    }
    // Predictor sums, from the highest difference down; column i ends up
    // holding the sum of differences i to k.
    for (std::int32_t j = 1; j <= k; ++j) {
        const std::int32_t i = kp1 - j;
        const std::int32_t ip1 = i + 1;
        const double temp2 = g[i];
        for (std::int32_t l = 1; l <= neqn; ++l) {
            p(l) = p(l) + temp2 * phi(l, i);
            phi(l, i) = phi(l, i) + phi(l, ip1);
        }
    }
    if (c.s.nornd) {
        for (std::int32_t l = 1; l <= neqn; ++l) p(l) = y(l) + h * p(l);
    } else {
        // Keep what the addition loses in column 16 for the corrector. The
        // expression must stay as written: it is not zero in floating point.
        for (std::int32_t l = 1; l <= neqn; ++l) {
            const double tau = h * p(l) - phi(l, 15);
            p(l) = y(l) + tau;
            phi(l, 16) = (p(l) - y(l)) - tau;
        }
    }
}

// Advances x, evaluates the model at the prediction and estimates the
// error at orders k-2, k-1 and k, and the order for the next step.
void estimate_errors(step_call& c) {
    const phi_table<double> phi = c.phi;
    const vec1<const double> yp{c.yp.p};
    const vec1<const double> wt = c.wt;
    const std::int32_t neqn = c.neqn, k = c.k, km1 = c.km1, km2 = c.km2;
    const double* const sig = c.s.sig;
    c.xold = c.x;
    c.x = c.x + c.h;
    const double absh = std::fabs(c.h);
    c.absh = absh;
    c.f(c.x, c.p.p, c.yp.p);

    double erkm2 = 0.0, erkm1 = 0.0, erk = 0.0;
    for (std::int32_t l = 1; l <= neqn; ++l) {
        const double temp3 = 1.0 / wt(l);
        const double temp4 = yp(l) - phi(l, 1);
        if (km2 > 0) {
            const double q = (phi(l, km1) + temp4) * temp3;
            erkm2 = erkm2 + q * q;
        }
        if (km2 >= 0) {
            const double q = (phi(l, k) + temp4) * temp3;
            erkm1 = erkm1 + q * q;
        }
        const double q = temp4 * temp3;
        erk = erk + q * q;
    }
    if (km2 > 0) erkm2 = absh * sig[km1] * gstr[km2] * std::sqrt(erkm2);
    if (km2 >= 0) erkm1 = absh * sig[k] * gstr[km1] * std::sqrt(erkm1);
    const double temp5 = absh * std::sqrt(erk);
    c.err = temp5 * (c.s.g[k] - c.s.g[c.kp1]);
    c.erk = temp5 * sig[c.kp1] * gstr[k];
    c.erkm1 = erkm1;
    c.erkm2 = erkm2;
    c.knew = proposed_order(k, erkm2, erkm1, c.erk);
}

// After a rejected attempt: undoes it (x, the differences, the spacings)
// and cuts the step. True when the cut step can be tried; otherwise the
// call ends here with crash set.
bool retry_after_rejection(step_call& c) {
    const phi_table<double> phi = c.phi;
    const vec1<double> psi = c.psi;
    const std::int32_t neqn = c.neqn, k = c.k;
    const double h = c.h;
    c.s.phase1 = false;
    c.x = c.xold;
    for (std::int32_t i = 1; i <= k; ++i) {
        const double temp1 = 1.0 / c.s.beta[i];
        const std::int32_t ip1 = i + 1;
        for (std::int32_t l = 1; l <= neqn; ++l) phi(l, i) = temp1 * (phi(l, i) - phi(l, ip1));
    }
    if (k >= 2) {
        for (std::int32_t i = 2; i <= k; ++i) psi(i - 1) = psi(i) - h;
    }
    cut_step(c.ifail, c.p5eps, c.erk, c.knew, c.h, c.k);

    // Retry while the cut step is still resolvable at x. Two sequences
    // would pass that test for ever: at x = 0 the bound is 0, so a step cut
    // to 0, or an error that is NaN (a model giving NaN or infinite
    // derivatives), ends the call here; and halving an infinite step
    // leaves it infinite, so that ends the call too.
    const double hmin = fouru * std::fabs(c.x);
    const bool hopeless = std::isinf(c.h) || (hmin == 0.0 && (c.h == 0.0 || c.err != c.err));
    if (std::fabs(c.h) >= hmin && !hopeless) return true;

    c.crash = true;
    c.h = with_sign_of(hmin, c.h);
    c.eps = c.eps + c.eps;
    return false;
}

// Accepted: corrects the prediction, evaluates the model there and brings
// the differences up to date for the new point.
void correct(step_call& c) {
    const phi_table<double> phi = c.phi;
    const vec1<double> y = c.y;
    const vec1<const double> p{c.p.p};
    const vec1<const double> yp{c.yp.p};
    const std::int32_t neqn = c.neqn, k = c.k, kp1 = c.kp1, kp2 = c.kp2;
    c.kold = k;
    c.hold = c.h;
    const double temp1 = c.h * c.s.g[kp1];
    if (c.s.nornd) {
        for (std::int32_t l = 1; l <= neqn; ++l) y(l) = p(l) + temp1 * (yp(l) - phi(l, 1));
    } else {
        for (std::int32_t l = 1; l <= neqn; ++l) {
            const double rho = temp1 * (yp(l) - phi(l, 1)) - phi(l, 16);
            y(l) = p(l) + rho;
            phi(l, 15) = (y(l) - p(l)) - rho;
        }
    }
    c.f(c.x, c.y.p, c.yp.p);

    for (std::int32_t l = 1; l <= neqn; ++l) {
        phi(l, kp1) = yp(l) - phi(l, 1);
        phi(l, kp2) = phi(l, kp1) - phi(l, kp2);
    }
    for (std::int32_t i = 1; i <= k; ++i) {
        for (std::int32_t l = 1; l <= neqn; ++l) phi(l, i) = phi(l, i) + phi(l, kp1);
    }
}

// The order and the step size of the next step.
void choose_next(step_call& c) {
    step_state& s = c.s;
    const std::int32_t k = c.k;
    double erkp1 = 0.0;
    if (c.knew == c.km1 || k == 12) s.phase1 = false;
    std::int32_t change = 0;
    if (s.phase1) {
        change = 1;
    } else if (c.knew == c.km1) {
        change = -1;
    } else if (c.kp1 > s.ns) {
        change = 0;  // too few equal steps for an estimate at order k+1
    } else {
        double sum = 0.0;
        for (std::int32_t l = 1; l <= c.neqn; ++l) {
            const double q = c.phi(l, c.kp2) / c.wt(l);
            sum = sum + q * q;
        }
        erkp1 = c.absh * gstr[c.kp1] * std::sqrt(sum);
        change = order_change(k, c.erkm1, c.erk, erkp1);
    }
    if (change > 0) {
        c.k = c.kp1;
        c.erk = erkp1;
    } else if (change < 0) {
        c.k = c.km1;
        c.erk = c.erkm1;
    }
    c.h = next_step(s.phase1, c.p5eps, c.erk, c.k, c.h, c.absh, c.x);
}

}  // namespace

void stepocp(step_state& s, double& x, double* y, model f, const std::int32_t& neqn, double& h, double& eps,
             const double* wt, bool& start, double& hold, std::int32_t& k, std::int32_t& kold, bool& crash,
             double* phi, double* p, double* yp, double* psi) {
    step_call c{s,    x,     {y},     f,  neqn,         h,   eps,  {wt}, start,
                hold, k,     kold,    crash, {phi, neqn}, {p}, {yp}, {psi}};
    if (!safeguards_pass(c)) return;
    if (c.start) start_up(c);

    // Attempts: coefficients, prediction, evaluation, error test; a rejected
    // attempt is undone and retried with a smaller step.
    c.ifail = 0;
    for (;;) {
        coefficients(c);
        predict(c);
        estimate_errors(c);
        if (c.err <= c.eps) break;  // rejected when err exceeds eps or is NaN
        if (!retry_after_rejection(c)) return;
    }
    correct(c);
    choose_next(c);
}

}  // namespace simulation
