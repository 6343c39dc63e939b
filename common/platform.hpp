// The platform seam: everything the record layer needs from the operating
// system. Two implementations (POSIX and Windows); nothing else in the tree
// asks which platform it is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rec::platform {

// The line end of every record this platform writes.
std::string_view line_end();

// Prepares the standard streams at the start of a run (binary mode where the
// runtime would otherwise translate line ends).
void init_console();

// Makes a write beyond the process's file-size limit fail like a write to a
// full disk, instead of ending the process by a signal.
void init_process();

// Puts the null device on each of the standard descriptors 0, 1 and 2 that
// is closed, so that no file the run opens can take one of them and receive
// what was meant for the console. Returns whether standard output was open.
bool secure_standard_streams();

// The full path a message shows for `name` (blanks already trimmed): the
// working directory and the name, however long, or the name as given when
// the working directory cannot be found. Files are opened by the name as
// given, never by this path.
std::string full_path(std::string_view name);

// What became of an open that failed.
enum class open_failure {
    denied,        // access denied or read-only file system: try read-only
    missing_dir,   // a directory of the path does not exist
    bad_name,      // part of the path is no directory, or the name is too long
    no_device,     // the name is a device that does not exist
    other,
};

using handle = int;
inline constexpr handle no_handle = -1;

// Opens for reading and writing, creating a missing file with mode 0666
// less the creation mask; no truncation, positioned at the start. Neither
// open ever returns a standard descriptor (0, 1 or 2), even one that was
// closed and could not be secured.
handle open_read_write(const std::string& path, int& error);
handle open_read_only(const std::string& path, int& error);
// Both runtimes report open failures with the C library's error codes.
open_failure classify_open_error(int error);

bool is_regular_file(handle h);

// Reads up to n bytes; 0 at the end of the file, -1 on failure.
std::ptrdiff_t read(handle h, char* buffer, std::size_t n, int& error);
// One system write of at most n bytes: the number written (at least 1), or
// -1 with `error`. It lives in a file of its own, so that a test can put a
// write that fails partway in its place.
std::ptrdiff_t write_some(handle h, const char* data, std::size_t n, int& error);
// Moves the position back by n bytes (read-ahead handed back before a write).
bool seek_back(handle h, std::size_t n, int& error);

enum class cut_result { done, not_possible, failed };
// The current position in `at`; not_possible where the file has none (a
// pipe, say), so it cannot be cut either.
cut_result position(handle h, std::uint64_t& at, int& error);
// Cuts the file at `at`.
cut_result cut_at(handle h, std::uint64_t at, int& error);

void close(handle h);

// The system's text for an error code.
std::string_view error_text(int error);

// Standard output and standard error.
handle standard_output();
handle standard_error();

// Whether this platform's programs flush subnormals to zero (the Windows
// programs do).
bool flushes_subnormals();

}  // namespace rec::platform
