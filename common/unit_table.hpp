// The unit table and record transfer shared by the free-form and the
// fixed-format statements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace rec {

// Error numbers of the fatal diagnostic (they are also the exit status).
enum error_number : int {
    err_permission = 9,
    err_end_of_file = 24,
    err_not_found = 29,
    err_open = 30,
    err_write = 38,
    err_read = 39,
    err_no_device = 42,
    err_file_name = 43,
    err_read_only = 47,
    err_syntax = 59,
    err_conversion = 64,
};

// The longest record a read takes (characters, the line end not counted): a
// longer one ends the run with a read error instead of filling memory.
inline constexpr std::size_t max_record = std::size_t{1} << 20;

struct unit_entry {
    bool connected = false;
    std::int32_t number = 0;
    std::string path;
    platform::handle file = platform::no_handle;
    bool read_only = false;
    bool regular_file = false;
    bool cut_pending = false;
    // Where this unit's own reads and writes have left the file's position:
    // the start of the next record written.
    std::uint64_t position = 0;
    // The record a write statement builds; kept between statements so that
    // writing allocates nothing once the buffer has grown.
    std::string out;
    // The record last read (without its line end).
    std::string in;
    // Read-ahead from the file.
    std::string buffer;
    std::size_t buffer_pos = 0;
    std::size_t buffer_len = 0;
};

// The entry of a connected unit (the console included); a unit that is not
// connected ends the run.
unit_entry& connected_unit(std::int32_t unit);

// Writes u.out followed by the line end with one system write, then cuts the
// file after it if a cut is pending. A write that fails partway is cut back
// to where the record began, so the file holds whole records only.
void write_record(unit_entry& u);

// Reads the unit's next record into u.in; error 24 when none is left.
void read_record(unit_entry& u);

// The fatal diagnostic: a line with the system's text when a system call
// failed (system_error != 0), then the main line; closes every unit and
// exits with `number`.
[[noreturn]] void fatal(int number, const unit_entry& u, int system_error = 0);
[[noreturn]] void fatal(int number, std::int32_t unit, std::string_view path, int system_error);

}  // namespace rec
