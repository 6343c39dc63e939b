// Number editing: the characters of a number in a fixed-width field
// (Ew.d, Fw.d, Gw.d), and the fields of a free-form write.
// Every digit is the exact value of the double, correctly rounded, ties to
// even. None of these allocates.
#pragma once

#include <cstdint>

namespace rec::edit {

// Each writes exactly w characters (1 <= w <= 255) to out; 1 <= d < w.
void edit_e(char* out, double v, int w, int d);
void edit_f(char* out, double v, int w, int d);
void edit_g(char* out, double v, int w, int d);

// Free-form write fields.
inline constexpr int free_int_width = 12;
inline constexpr int free_double_width = 24;
void edit_free_int(char* out, std::int32_t v);  // exactly 12 characters
void edit_free_double(char* out, double v);     // exactly 24 characters

}  // namespace rec::edit
