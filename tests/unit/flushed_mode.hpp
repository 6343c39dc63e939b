// Flush-to-zero and denormals-are-zero for a scope: the mode of the Windows
// programs and of performance. The mode before comes back at the end, so
// later tests start in the default mode.
#pragma once

#include <xmmintrin.h>

#include "record.hpp"

class subnormals_flushed {
public:
    subnormals_flushed() { rec::flush_to_zero_mode(); }
    ~subnormals_flushed() { _mm_setcsr(saved_); }
    subnormals_flushed(const subnormals_flushed&) = delete;
    subnormals_flushed& operator=(const subnormals_flushed&) = delete;

private:
    unsigned saved_ = _mm_getcsr();
};
