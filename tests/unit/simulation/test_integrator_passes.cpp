// Replays recorded runs of the simulation loop through de2 and the program's
// model f, and compares every pass with the record to the last bit: the
// status, t, y(1), y(2), relerr and abserr after each call. The records were
// computed independently; the format is described in the file's header
// (data/integrator-passes.txt).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "de2.hpp"
#include "f.hpp"
#include "fp_mode.hpp"

extern const char* const integrator_passes[];
extern const std::size_t integrator_passes_count;

namespace {

using namespace simulation;

struct deck {
    std::size_t line = 0;  // 1-based line of the record, for the messages
    double t0 = 0, stpsz = 0, tend = 0, relerr = 0, abserr = 0;
    double mass = 0, stiffness = 0, damping = 0, force = 0, x0 = 0;
    std::int32_t k = 0, passes = 0;
};

struct pass {
    std::size_t line = 0;
    std::int32_t iflag = 0;
    double t = 0, y1 = 0, y2 = 0, relerr = 0, abserr = 0;
};

struct run {
    deck d;
    std::vector<pass> passes;
};

// Splits a record into its blank-separated words.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        const std::size_t b = i;
        while (i < s.size() && s[i] != ' ') ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// A C hexadecimal floating-point literal, [-]0x<hex>[.<hex>]p<exp>, read
// exactly; from_chars takes it without the sign and the prefix.
std::optional<double> hex_double(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.size() < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return std::nullopt;
    s.remove_prefix(2);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::hex);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return negative ? -v : v;
}

std::optional<std::int32_t> integer(std::string_view s) {
    std::int32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Reads every run; a malformed record fails the test that asked for them.
std::vector<run> load_runs() {
    std::vector<run> runs;
    for (std::size_t n = 0; n < integrator_passes_count; ++n) {
        const std::string_view text = integrator_passes[n];
        if (text.empty() || text[0] == '#') continue;
        const auto w = words(text);
        bool ok = false;
        if (w.size() == 13 && w[0] == "deck") {
            deck d;
            d.line = n + 1;
            double* const reals[] = {&d.t0, &d.stpsz, &d.tend, &d.relerr, &d.abserr, &d.mass,
                                     &d.stiffness, &d.damping, &d.force, &d.x0};
            const std::size_t real_word[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11};
            ok = true;
            for (std::size_t i = 0; i < 10; ++i) {
                const auto v = hex_double(w[real_word[i]]);
                ok = ok && v.has_value();
                if (v) *reals[i] = *v;
            }
            const auto k = integer(w[2]);
            const auto passes = integer(w[12]);
            ok = ok && k && passes;
            if (ok) {
                d.k = *k;
                d.passes = *passes;
                runs.push_back({d, {}});
            }
        } else if (w.size() == 7 && w[0] == "pass" && !runs.empty()) {
            pass p;
            p.line = n + 1;
            const auto iflag = integer(w[1]);
            const auto t = hex_double(w[2]), y1 = hex_double(w[3]), y2 = hex_double(w[4]);
            const auto relerr = hex_double(w[5]), abserr = hex_double(w[6]);
            ok = iflag && t && y1 && y2 && relerr && abserr;
            if (ok) {
                p.iflag = *iflag;
                p.t = *t;
                p.y1 = *y1;
                p.y2 = *y2;
                p.relerr = *relerr;
                p.abserr = *abserr;
                runs.back().passes.push_back(p);
            }
        }
        if (!ok) {
            ADD_FAILURE() << "line " << n + 1 << " of the records is malformed: " << text;
            return {};
        }
    }
    return runs;
}

std::string hex(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs one deck as the program's loop does, from a fresh integrator state,
// and returns a description of the first pass that differs from the record
// (empty when every pass agrees).
std::string replay(const run& r) {
    const deck& d = r.d;
    process_state() = driver_state{};
    parameters = parameters_block{d.stiffness, d.damping, d.mass, d.force};
    std::int32_t neq = 2;
    double y[2] = {d.x0, 0.0};
    double t = d.t0;
    double relerr = d.relerr;
    double abserr = d.abserr;
    std::int32_t iflag = 1;

    std::size_t n = 0;
    for (std::int32_t pass_no = 1; pass_no <= d.passes; ++pass_no) {
        const double t_before = t;
        double tout = static_cast<double>(d.k) * d.stpsz + t;
        de2(f, neq, y, t, tout, relerr, abserr, iflag);
        if (n == r.passes.size()) {
            std::ostringstream m;
            m << "deck at line " << d.line << ": pass " << pass_no << " is not in the record";
            return m.str();
        }
        const pass& e = r.passes[n++];
        const bool agree = iflag == e.iflag && same(t, e.t) && same(y[0], e.y1) && same(y[1], e.y2) &&
                           same(relerr, e.relerr) && same(abserr, e.abserr);
        if (!agree) {
            std::ostringstream m;
            m << "deck at line " << d.line << ", pass " << pass_no << " (line " << e.line << "):\n"
              << "  recorded " << e.iflag << ' ' << hex(e.t) << ' ' << hex(e.y1) << ' ' << hex(e.y2) << ' '
              << hex(e.relerr) << ' ' << hex(e.abserr) << "\n"
              << "  replayed " << iflag << ' ' << hex(t) << ' ' << hex(y[0]) << ' ' << hex(y[1]) << ' '
              << hex(relerr) << ' ' << hex(abserr);
            return m.str();
        }
        if (t >= d.tend || iflag == 6 || std::isnan(t) || t < t_before) break;
    }
    if (n != r.passes.size()) {
        std::ostringstream m;
        m << "deck at line " << d.line << ": the replay ended after " << n << " passes, the record has "
          << r.passes.size();
        return m.str();
    }
    return {};
}

void replay_all() {
    const std::vector<run> runs = load_runs();
    ASSERT_EQ(runs.size(), 159u);
    std::size_t passes = 0;
    for (const run& r : runs) passes += r.passes.size();
    ASSERT_EQ(passes, 3331u);
    std::size_t failed = 0;
    for (const run& r : runs) {
        const std::string why = replay(r);
        if (!why.empty()) {
            ++failed;
            ADD_FAILURE() << why;
        }
    }
    EXPECT_EQ(failed, 0u) << "of " << runs.size() << " runs";
}

// In the mode each program runs in: the Windows programs flush subnormal
// results and operands to zero, the Linux ones keep them. (No pass of these
// records meets a subnormal, so both modes give the same bits here.)
TEST(IntegratorPasses, EveryPassAgreesToTheLastBit) {
#ifdef _WIN32
    const rec::scoped_fp_mode mode(rec::fp_mode::subnormals_flushed);
    replay_all();
#else
    replay_all();
#endif
}

}  // namespace
