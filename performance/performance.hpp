#pragma once

namespace performance {
// The main routine: reads "PerfInput", writes the report "PerfOutput".
void performance();
}
