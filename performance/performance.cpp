// Cruise fuel, maximum range (Breguet form) and stall speed from seven inputs.
#include "performance.hpp"

#include <limits>

#include "mode_math.hpp"
#include "record.hpp"

namespace performance {

void performance() {
    // Delivered for Windows only: it runs in the Windows programs' mode
    // wherever it is built.
    rec::program_fp_mode(rec::deliverable::windows_only);

    // An input the deck leaves without a value holds NaN.
    double input1 = std::numeric_limits<double>::quiet_NaN();
    double wgross = input1, wfuel = input1, input4 = input1, input5 = input1, input6 = input1, input7 = input1;

    rec::open_unit(3, "PerfInput", "unknown");
    rec::read_free(3, {input1, wgross, wfuel, input4, input5, input6, input7});
    rec::close_unit(3);

    // Literals of the formulas are single-precision values widened to
    // double (double(0.85f) is 0.8500000238418579); 0.002378 is the
    // sea-level air density in slug/ft^3.
    double wfcruise = double(0.85f) * wfuel;
    double range = (mode_math::log(wgross / (wgross - wfcruise)) * ((input4 * input1) / input5)) / 5280.0;
    double vstall = mode_math::sqrt((2.0 * wgross) / ((double(0.002378f) * input6) * input7));

    rec::open_unit(4, "PerfOutput", "unknown", "formatted");
    rec::write_lines(4, {
        rec::text_line(" "),
        rec::text_line(" ===========  Performance Analysis ============ "),
        rec::text_line(" "),
        rec::value_line(R"("Total Weight of Fuel (lbs.) =",G15.6)", wfuel),
        rec::value_line(R"("Weight of Fuel Available for Cruise (lbs.) =",G15.6)", wfcruise),
        rec::text_line(" "),
        rec::value_line(R"("Max. Range (miles) =",G15.6)", range),
        rec::value_line(R"("Stall Speed (miles/hr) =",G15.6)", vstall),
    });
    rec::close_unit(4);
    rec::stop_run();
}

}  // namespace performance
