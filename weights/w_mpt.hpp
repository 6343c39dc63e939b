// The component weight routine of the weights program.
#pragma once

namespace weights {

// Estimates thirteen component weights for the design gross weight `wdg`,
// stores the structure, landing gear, propulsion and equipment groups and
// their sum, the empty weight, and appends one row of the components and
// the empty weight to the iteration table on unit 2, which must be open.
// Arguments 1 to 13 are only read.
void w_mpt(const double& rho, const double& vel, const double& sw, const double& wfw,
           const double& nzult, const double& wdg, const double& ar, const double& l,
           const double& d, const double& wen, const double& nen, const double& bw,
           const double& np, double& wstruct, double& wlg, double& wprop, double& wequip,
           double& wempty);

}  // namespace weights
