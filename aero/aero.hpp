#pragma once

namespace aero {
// The main routine: reads "AeroInput", writes the report "AeroOutput".
void aero();
}
