#include "intrp2.hpp"

#include "integrator_state.hpp"

namespace simulation {

void intrp2(const double& x, const double* y_store, const double& xout, double* yout_store,
            double* ypout_store, const std::int32_t& neqn, const std::int32_t& kold, const double* phi_store,
            const double* psi_store) {
    const vec1<const double> y{y_store};
    const vec1<double> yout{yout_store};
    const vec1<double> ypout{ypout_store};
    const vec1<const double> psi{psi_store};
    const phi_table<const double> phi{phi_store, neqn};

    // Coefficients, 1-based: g(j) of difference j in the solution, rho(j) in
    // the derivative. Entries above ki are never read.
    double w[14];
    double g[14];
    double rho[14];
    g[1] = 1.0;
    rho[1] = 1.0;

    const double hi = xout - x;
    const std::int32_t ki = kold + 1;
    const std::int32_t kip1 = ki + 1;

    for (std::int32_t i = 1; i <= ki; ++i) {
        const double temp1 = i;
        w[i] = 1.0 / temp1;
    }
    double term = 0.0;
    for (std::int32_t j = 2; j <= ki; ++j) {
        const std::int32_t jm1 = j - 1;
        const double psijm1 = psi(jm1);
        const double gamma = (hi + term) / psijm1;
        const double eta = hi / psijm1;
        // In place, ascending: w(i + 1) still holds the previous pass's value.
        const std::int32_t limit1 = kip1 - j;
        for (std::int32_t i = 1; i <= limit1; ++i) w[i] = gamma * w[i] - eta * w[i + 1];
        g[j] = w[1];
        rho[j] = gamma * rho[jm1];
        term = psijm1;
    }

    for (std::int32_t l = 1; l <= neqn; ++l) {
        ypout(l) = 0.0;
        yout(l) = 0.0;
    }
    // Sums from the highest difference down to the first.
    for (std::int32_t j = 1; j <= ki; ++j) {
        const std::int32_t i = kip1 - j;
        const double temp2 = g[i];
        const double temp3 = rho[i];
        for (std::int32_t l = 1; l <= neqn; ++l) {
            yout(l) = yout(l) + temp2 * phi(l, i);
            ypout(l) = ypout(l) + temp3 * phi(l, i);
        }
    }
    for (std::int32_t l = 1; l <= neqn; ++l) yout(l) = y(l) + hi * yout(l);
}

}  // namespace simulation
