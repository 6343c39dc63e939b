// The spring-mass-damper model and the block through which the main routine
// hands it its parameters.
#pragma once

namespace simulation {

struct parameters_block {
    double kk = 0.0;  // spring stiffness
    double cc = 0.0;  // damping coefficient
    double mm = 0.0;  // mass
    double ff = 0.0;  // applied force, constant in time
};
extern parameters_block parameters;

// y(1) displacement, y(2) velocity: yp(1) = y(2),
// yp(2) = ff/mm - (kk*y(1) + cc*y(2))/mm. t is not used.
void f(double& t, double* y, double* yp);

}  // namespace simulation
