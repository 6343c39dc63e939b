// Number conversion: the text of one input value to a variable.
// None of these allocates.
#pragma once

#include <cstdint>
#include <string_view>

namespace rec::convert {

enum class result {
    ok,
    syntax,      // free-form character check failed (error 59)
    conversion,  // no valid number, or out of the item's range (error 64)
};

// Free-form values: `text` is one value as it stands between separators
// (no blanks, tabs, commas or slashes in it).
// check_free: the character check that a numeric value must pass before it
// is converted.
result check_free(std::string_view text);
// Conversions, run after check_free passed.
result free_to_f64(std::string_view text, double& v);
result free_to_i32(std::string_view text, std::int32_t& v);

// Fixed-format fields: `field` is the field's characters (up to w, cut
// before a comma, characters beyond the record's end left out); blanks in it
// are removed wherever they stand.
result field_to_i32(std::string_view field, std::int32_t& v);            // Iw
result field_to_f64(std::string_view field, int d, double& v);           // Ew.d
result field_to_f32(std::string_view field, int d, float& v);            // Ew.d

}  // namespace rec::convert
