/*
 * Expresses the second-order motion as two first-order equations.
 */
#include "f.hpp"

namespace simulation {

parameters_block parameters;

void f(double&, double* y, double* yp) {
    yp[0] = y[1];
    // A zero mm yields infinity or NaN here.
    yp[1] = parameters.ff / parameters.mm - (parameters.kk * y[0] + parameters.cc * y[1]) / parameters.mm;
}

}  // namespace simulation
