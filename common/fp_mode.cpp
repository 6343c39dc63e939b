#include "fp_mode.hpp"

#include <xmmintrin.h>

#include "platform.hpp"
#include "record.hpp"

namespace rec {

namespace {
constexpr unsigned flush_to_zero = 0x8000;
constexpr unsigned denormals_are_zero = 0x0040;
}  // namespace

void flush_to_zero_mode_on() { _mm_setcsr(_mm_getcsr() | flush_to_zero | denormals_are_zero); }

subnormals_kept::subnormals_kept() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ & ~(flush_to_zero | denormals_are_zero));
}

subnormals_kept::~subnormals_kept() { _mm_setcsr(saved_); }

void flush_to_zero_mode() { flush_to_zero_mode_on(); }

void program_fp_mode() { platform::program_fp_mode(); }

}  // namespace rec
