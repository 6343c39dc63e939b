#include "fp_mode.hpp"

#include <pmmintrin.h>

#include "platform.hpp"

namespace rec {
namespace {

constexpr unsigned flush_bits = _MM_FLUSH_ZERO_MASK | _MM_DENORMALS_ZERO_MASK;

// The control word with the flush bits as `mode` has them, the rest as is.
unsigned with_mode(unsigned csr, fp_mode mode) {
    return mode == fp_mode::subnormals_flushed ? csr | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON
                                               : csr & ~flush_bits;
}

}  // namespace

void program_fp_mode(deliverable for_platforms) {
    if (for_platforms == deliverable::windows_only || platform::flushes_subnormals())
        _mm_setcsr(with_mode(_mm_getcsr(), fp_mode::subnormals_flushed));
}

scoped_fp_mode::scoped_fp_mode(fp_mode mode) : saved_(_mm_getcsr()) { _mm_setcsr(with_mode(saved_, mode)); }

scoped_fp_mode::~scoped_fp_mode() { _mm_setcsr(saved_); }

}  // namespace rec
