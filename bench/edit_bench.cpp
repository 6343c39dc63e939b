// Number editing against snprintf with the nearest printf format, over a
// spread of values (magnitudes 1e-30 to 1e30, both signs, some zeros and
// round values). Each iteration edits one value.
#include "edit.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Built once, on the first call, and shared by all the benchmarks, so an editor and its snprintf
// counterpart work through the same numbers.
const std::vector<double>& values() {
    static const std::vector<double> v = [] {
        std::vector<double> out;
        std::uint64_t state = 12345;
        auto next = [&state] {
            // Unsigned arithmetic wraps modulo 2^64, which the generator relies on. Dropping 11
            // bits leaves 53, which a double holds exactly, so the scaled result stays below 1.
            state = state * 6364136223846793005u + 1442695040888963407u;
            return static_cast<double>(state >> 11) * 0x1.0p-53;  // [0, 1)
        };
        for (int i = 0; i < 4096; ++i) {
            double x;
            // Of every eight values, two span the full range of magnitudes (one of them negative),
            // one is a whole number up to 1000, one is zero, and four have mixed signs and
            // moderate size.
            switch (i % 8) {
                case 0: x = std::pow(10.0, 60.0 * next() - 30.0); break;
                case 1: x = -std::pow(10.0, 60.0 * next() - 30.0); break;
                case 2: x = std::round(next() * 1000.0); break;
                case 3: x = 0.0; break;
                default: x = (next() - 0.5) * std::pow(10.0, 12.0 * next() - 6.0); break;
            }
            out.push_back(x);
        }
        return out;
    }();
    return v;
}

template <typename Edit>
void run(benchmark::State& state, Edit edit) {
    // Fetched before the timed loop, so building the table is not measured.
    const std::vector<double>& v = values();
    std::size_t i = 0;
    // Must hold the widest field edited here, 24 characters, and match the size of 64 given to
    // snprintf.
    char buf[64];
    for (auto _ : state) {
        edit(buf, v[i]);
        // This and the clobber below make the characters count as used; without them the compiler
        // could drop the edit.
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
        // The mask wraps the index without a division, which works only while the table size is a
        // power of two: 4095 + 1 becomes 0.
        i = (i + 1) & (v.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void edit_E15_6(benchmark::State& s) { run(s, [](char* b, double x) { rec::edit::edit_e(b, x, 15, 6); }); }
void snprintf_E15_6(benchmark::State& s) {
    run(s, [](char* b, double x) { std::snprintf(b, 64, "%15.6E", x); });
}
void edit_G15_6(benchmark::State& s) { run(s, [](char* b, double x) { rec::edit::edit_g(b, x, 15, 6); }); }
void snprintf_G15_6(benchmark::State& s) {
    run(s, [](char* b, double x) { std::snprintf(b, 64, "%15.6G", x); });
}
void edit_G13_8(benchmark::State& s) { run(s, [](char* b, double x) { rec::edit::edit_g(b, x, 13, 8); }); }
void snprintf_G13_8(benchmark::State& s) {
    run(s, [](char* b, double x) { std::snprintf(b, 64, "%13.8G", x); });
}
void edit_free_double(benchmark::State& s) {
    run(s, [](char* b, double x) { rec::edit::edit_free_double(b, x); });
}
void snprintf_24_16E(benchmark::State& s) {
    run(s, [](char* b, double x) { std::snprintf(b, 64, "%24.16E", x); });
}

}  // namespace

BENCHMARK(edit_E15_6);
BENCHMARK(snprintf_E15_6);
BENCHMARK(edit_G15_6);
BENCHMARK(snprintf_G15_6);
BENCHMARK(edit_G13_8);
BENCHMARK(snprintf_G13_8);
BENCHMARK(edit_free_double);
BENCHMARK(snprintf_24_16E);

BENCHMARK_MAIN();
