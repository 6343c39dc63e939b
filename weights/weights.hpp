// The main routine of the weights program.
#pragma once

namespace weights {

// Passes after which the gross weight estimate counts as not converging. A
// converging deck needs a dozen or so; without a bound a deck whose gross
// weights never settle within the tolerance would write without end.
inline constexpr int max_passes = 1000;
// Exit status of a run that reached max_passes; no input/output error uses it.
inline constexpr int status_not_converged = 3;

// Reads the deck "WeightsIn", iterates the gross weight to a fixed point,
// writes the iteration table "WeightsTable" and the report "WeightsOut".
void weights();

}  // namespace weights
