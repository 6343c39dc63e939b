// A long integration with de2: the simulation program's damped forced
// oscillator (m 1, k 4, c 0.5, F 1, x0 0.5, v0 0, tolerances 1e-8) from 0 to
// 10^4 with an output every 0.5, as the program's loop calls it. Each
// iteration is one whole integration; the counters give the accepted steps
// and the model evaluations per integration and the time per step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "de2.hpp"

namespace {

std::int64_t evaluations = 0;

void oscillator(double&, double* y, double* yp) {
    ++evaluations;
    const double kk = 4.0, cc = 0.5, mm = 1.0, ff = 1.0;
    yp[0] = y[1];
    const double a = (kk * y[0] + cc * y[1]) / mm;
    const double b = ff / mm;
    yp[1] = b - a;
}

void de2_oscillator_to_1e4(benchmark::State& state) {
    auto s = std::make_unique<simulation::driver_state>();
    std::int64_t steps = 0;
    evaluations = 0;
    for (auto _ : state) {
        std::int32_t neqn = 2, iflag = 1;
        double y[2] = {0.5, 0.0};
        double t = 0.0, relerr = 1e-8, abserr = 1e-8;
        while (t < 1e4) {
            double tout = 5 * 0.1 + t;
            simulation::de2(*s, oscillator, neqn, y, t, tout, relerr, abserr, iflag);
            steps += s->nostep;
            if (iflag != 2) {
                state.SkipWithError("integration stopped");
                break;
            }
        }
        benchmark::DoNotOptimize(y);
    }
    using benchmark::Counter;
    state.counters["steps"] = Counter(static_cast<double>(steps), Counter::kAvgIterations);
    state.counters["evaluations"] = Counter(static_cast<double>(evaluations), Counter::kAvgIterations);
    // Seconds per step (shown as e.g. "85n" for 85 ns).
    state.counters["time_per_step"] =
        Counter(static_cast<double>(steps), Counter::kIsRate | Counter::kInvert);
}
BENCHMARK(de2_oscillator_to_1e4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
