// stepocp: one step of the variable-order (1 to 12), variable-step Adams
// predictor-corrector method in modified divided differences (PECE).
#pragma once

#include <cstdint>

#include "integrator_state.hpp"

namespace simulation {

// Advances (x, y) by one accepted step, retrying a rejected attempt with a
// smaller step inside the call. crash is true on return when no step was
// taken because h or eps is too small for the arithmetic; h or eps then
// holds an acceptable replacement. phi is neqn x 16, column by column;
// psi holds 12 values.
void stepocp(double& x, double* y, model f, const std::int32_t& neqn, double& h, double& eps,
             const double* wt, bool& start, double& hold, std::int32_t& k, std::int32_t& kold, bool& crash,
             double* phi, double* p, double* yp, double* psi);

// The same on an explicit saved state.
void stepocp(step_state& s, double& x, double* y, model f, const std::int32_t& neqn, double& h, double& eps,
             const double* wt, bool& start, double& hold, std::int32_t& k, std::int32_t& kold, bool& crash,
             double* phi, double* p, double* yp, double* psi);

// The pieces of a step, in the order the step runs them. stepocp calls
// them; they are declared here so that each can be checked on its own.
namespace step_parts {

// Coefficients of a step of order k and size h: updates ns, alpha, beta,
// sig, v, g of s and psi(1..k). Returns nsp1 = ns + 1. A retry after a
// rejected attempt comes back here with the reduced h and k.
std::int32_t coefficients(step_state& s, double h, double hold, std::int32_t k, std::int32_t kold,
                          double* psi);

// The order the error estimates propose for the next step: k, or k - 1 when
// the lower-order estimates are no larger (equality lowers, a NaN does not).
std::int32_t proposed_order(std::int32_t k, double erkm2, double erkm1, double erk);

// After a rejected attempt: counts it in ifail, cuts h (by half, or by
// sqrt(p5eps / erk) from the fourth rejection on when that is smaller) and
// sets k to the order of the retry (knew, or 1 from the third rejection on).
void cut_step(std::int32_t& ifail, double p5eps, double erk, std::int32_t knew, double& h, std::int32_t& k);

// Order change after an accepted step that formed the estimate erkp1 at
// order k + 1: -1 lower, 0 keep, +1 raise.
std::int32_t order_change(std::int32_t k, double erkm1, double erk, double erkp1);

// Step size for the next step, k being the order just chosen and x the end
// of the accepted step.
double next_step(bool phase1, double p5eps, double erk, std::int32_t k, double h, double absh, double x);

}  // namespace step_parts
}  // namespace simulation
