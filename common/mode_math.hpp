// The math library's pow, cos, sqrt and log, with their operands seen as the
// floating-point mode sees them.
//
// Denormals-are-zero acts on the processor's arithmetic, not on a library
// routine that looks at its operand's bits: handed a subnormal, the Windows
// pow takes it as it is, so a negative subnormal base gives NaN where the
// zero the mode stands for gives 0. Each operand is therefore multiplied by
// 1 first, and the processor does that multiplication under the mode: with
// denormals-are-zero on, a subnormal becomes a zero of its sign; with it
// off, every value stays exactly what it was.
//
// The 1 is read from a volatile, so the compiler can neither drop the
// multiplication nor treat an argument as a known constant. Knowing that
// cos(0) is 1, it would turn a / (cos(s) * cos(s)) into a and lose the
// division that flushes a subnormal a.
#pragma once

#include <cmath>

namespace mode_math {

inline const volatile double one = 1.0;

// `v` as the processor's arithmetic sees it in the current mode.
inline double operand(double v) { return v * one; }

inline double pow(double x, double e) { return std::pow(operand(x), operand(e)); }
inline double cos(double a) { return std::cos(operand(a)); }
inline double sqrt(double v) { return std::sqrt(operand(v)); }
inline double log(double v) { return std::log(operand(v)); }

}  // namespace mode_math
