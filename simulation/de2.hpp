// de2: integrates y' = f(t, y), 1 to 300 equations, from t to tout with the
// variable-order Adams method of stepocp, and returns the solution at tout.
#pragma once

#include <cstdint>

#include "integrator_state.hpp"

namespace simulation {

// iflag on entry: 1 to start an integration, the returned status (2 to 5)
// to continue it; negative: the same, but never step past tout.
// iflag on return: 2 tout reached (t = tout); 3 tolerances too small or
// step at its lower limit (relerr and abserr hold the tolerances to go on
// with); 4 500 steps taken without reaching tout; 5 the same on a stiff
// problem; 6 invalid arguments, nothing changed. 3, 4 and 5 carry the sign
// of the iflag given; for them t and y are the last point reached.
void de2(model f, std::int32_t& neqn, double* y, double& t, double& tout, double& relerr, double& abserr,
         std::int32_t& iflag);

// The same on an explicit saved state (one per integration in progress).
void de2(driver_state& s, model f, std::int32_t& neqn, double* y, double& t, double& tout, double& relerr,
         double& abserr, std::int32_t& iflag);

// True when a call of de2 from either state does exactly the same: every
// saved value that a call reads before it writes it is the same, bit for bit
// (a NaN equals itself), in a and b. What each call sets before reading it
// (the weights, eps, the step counts, crash, the prediction, the derivative
// at tout) is left out.
bool same_continuation(const driver_state& a, const driver_state& b);

}  // namespace simulation
