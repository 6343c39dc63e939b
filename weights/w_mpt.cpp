// Statistical group-weight equations for a general-aviation aircraft.
//
// Every literal is the single-precision value of the equations widened to
// double (double(0.15f) is 0.15000000596046448), and every product is taken
// left to right in the order the equations list their factors: the table's
// last digits depend on both.
#include "w_mpt.hpp"

#include "mode_math.hpp"
#include "record.hpp"

namespace weights {

void w_mpt(const double& rho, const double& vel, const double& sw, const double& wfw,
           const double& nzult, const double& wdg, const double& ar, const double& l,
           const double& d, const double& wen, const double& nen, const double& bw,
           const double& np, double& wstruct, double& wlg, double& wprop, double& wequip,
           double& wempty) {
    using mode_math::cos;
    using mode_math::pow;

    // Quantities the equations need beyond the arguments, fixed here.
    double wsweep = 0;                    // wing sweep, degrees
    const double lambda = 1.0;            // wing taper ratio
    const double toc = double(0.15f);     // wing thickness-to-chord ratio
    const double sht = double(0.2f) * sw;  // horizontal tail area
    double htsweep = 0;
    const double httoc = double(0.15f);
    const double htlambda = 1.0;
    const double htar = double(0.8f) * ar;
    const double svt = double(0.1f) * sw;  // vertical tail area
    double vtsweep = 0;
    const double vttoc = double(0.15f);
    const double vtlambda = 1.0;
    const double vtar = double(0.8f) * ar;
    const double vtplace = 0;                         // tail placement term
    const double sf = (double(3.14159f) * d) * l;     // fuselage wetted area
    const double lt = double(0.8f) * l;               // tail arm
    const double nl = nzult;                          // landing gear load factor
    const double wl = wdg;                            // landing weight
    const double lm = (d * 0.5) * 12;                 // main gear length, inches
    const double ln = (d * 0.5) * 12;                 // nose gear length, inches
    const double vt = wfw / 6.5;                      // total fuel volume
    const double vi = vt;                             // integral tank volume
    const double nt = 1.0;                            // number of fuel tanks
    const double wuav = double(0.02f) * wdg;          // uninstalled avionics
    const double m = vel / 1100;                      // Mach number
    const double q = (0.5 * rho) * (vel * vel);       // dynamic pressure

    // Degrees to radians, by the equations' own factor rather than 180/pi.
    wsweep = wsweep / double(57.29f);
    htsweep = htsweep / double(57.29f);
    vtsweep = vtsweep / double(57.29f);

    const double wwing = double(0.036f) * pow(sw, double(0.758f)) * pow(wfw, double(0.0035f)) *
                         pow(ar / (cos(wsweep) * cos(wsweep)), double(0.6f)) *
                         pow(q, double(0.006f)) * pow(lambda, double(0.04f)) *
                         pow(100 * toc / cos(wsweep), double(-0.3f)) *
                         pow(nzult * wdg, double(0.49f));
    const double wht = double(0.016f) * pow(sht, double(0.896f)) *
                       pow(htar / (cos(htsweep) * cos(htsweep)), double(0.043f)) *
                       pow(q, double(0.168f)) * pow(htlambda, double(-0.02f)) *
                       pow(100 * httoc / cos(htsweep), double(-0.12f)) *
                       pow(nzult * wdg, double(0.414f));
    const double wvt = double(0.073f) * (1 + double(0.2f) * vtplace) * pow(svt, double(0.873f)) *
                       pow(vtar / (cos(vtsweep) * cos(vtsweep)), double(0.357f)) *
                       pow(q, double(0.122f)) * pow(vtlambda, double(0.039f)) *
                       pow(100 * vttoc / cos(vtsweep), double(-0.49f)) *
                       pow(nzult * wdg, double(0.376f));
    const double wfus = double(0.052f) * pow(sf, double(1.086f)) *
                        pow(nzult * wdg, double(0.177f)) * pow(lt, double(-0.051f)) *
                        pow(l / d, double(-0.072f)) * pow(q, double(0.241f));
    const double wmaingr =
        double(0.095f) * pow(nl * wl, double(0.768f)) * pow(lm / 12, double(0.409f));
    const double wnosegr = 0.125 * pow(nl * wl, double(0.556f)) * pow(ln / 12, double(0.845f));
    const double wengine = double(2.575f) * pow(wen, double(0.922f)) * nen;
    const double wfuelsys = double(2.49f) * pow(vt, double(0.726f)) *
                            pow(1 / (1 + vi / vt), double(0.363f)) * pow(nt, double(0.242f)) *
                            pow(nen, double(0.157f));
    const double wflightcon = double(0.053f) * pow(l, double(1.536f)) * pow(bw, double(0.371f)) *
                              pow(nzult * wdg * double(0.0001f), double(0.8f));
    const double whydraulics = double(0.001f) * wdg;
    const double wavionics = double(2.117f) * pow(wuav, double(0.933f));
    const double welec = double(12.57f) * pow(wfuelsys + wavionics, double(0.51f));
    const double wacai = double(0.265f) * pow(wdg, double(0.52f)) * pow(np, double(0.68f)) *
                         pow(wavionics, double(0.17f)) * pow(m, double(0.08f));

    wstruct = wwing + wht + wvt + wfus;
    wlg = wmaingr + wnosegr;
    wprop = wengine + wfuelsys;
    wequip = wflightcon + whydraulics + wavionics + welec + wacai;
    wempty = wstruct + wlg + wprop + wequip;

    rec::write_fixed(2, R"(" ",14(G13.8,TR2))",
                     {wwing, wht, wvt, wfus, wmaingr, wnosegr, wengine, wfuelsys, wflightcon,
                      whydraulics, wavionics, welec, wacai, wempty});
}

}  // namespace weights
