// The processor's floating-point mode.
#pragma once

namespace rec {
// Flush-to-zero and denormals-are-zero: subnormal results become zero and
// subnormal operands count as zero.
void flush_to_zero_mode_on();

// Turns flush-to-zero and denormals-are-zero off for its lifetime, for
// library code that must see a subnormal as it is; the mode comes back
// after.
class subnormals_kept {
public:
    subnormals_kept();
    ~subnormals_kept();
    subnormals_kept(const subnormals_kept&) = delete;
    subnormals_kept& operator=(const subnormals_kept&) = delete;

private:
    unsigned saved_;
};
}
