// check_pass: the simulation loop's decision after a pass that left the time
// below the end time: go on, or stop a run that cannot reach the end time or
// would outgrow the run's bounds.
#pragma once

#include <cstdint>
#include <string>

#include "integrator_state.hpp"

namespace simulation {

// The main routine's state array holds this many equations.
inline constexpr std::int32_t state_size = 100;

// How far a run may go. The program uses the defaults; both are far beyond
// any real table and keep a deck from writing for hours.
struct run_bounds {
    // Output intervals (k x stpsz) that may lie between the time a pass
    // reached and the end time.
    std::int64_t max_intervals = 100'000'000;
    // Passes that leave the time below the end time, whatever their status
    // (a stiff model can make 500 tiny steps a pass for days).
    std::int64_t max_passes = 200'000'000;
};

enum class stop_reason {
    none,                // the run goes on
    refused,             // the integrator refused its arguments (status 6)
    not_a_number,        // the time, the end time or a tolerance is a NaN
    end_infinite,        // the end time is infinite
    leads_away,          // the pass moved the time away from the end time
    too_many_intervals,  // the end time lies more than max_intervals ahead
    too_many_passes,     // this is pass max_passes
    changed_nothing,     // the next pass would repeat this one, and so on for ever
};

// What one pass left, and the time it started from.
struct pass_values {
    std::int32_t iflag;  // the status de2 returned
    double t_before;
    double t;  // the time reached, below tend
    double tend;
    double relerr;
    double abserr;
    std::int32_t k;
    double stpsz;
};

// The decisions that need only the pass's values, in the order they are
// made. `pass` counts the passes that left the time below the end time, this
// one included.
stop_reason bounds_reached(const pass_values& v, std::int64_t pass, const run_bounds& bounds);

// What a pass starts from: the variables that de2 reads and writes, and the
// integrator's saved state.
struct pass_start {
    double t;
    double y[state_size];
    double relerr;
    double abserr;
    std::int32_t iflag;
    driver_state integrator;
};

// The whole decision over a run: counts the passes and remembers where the
// last pass that left the time standing ended. Large (it holds a copy of the
// integrator's state): give it static or heap storage.
class check_pass {
public:
    explicit check_pass(run_bounds bounds = {}) : bounds_(bounds) {}

    // After a pass that left v.t below v.tend; y is the state array
    // (state_size entries), integrator the saved state the pass left.
    stop_reason operator()(const pass_values& v, const double* y, const driver_state& integrator);

    const run_bounds& bounds() const { return bounds_; }

private:
    run_bounds bounds_;
    std::int64_t passes_ = 0;
    // Where the last pass ended, kept only while the time stands still (so a
    // run that advances never copies it).
    bool standing_ = false;
    pass_start start_{};
};

// Why the program stops a run, as it says on standard error after its name.
std::string stop_message(stop_reason why, std::int32_t iflag, const run_bounds& bounds);

}  // namespace simulation
