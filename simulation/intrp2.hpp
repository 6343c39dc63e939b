// intrp2: the solution and its derivative between mesh points, from the
// difference table that the last accepted step of stepocp left.
#pragma once

#include <cstdint>

namespace simulation {

// Evaluates at xout the interpolating polynomial of order kold (0 to 12)
// through the last steps: yout(1..neqn) the solution, ypout(1..neqn) its
// derivative. x and y are the point and solution the last step reached;
// phi is neqn x 16, column by column; psi holds 12 values. Checks nothing.
void intrp2(const double& x, const double* y, const double& xout, double* yout, double* ypout,
            const std::int32_t& neqn, const std::int32_t& kold, const double* phi, const double* psi);

}  // namespace simulation
