// The simulation program: integrates the forced spring-mass-damper from the
// start time to the end time and tabulates time, displacement and velocity
// at every output interval, with the integrator's status on the console.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "de2.hpp"
#include "f.hpp"
#include "record.hpp"

namespace simulation {
namespace {

// A run the loop cannot finish ends with this status; no input/output
// failure uses it.
constexpr int status_stopped = 3;
// The state array holds this many equations.
constexpr std::int32_t state_size = 100;
// A run may need at most this many output intervals: far more than any real
// table, and it keeps a deck from writing for hours.
constexpr double max_intervals = 1.0e8;
// Nor may a run take more passes than this, counting those that end short
// of their output point (a stiff model can make 500 tiny steps a pass for
// days): a bound on the table's length, above any table the first bound
// lets through.
constexpr std::int64_t max_passes = 200'000'000;
std::int64_t passes = 0;

double y[state_size];
double t = 0.0;
double stpsz = 0.0;
std::int32_t k = 0;
double tend = 0.0;
double relerr = 0.0;
double abserr = 0.0;
std::int32_t neq = 0;

void write_table_line() { rec::write_fixed(2, "3E15.6", {t, y[0], y[1]}); }
void write_status_line(std::int32_t iflag) { rec::write_free(rec::console, {"iflag,tout", iflag, t}); }

[[noreturn]] void stop(std::int32_t iflag, const std::string& message) {
    write_status_line(iflag);
    rec::fail_run(status_stopped, "simulation: " + message);
}
[[noreturn]] void cannot_reach(std::int32_t iflag, const std::string& why) {
    stop(iflag, "the run cannot reach the end time: " + why);
}

// What the next pass starts from: the variables that de2 reads and writes,
// and the integrator's saved state. Kept only while the time stands still,
// so a run that advances never copies it.
struct pass_start {
    double t;
    double y[state_size];
    double relerr;
    double abserr;
    std::int32_t iflag;
    driver_state integrator;
};
pass_start standing;
bool time_standing = false;

bool pass_changed_nothing(std::int32_t iflag) {
    return same_bits(standing.t, t) && same_bits(standing.y, y) && same_bits(standing.relerr, relerr) &&
           same_bits(standing.abserr, abserr) && standing.iflag == iflag &&
           same_continuation(standing.integrator, process_state());
}

// After a pass that left the time below the end time: stops a run that
// cannot reach it, or that would need too many intervals. Anything else goes
// on: a pass that raised the tolerances or moved the step may be followed by
// one that advances.
void check_pass(std::int32_t iflag, double t_before) {
    if (iflag == 6) cannot_reach(iflag, "the integrator refused its arguments (status 6)");
    if (std::isnan(t) || std::isnan(tend) || std::isnan(relerr) || std::isnan(abserr))
        cannot_reach(iflag, "the time, the end time or a tolerance is not a number");
    if (std::isinf(tend)) cannot_reach(iflag, "the end time is infinite");
    if (t < t_before) cannot_reach(iflag, "the output interval leads away from the end time");
    const double interval = static_cast<double>(k) * stpsz;
    if ((tend - t) / interval > max_intervals)
        stop(iflag, "the run would need more than 100000000 output intervals to reach the end time");
    if (++passes >= max_passes) stop(iflag, "the run did not reach the end time in 200000000 passes");
    if (t != t_before) {
        time_standing = false;
        return;
    }
    // The next pass would repeat this one, and so would every later pass.
    if (time_standing && pass_changed_nothing(iflag))
        cannot_reach(iflag, "a pass changed nothing (status " + std::to_string(iflag) + ")");
    standing.t = t;
    std::memcpy(standing.y, y, sizeof y);
    standing.relerr = relerr;
    standing.abserr = abserr;
    standing.iflag = iflag;
    standing.integrator = process_state();
    time_standing = true;
}

}  // namespace

void main() {
    rec::program_fp_mode();

    rec::open_unit(1, "inputs", rec::status::unknown);
    rec::open_unit(2, "outputs", rec::status::unknown);

    double tout = 0.0;
    float v0 = 0.0f;
    rec::read_free(1, {t, k, stpsz, tout, tend, relerr, abserr});
    rec::read_free(1, {});
    rec::read_fixed(1, "TR5, I10", neq);
    rec::read_fixed(1, "TR5, E15.6", parameters.mm);
    rec::read_fixed(1, "TR5, E15.6", parameters.kk);
    rec::read_fixed(1, "TR5, E15.6", parameters.cc);
    rec::read_fixed(1, "TR5, E15.6", parameters.ff);
    rec::read_fixed(1, "TR12, E15.6", v0);

    // The integrator would write y(1..neq); the state array has 100 entries.
    if (neq < 1 || neq > state_size)
        rec::fail_run(status_stopped, "simulation: the number of equations must lie between 1 and 100, not " +
                                          std::to_string(neq));

    y[0] = static_cast<double>(v0);
    y[1] = 0.0;
    std::int32_t iflag = 1;
    write_table_line();

    for (;;) {
        write_status_line(iflag);
        const double t_before = t;
        tout = static_cast<double>(k) * stpsz + t;
        de2(f, neq, y, t, tout, relerr, abserr, iflag);
        write_table_line();
        if (t >= tend) break;
        check_pass(iflag, t_before);
    }
    write_status_line(iflag);
}

}  // namespace simulation

int main() { return rec::start_run(&simulation::main); }
