// The processor's floating-point mode.
#pragma once

namespace rec {
// Flush-to-zero and denormals-are-zero: subnormal results become zero and
// subnormal operands count as zero.
void flush_to_zero_mode_on();
}
