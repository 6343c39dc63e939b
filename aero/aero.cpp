// First aerodynamic estimate: fuselage surface area, wetted area and a
// lift-to-drag ratio (capped at 16) from span, wing area and fuselage size.
#include "aero.hpp"

#include <limits>

#include "record.hpp"

namespace aero {

void aero() {
    rec::program_fp_mode();

    // An input the deck leaves without a value (a null, or a slash before
    // it) holds NaN, so it shows up in the report instead of garbage.
    double b = std::numeric_limits<double>::quiet_NaN();
    double swing = b, lfuse = b, dfuse = b;

    rec::open_unit(3, "AeroInput", "unknown");
    rec::read_free(3, {b, swing, lfuse, dfuse});
    rec::close_unit(3);

    // Literals of the formulas are single-precision values widened to
    // double (double(0.6f) is 0.6000000238418579).
    double ar = (b * b) / swing;
    double pi = double(3.1415927f);
    double cyl = ((pi * dfuse) * double(0.6f)) * lfuse;
    double cone = (((pi * ((0.5 * dfuse) * (0.5 * dfuse))) * double(0.4f)) * lfuse) / 3.0;
    double afuse = (cyl + cone) + pi * ((0.5 * dfuse) * (0.5 * dfuse));
    double tail = (4.0 * (1.25 * dfuse)) * (0.125 * lfuse) + (2.0 * (1.5 * dfuse)) * (double(0.15f) * lfuse);
    double swetted = (((2.0 * swing) + afuse) - (2.0 * dfuse) * (swing / b)) + tail;
    double loverd = 10.0 + 4.0 * ((ar / (swetted / swing)) - 1.0);
    if (loverd > 16.0) loverd = 16.0;

    rec::open_unit(4, "AeroOutput", "unknown", "formatted");
    rec::write_lines(4, {
        rec::text_line(" "),
        rec::text_line(" "),
        rec::text_line(" ============  AERO RESULTS ========== "),
        rec::text_line(" "),
        rec::text_line(" ==== Input for AERO ===="),
        rec::text_line(" "),
        rec::value_line(R"("Surface Area of the Wing =",G15.6," ft^2")", swing),
        rec::value_line(R"("Wing Span =",G15.6," ft")", b),
        rec::value_line(R"("Length of Fuselage =",G15.6," ft")", lfuse),
        rec::value_line(R"("Diameter of Fuselage =",G15.6," ft")", dfuse),
        rec::text_line(" "),
        rec::text_line(" === Output from AERO ==="),
        rec::text_line(" "),
        rec::value_line(R"("Surface Area of the Fuselage =",G15.6," ft^2")", afuse),
        rec::value_line(R"("Wetted Area of the Aircract =",G15.6," ft^2")", swetted),
        rec::value_line(R"("Lift/Drag of the Aircract =",G15.6)", loverd),
    });
    rec::close_unit(4);
    rec::stop_run();
}

}  // namespace aero
