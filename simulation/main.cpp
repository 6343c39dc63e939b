// The simulation program: integrates the forced spring-mass-damper from the
// start time to the end time and tabulates time, displacement and velocity
// at every output interval, with the integrator's status on the console.
#include <cstdint>
#include <string>

#include "check_pass.hpp"
#include "de2.hpp"
#include "f.hpp"
#include "record.hpp"

namespace simulation {
namespace {

// A run the loop cannot finish ends with this status; no input/output
// failure uses it.
constexpr int status_stopped = 3;

double y[state_size];
double t = 0.0;
double stpsz = 0.0;
std::int32_t k = 0;
double tend = 0.0;
double relerr = 0.0;
double abserr = 0.0;
std::int32_t neq = 0;

// Static: it keeps a copy of the integrator's state.
check_pass pass_check;

void write_table_line() { rec::write_fixed(2, "3E15.6", {t, y[0], y[1]}); }
void write_status_line(std::int32_t iflag) { rec::write_free(rec::console, {"iflag,tout", iflag, t}); }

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
        const stop_reason why =
            pass_check({iflag, t_before, t, tend, relerr, abserr, k, stpsz}, y, process_state());
        if (why != stop_reason::none) {
            write_status_line(iflag);
            rec::fail_run(status_stopped, "simulation: " + stop_message(why, iflag, pass_check.bounds()));
        }
    }
    write_status_line(iflag);
}

}  // namespace simulation

int main() { return rec::start_run(&simulation::main); }
