#include "check_pass.hpp"

#include <cmath>
#include <cstring>

#include "de2.hpp"

namespace simulation {

stop_reason bounds_reached(const pass_values& v, std::int64_t pass, const run_bounds& bounds) {
    if (v.iflag == 6) return stop_reason::refused;
    if (std::isnan(v.t) || std::isnan(v.tend) || std::isnan(v.relerr) || std::isnan(v.abserr))
        return stop_reason::not_a_number;
    if (std::isinf(v.tend)) return stop_reason::end_infinite;
    if (v.t < v.t_before) return stop_reason::leads_away;
    // Counted from where this pass ended: a run that falls short of its
    // output points (status 3, 4, 5) is judged by what is left.
    const double interval = static_cast<double>(v.k) * v.stpsz;
    if ((v.tend - v.t) / interval > static_cast<double>(bounds.max_intervals))
        return stop_reason::too_many_intervals;
    if (pass >= bounds.max_passes) return stop_reason::too_many_passes;
    return stop_reason::none;
}

namespace {

// True when the pass left everything the next one starts from as s holds
// it, bit for bit (a NaN equals itself, 0 differs from -0): the next pass
// would then repeat the last one.
bool repeats(const pass_start& s, const pass_values& v, const double* y, const driver_state& integrator) {
    return same_bits(s.t, v.t) && std::memcmp(s.y, y, sizeof s.y) == 0 && same_bits(s.relerr, v.relerr) &&
           same_bits(s.abserr, v.abserr) && s.iflag == v.iflag && same_continuation(s.integrator, integrator);
}

}  // namespace

stop_reason check_pass::operator()(const pass_values& v, const double* y, const driver_state& integrator) {
    const stop_reason bound = bounds_reached(v, ++passes_, bounds_);
    if (bound != stop_reason::none) return bound;
    if (v.t != v.t_before) {
        standing_ = false;
        return stop_reason::none;
    }
    // A pass that raised the tolerances or moved the step may be followed by
    // one that advances; only an exact repeat never will.
    if (standing_ && repeats(start_, v, y, integrator)) return stop_reason::changed_nothing;
    start_.t = v.t;
    std::memcpy(start_.y, y, sizeof start_.y);
    start_.relerr = v.relerr;
    start_.abserr = v.abserr;
    start_.iflag = v.iflag;
    start_.integrator = integrator;
    standing_ = true;
    return stop_reason::none;
}

std::string stop_message(stop_reason why, std::int32_t iflag, const run_bounds& bounds) {
    const std::string cannot = "the run cannot reach the end time: ";
    switch (why) {
        case stop_reason::none:
            break;
        case stop_reason::refused:
            return cannot + "the integrator refused its arguments (status 6)";
        case stop_reason::not_a_number:
            return cannot + "the time, the end time or a tolerance is not a number";
        case stop_reason::end_infinite:
            return cannot + "the end time is infinite";
        case stop_reason::leads_away:
            return cannot + "the output interval leads away from the end time";
        case stop_reason::too_many_intervals:
            return "the run would need more than " + std::to_string(bounds.max_intervals) +
                   " output intervals to reach the end time";
        case stop_reason::too_many_passes:
            return "the run did not reach the end time in " + std::to_string(bounds.max_passes) + " passes";
        case stop_reason::changed_nothing:
            return cannot + "a pass changed nothing (status " + std::to_string(iflag) + ")";
    }
    return {};
}

}  // namespace simulation
