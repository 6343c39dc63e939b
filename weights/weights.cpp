// The weights program: fixed-point iteration of the gross weight on the
// component weight model, with the iteration table and the weight report.
#include "weights.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "mode_math.hpp"
#include "record.hpp"
#include "w_mpt.hpp"

namespace weights {

void weights() {
    rec::program_fp_mode();

    // A value the deck leaves out (a null, or a slash before it) stays NaN
    // and shows as NaN wherever it flows, rather than as a made-up number.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    double rho = unset;       // air density
    double vel = unset;       // flight speed
    double swing = unset;     // wing reference area
    double nzult = unset;     // ultimate load factor
    double ar = unset;        // wing aspect ratio
    double length = unset;    // fuselage length
    double diameter = unset;  // fuselage diameter
    double wfuel = unset;     // fuel weight
    double wen = unset;       // weight of one engine
    double nen = unset;       // number of engines
    double npass = unset;     // number of passengers
    double wpay = unset;      // payload weight

    rec::open_unit(3, "WeightsIn", rec::status::unknown);
    rec::read_free(3, {rho, vel, swing, nzult, ar, length, diameter, wfuel, wen, nen, npass, wpay});
    rec::close_unit(3);

    rec::open_unit(2, "WeightsTable", "unknown", "formatted");
    rec::write_fixed(2, R"(" ","      Interation and Convergence of Individual Aircrafts Component Weights")");
    rec::write_fixed(2, R"(" ",T4,"Wing",T18,"H. Tail",T33,"V. Tail",T47,"Fuselage",T62,"Main Gear",)"
                        R"(T77,"Nose Gear",T92,"Engines",T107,"Fuel Sys",T122,"Controls",)"
                        R"(T137,"Hydraulics",T152,"Avionics",T167,"Electrical",T181,"A/C&Anti-Ice",)"
                        R"(T196,"Total Empty")");
    rec::write_fixed(2, R"(" ")");

    rec::open_unit(4, "WeightsOut", "unknown", "formatted");
    rec::write_lines(4, {
        rec::text_line(" "),
        rec::text_line(" ===========  Convergence Data ============ "),
        rec::text_line(" "),
    });

    const double l = length;
    const double d = diameter;
    const double passwt = 175;              // weight of one passenger
    const double con_tol = double(0.001f);  // tolerance on the gross weight
    double wtot = 0;                        // gross weight of the pass
    const double wpass = passwt * npass;    // weight of the passengers
    double wempty = 0;
    double wtot0 = 0;                       // gross weight of the previous pass
    double bw = 0;                          // wing span
    double wstruct = 0, wlg = 0, wprop = 0, wequip = 0;
    double diff = 0;

    // The loop ends once successive gross weights agree, or on a NaN
    // difference (the comparison is false).
    int passes = 0;
    do {
        wtot0 = wtot;
        wtot = ((wpay + wfuel) + wpass) + wempty;
        bw = mode_math::sqrt(ar * swing);
        w_mpt(rho, vel, swing, wfuel, nzult, wtot, ar, l, d, wen, nen, bw, npass, wstruct, wlg,
              wprop, wequip, wempty);
        diff = std::abs(wtot0 - wtot);
        rec::write_free(4, {"    Convergence difference:", diff});
        ++passes;
    } while (diff > con_tol && passes < max_passes);
    const bool converged = !(diff > con_tol);

    rec::write_lines(4, {
        rec::text_line(" "),
        rec::text_line(" ===========  Weight Analysis ============ "),
        rec::text_line(" "),
        rec::value_line(R"("Weight of Payload (lbs.) =",G15.6)", wpay),
        rec::value_line(R"("Weight of Fuel (lbs.) =",G15.6)", wfuel),
        rec::value_line(R"("Number of Passengers =",F6.1)", npass),
    });
    rec::write_fixed(4, R"("Weight of Passengers @",F5.1," (lbs.) each =",F8.1)", {passwt, wpass});
    rec::write_lines(4, {
        rec::text_line(" "),
        rec::text_line(" ====  Weight of Aircrafts Components ===== "),
        rec::text_line(" "),
        rec::value_line(R"("Weight of Aircrafts Structure (lbs.) =",G15.6)", wstruct),
        rec::value_line(R"("Weight of Aircrafts Landing Gear (lbs.) =",G15.6)", wlg),
        rec::value_line(R"("Weight of Aircrafts Propulsion System (lbs.) =",G15.6)", wprop),
        rec::value_line(R"("Weight of Aircrafts Internal Equiptment (lbs.) =",G15.6)", wequip),
        rec::value_line(R"("Total Weight of Empty Aircraft (lbs.) =",G15.6)", wempty),
        rec::value_line(R"("Total Weight of Loaded Aircraft (lbs.) =",G15.6)", wtot),
    });
    rec::close_unit(4);

    if (!converged) {
        // The report shows the last pass like a finished run, but the run
        // must not pass for a success.
        rec::fail_run(status_not_converged,
                      "weights: the gross weight did not converge within 0.001 lb in " +
                          std::to_string(passes) + " passes");
    }
    rec::stop_run();
}

}  // namespace weights
