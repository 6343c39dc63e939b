// Model routines shared by the integrator tests, and a record of the calls
// the integrator makes to them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace simulation_test {

// Every model call appends its t here. A model called absurdly often
// throws, so that a loop that never ends fails the test instead of hanging.
inline std::vector<double> calls;

inline void note_call(double t) {
    calls.push_back(t);
    if (calls.size() > 200000) throw std::runtime_error("model called without end");
}

// Damped forced oscillator of the simulation program: m 1, k 4, c 0.5, F 1.
// yp(2) is F/m less (k*y1 + c*y2)/m, in that order of evaluation.
inline double osc_m = 1.0;
inline void oscillator(double& t, double* y, double* yp) {
    note_call(t);
    const double kk = 4.0, cc = 0.5, ff = 1.0;
    yp[0] = y[1];
    const double a = (kk * y[0] + cc * y[1]) / osc_m;
    const double b = ff / osc_m;
    yp[1] = b - a;
}

// Its closed form for x0 0.5, v0 0: displacement and velocity at t.
inline void oscillator_exact(double t, double& x, double& v) {
    const double sigma = 0.25;                  // c / 2m
    const double wd = std::sqrt(4.0 - 0.0625);  // damped frequency
    const double a = 0.25;                      // x0 less the static deflection F/k
    const double b = sigma * a / wd;
    const double e = std::exp(-sigma * t);
    x = 0.25 + e * (a * std::cos(wd * t) + b * std::sin(wd * t));
    v = -e * (sigma * b + wd * a) * std::sin(wd * t);
}

// y' = 0 (one equation; the step routine leaves the other entries of yp,
// all 0 in these tests, alone).
inline void at_rest(double& t, double*, double* yp) {
    note_call(t);
    yp[0] = 0.0;
}

// y' = 1: a jump from a start-up slope taken as 0.
inline void unit_slope(double& t, double*, double* yp) {
    note_call(t);
    yp[0] = 1.0;
}

// y' = 0 at t = 0 and 1 afterwards.
inline void slope_after_zero(double& t, double*, double* yp) {
    note_call(t);
    yp[0] = t > 0 ? 1.0 : 0.0;
}

inline void nan_slope(double& t, double*, double* yp) {
    note_call(t);
    yp[0] = std::numeric_limits<double>::quiet_NaN();
    yp[1] = std::numeric_limits<double>::quiet_NaN();
}

inline void infinite_slope(double& t, double*, double* yp) {
    note_call(t);
    yp[0] = std::numeric_limits<double>::infinity();
    yp[1] = std::numeric_limits<double>::infinity();
}

// y' = -y, for as many equations as the test needs (up to 300).
inline std::int32_t decay_n = 1;
inline void decay(double& t, double* y, double* yp) {
    note_call(t);
    for (std::int32_t l = 0; l < decay_n; ++l) yp[l] = -y[l];
}

// Two-body problem: y = (q1, q2, p1, p2), unit gravitational parameter.
inline void two_body(double& t, double* y, double* yp) {
    note_call(t);
    const double r2 = y[0] * y[0] + y[1] * y[1];
    const double r3 = r2 * std::sqrt(r2);
    yp[0] = y[2];
    yp[1] = y[3];
    yp[2] = -y[0] / r3;
    yp[3] = -y[1] / r3;
}

// A stiff scalar problem with the solution cos t.
inline void stiff_cosine(double& t, double* y, double* yp) {
    note_call(t);
    yp[0] = -1.0e4 * (y[0] - std::cos(t)) - std::sin(t);
}

}  // namespace simulation_test
