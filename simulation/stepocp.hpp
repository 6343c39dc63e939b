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
// psi holds 12 values. s is the routine's saved state, kept by the caller
// from one call to the next.
void stepocp(step_state& s, double& x, double* y, model f, const std::int32_t& neqn, double& h, double& eps,
             const double* wt, bool& start, double& hold, std::int32_t& k, std::int32_t& kold, bool& crash,
             double* phi, double* p, double* yp, double* psi);

}  // namespace simulation
