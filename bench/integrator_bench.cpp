// A long integration with de2: the simulation program's model f, with its
// sample deck's damped forced oscillator (m 1, k 4, c 0.5, F 1, x0 0.5,
// v0 0, tolerances 1e-8), from 0 to 10^4 with an output every 0.5, as the
// program's loop calls it. Each iteration is one whole integration; the
// counters give the accepted steps and the model evaluations per
// integration and the time per step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "de2.hpp"
#include "f.hpp"

namespace {

std::int64_t evaluations = 0;

// The program's model, counted: used once, outside the timed loop.
void counted_f(double& t, double* y, double* yp) {
    ++evaluations;
    simulation::f(t, y, yp);
}

// One whole integration; returns the accepted steps, or -1 if a call ended
// short of its output point.
std::int64_t integrate(simulation::driver_state& s, simulation::model f) {
    std::int64_t steps = 0;
    std::int32_t neqn = 2, iflag = 1;
    double y[2] = {0.5, 0.0};
    double t = 0.0, relerr = 1e-8, abserr = 1e-8;
    while (t < 1e4) {
        double tout = 5 * 0.1 + t;
        simulation::de2(s, f, neqn, y, t, tout, relerr, abserr, iflag);
        steps += s.nostep;
        if (iflag != 2) return -1;
    }
    benchmark::DoNotOptimize(y);
    return steps;
}

void de2_oscillator_to_1e4(benchmark::State& state) {
    simulation::parameters = {4.0, 0.5, 1.0, 1.0};  // kk, cc, mm, ff
    auto s = std::make_unique<simulation::driver_state>();
    evaluations = 0;
    const std::int64_t steps = integrate(*s, counted_f);
    if (steps < 0) {
        state.SkipWithError("integration stopped");
        return;
    }
    for (auto _ : state) {
        if (integrate(*s, simulation::f) != steps) {
            state.SkipWithError("integration differs from the first");
            break;
        }
    }
    using benchmark::Counter;
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["evaluations"] = static_cast<double>(evaluations);
    // Seconds per step (shown as e.g. "85n" for 85 ns).
    state.counters["time_per_step"] = Counter(static_cast<double>(steps) * static_cast<double>(state.iterations()),
                                              Counter::kIsRate | Counter::kInvert);
}
BENCHMARK(de2_oscillator_to_1e4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
