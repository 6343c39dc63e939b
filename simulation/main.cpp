// The simulation program: integrates the forced spring-mass-damper from the
// start time to the end time and tabulates time, displacement and velocity
// at every output interval, with the integrator's status on the console.
#include <cmath>
#include <cstdint>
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

[[noreturn]] void stop(std::int32_t iflag, const std::string& why) {
    write_status_line(iflag);
    rec::fail_run(status_stopped, "simulation: the run cannot reach the end time: " + why);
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

    // The loop ends when the time reaches the end time. Decks for which it
    // never can (the integrator refuses its arguments, the time stands still
    // or runs away from the end, a time that is not a number) are stopped.
    int passes_without_progress = 0;
    for (;;) {
        write_status_line(iflag);
        double t_before = t;
        tout = static_cast<double>(k) * stpsz + t;
        de2(f, neq, y, t, tout, relerr, abserr, iflag);
        write_table_line();
        if (t >= tend) break;
        if (iflag == 6) stop(iflag, "the integrator refused its arguments (status 6)");
        if (std::isnan(t) || std::isnan(tend)) stop(iflag, "the time or the end time is not a number");
        if (t < t_before) stop(iflag, "the output interval leads away from the end time");
        // A pass that raises the tolerances may leave the time where it was
        // and let the next one advance; two such passes in a row repeat.
        passes_without_progress = t == t_before ? passes_without_progress + 1 : 0;
        if (passes_without_progress == 2)
            stop(iflag, "the time did not advance in two passes (status " + std::to_string(iflag) + ")");
    }
    write_status_line(iflag);
}

}  // namespace simulation

int main() { return rec::start_run(&simulation::main); }
