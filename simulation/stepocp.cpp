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

}  // namespace

namespace step_parts {

std::int32_t coefficients(step_state& s, double h, double hold, std::int32_t k, std::int32_t kold,
                          double* psi_store) {
    const vec1<double> psi{psi_store};
    double* const alpha = s.alpha;
    double* const beta = s.beta;
    double* const sig = s.sig;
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

    // Spacings and the factors alpha, beta, sig from index ns upward.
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

void cut_step(std::int32_t& ifail, double p5eps, double erk, std::int32_t knew, double& h, std::int32_t& k) {
    ifail = ifail + 1;
    double temp2 = 0.5;
    if (ifail > 3 && p5eps < 0.25 * erk) temp2 = std::sqrt(p5eps / erk);
    if (ifail >= 3) knew = 1;
    h = temp2 * h;
    k = knew;
}

std::int32_t order_change(std::int32_t k, double erkm1, double erk, double erkp1) {
    if (k == 1) return erkp1 >= 0.5 * erk ? 0 : 1;
    const double smaller = erkp1 > erk ? erk : erkp1;
    if (erkm1 <= smaller) return -1;
    if (erkp1 >= erk || k == 12) return 0;
    return 1;
}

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

}  // namespace step_parts

void stepocp(step_state& s, double& x, double* y_store, model f, const std::int32_t& neqn, double& h,
             double& eps, const double* wt_store, bool& start, double& hold, std::int32_t& k,
             std::int32_t& kold, bool& crash, double* phi_store, double* p_store, double* yp_store,
             double* psi_store) {
    const vec1<double> y{y_store};
    const vec1<const double> wt{wt_store};
    const vec1<double> p{p_store};
    const vec1<double> yp{yp_store};
    const vec1<double> psi{psi_store};
    const phi_table<double> phi{phi_store, neqn};
    const double* const sig = s.sig;
    const double* const g = s.g;
    const double* const beta = s.beta;

    // Entry safeguards: a step or a tolerance too small for the arithmetic
    // returns at once with crash set and an acceptable replacement.
    crash = true;
    if (!(std::fabs(h) >= fouru * std::fabs(x))) {
        h = with_sign_of(fouru * std::fabs(x), h);
        return;
    }
    const double p5eps = 0.5 * eps;

    double round = 0.0;
    for (std::int32_t l = 1; l <= neqn; ++l) {
        const double q = y(l) / wt(l);
        round = round + q * q;
    }
    round = twou * std::sqrt(round);
    if (!(p5eps >= round)) {
        eps = 2.0 * round * (1.0 + fouru);
        return;
    }
    crash = false;

    if (start) {
        // First step of an integration: order 1, a step size the initial slope
        // allows, and the history started from the initial derivative.
        f(x, y_store, yp_store);
        double sum = 0.0;
        for (std::int32_t l = 1; l <= neqn; ++l) {
            phi(l, 1) = yp(l);
            phi(l, 2) = 0.0;
            const double q = yp(l) / wt(l);
            sum = sum + q * q;
        }
        sum = std::sqrt(sum);
        double absh = std::fabs(h);
        if (16.0 * sum * h * h > eps) absh = 0.25 * std::sqrt(eps / sum);
        const double hmin = fouru * std::fabs(x);
        h = with_sign_of(absh > hmin ? absh : hmin, h);
        hold = 0.0;
        k = 1;
        kold = 0;
        start = false;
        s.phase1 = true;
        s.nornd = true;
        // A tolerance near the rounding level needs the compensated sums.
        if (!(p5eps > 100.0 * round)) {
            s.nornd = false;
            for (std::int32_t l = 1; l <= neqn; ++l) phi(l, 15) = 0.0;
        }
    }

    std::int32_t ifail = 0;
    std::int32_t kp1, kp2, km1, km2, knew;
    double absh, erkm1, erk;

    // Attempts: coefficients, prediction, evaluation, error test; a rejected
    // attempt is undone and retried with a smaller step.
    for (;;) {
        kp1 = k + 1;
        kp2 = k + 2;
        km1 = k - 1;
        km2 = k - 2;
        const std::int32_t nsp1 = step_parts::coefficients(s, h, hold, k, kold, psi_store);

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

        if (s.nornd) {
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

        const double xold = x;
        x = x + h;
        absh = std::fabs(h);
        f(x, p_store, yp_store);

        // Error estimates at orders k-2, k-1 and k.
        double erkm2 = 0.0;
        erkm1 = 0.0;
        erk = 0.0;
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
        const double err = temp5 * (g[k] - g[kp1]);
        erk = temp5 * sig[kp1] * gstr[k];
        knew = step_parts::proposed_order(k, erkm2, erkm1, erk);

        s.last = step_trace{ifail, knew, absh, err, erkm2, erkm1, erk, 0.0};

        // Accepted unless err exceeds eps or is NaN.
        if (err <= eps) break;

        // Rejected: undo the attempt (x, the differences, the spacings).
        s.phase1 = false;
        x = xold;
        for (std::int32_t i = 1; i <= k; ++i) {
            const double temp1 = 1.0 / beta[i];
            const std::int32_t ip1 = i + 1;
            for (std::int32_t l = 1; l <= neqn; ++l) phi(l, i) = temp1 * (phi(l, i) - phi(l, ip1));
        }
        if (k >= 2) {
            for (std::int32_t i = 2; i <= k; ++i) psi(i - 1) = psi(i) - h;
        }

        step_parts::cut_step(ifail, p5eps, erk, knew, h, k);
        s.last.ifail = ifail;

        // Retry while the cut step is still resolvable at x. Two sequences
        // would pass that test for ever: at x = 0 the bound is 0, so a step cut
        // to 0, or an error that is NaN (a model giving NaN or infinite
        // derivatives), ends the call here; and halving an infinite step
        // leaves it infinite, so that ends the call too.
        const double hmin = fouru * std::fabs(x);
        const bool hopeless = std::isinf(h) || (hmin == 0.0 && (h == 0.0 || err != err));
        if (std::fabs(h) >= hmin && !hopeless) continue;

        crash = true;
        h = with_sign_of(hmin, h);
        eps = eps + eps;
        return;
    }

    // Accepted: correct, evaluate, update the differences.
    kold = k;
    hold = h;
    const double temp1 = h * g[kp1];
    if (s.nornd) {
        for (std::int32_t l = 1; l <= neqn; ++l) y(l) = p(l) + temp1 * (yp(l) - phi(l, 1));
    } else {
        for (std::int32_t l = 1; l <= neqn; ++l) {
            const double rho = temp1 * (yp(l) - phi(l, 1)) - phi(l, 16);
            y(l) = p(l) + rho;
            phi(l, 15) = (y(l) - p(l)) - rho;
        }
    }
    f(x, y_store, yp_store);

    for (std::int32_t l = 1; l <= neqn; ++l) {
        phi(l, kp1) = yp(l) - phi(l, 1);
        phi(l, kp2) = phi(l, kp1) - phi(l, kp2);
    }
    for (std::int32_t i = 1; i <= k; ++i) {
        for (std::int32_t l = 1; l <= neqn; ++l) phi(l, i) = phi(l, i) + phi(l, kp1);
    }

    // Order of the next step.
    double erkp1 = 0.0;
    if (knew == km1 || k == 12) s.phase1 = false;
    std::int32_t change = 0;
    if (s.phase1) {
        change = 1;
    } else if (knew == km1) {
        change = -1;
    } else if (kp1 > s.ns) {
        change = 0;  // too few equal steps for an estimate at order k+1
    } else {
        double sum = 0.0;
        for (std::int32_t l = 1; l <= neqn; ++l) {
            const double q = phi(l, kp2) / wt(l);
            sum = sum + q * q;
        }
        erkp1 = absh * gstr[kp1] * std::sqrt(sum);
        change = step_parts::order_change(k, erkm1, erk, erkp1);
    }
    if (change > 0) {
        k = kp1;
        erk = erkp1;
    } else if (change < 0) {
        k = km1;
        erk = erkm1;
    }
    s.last.erkp1 = erkp1;

    h = step_parts::next_step(s.phase1, p5eps, erk, k, h, absh, x);
}

void stepocp(double& x, double* y, model f, const std::int32_t& neqn, double& h, double& eps,
             const double* wt, bool& start, double& hold, std::int32_t& k, std::int32_t& kold, bool& crash,
             double* phi, double* p, double* yp, double* psi) {
    stepocp(process_state().step, x, y, f, neqn, h, eps, wt, start, hold, k, kold, crash, phi, p, yp, psi);
}

}  // namespace simulation
