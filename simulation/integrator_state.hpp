// Saved state of the integrator (driver de2, step routine stepocp) and the
// 1-based views the routines use to index their arrays.
//
// The program has one integration per process: de2(f, ...) without a state
// argument works on process_state(). Tests, and anyone who needs a second
// independent integration, pass a value-initialised driver_state of their
// own instead (`driver_state s{};`).
#pragma once

#include <cstdint>
#include <cstring>

namespace simulation {

// The model routine: given t and y(1..neqn), it writes yp(1..neqn).
// y[0] is y(1), yp[0] is yp(1).
using model = void (*)(double& t, double* y, double* yp);

// Capacity of the driver: equations, and columns of the difference table.
inline constexpr std::int32_t max_equations = 300;
inline constexpr std::int32_t phi_columns = 16;

// A vector indexed from 1: v(1) is p[0].
template <class T>
struct vec1 {
    T* p;
    T& operator()(std::int32_t i) const { return p[i - 1]; }
};

// The difference table, stored column by column with column length neqn:
// phi(l, i) is element (i - 1) * neqn + (l - 1) of the store.
template <class T>
struct phi_table {
    T* p;
    std::int32_t neqn;
    T& operator()(std::int32_t l, std::int32_t i) const { return p[(i - 1) * neqn + (l - 1)]; }
};

// What stepocp keeps from one call to the next. Arrays are indexed from 1;
// element 0 is never used.
struct step_state {
    std::int32_t ns = 0;      // steps taken with the current step size, this one included
    bool phase1 = false;      // starting phase: raise the order and double h after each step
    bool nornd = false;       // true: no rounding-error compensation (columns 15, 16 unused)
    double alpha[13]{};       // alpha(i) = h / psi(i), i = 1..12
    double beta[13]{};        // ratio of the products of spacings, this step to the last
    double sig[14]{0, 1};     // error-estimate scale factors, sig(1) = 1 fixed
    double v[13]{};           // coefficient triangle carried between steps of one size
    double g[14]{0, 1, 0.5};  // integration coefficients, g(1) = 1 and g(2) = 0.5 fixed
};

// What de2 keeps; the arrays are sized for max_equations. A value added here
// or to step_state that a call reads before writing it belongs in
// same_continuation (de2.hpp) too.
struct driver_state {
    double x = 0;                // point the integration has reached
    double yy[max_equations]{};  // solution at x
    double h = 0;                // signed step size for the next step
    double delsgn = 0;           // direction of the integration since its last start
    double told = 0;             // t returned by the last call
    std::int32_t isnold = 0;
    bool start = false;
    double hold = 0;  // the step routine's last step size, next and last order
    std::int32_t k = 0;
    std::int32_t kold = 0;
    bool crash = false;
    double phi[max_equations * phi_columns]{};
    double psi[12]{};
    double p[max_equations]{};
    double yp[max_equations]{};
    double wt[max_equations]{};     // error weights, set before every step
    double ypout[max_equations]{};  // derivative at tout, not returned
    double eps = 0;
    std::int32_t nostep = 0;  // steps taken by the last call
    std::int32_t kle4 = 0;
    bool stiff = false;
    step_state step{};  // the step routine's own saved state
};

// Equal object representations: for doubles the same bits, so a NaN
// equals itself and 0 differs from -0. For scalars and arrays of them.
template <class T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The one integration of the process, used by the plain de2.
driver_state& process_state();

}  // namespace simulation
