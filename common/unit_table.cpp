// Units, files and records; the fatal diagnostic; the start and end of a run.
#include "unit_table.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "chars.hpp"
#include "record.hpp"

namespace rec {
namespace {

constexpr std::string_view tag = "record";
constexpr std::size_t max_units = 32;
constexpr std::size_t read_chunk = 8192;
// The exit status of a run that something other than a statement's failure
// ended (nothing the programs do is known to).
constexpr int exit_uncaught = 1;

// A slot is free when its connected flag is false, and open_unit takes the first free one. The
// console has its own entry outside the table, so it uses up no slot and close_all leaves it open.
std::array<unit_entry, max_units> units;
unit_entry console_entry;

// What each error is; the diagnostic adds the unit and the file.
std::string_view message_of(int number) {
    switch (number) {
        case err_permission: return "permission to access file denied";
        case err_end_of_file: return "end-of-file during read";
        case err_not_found: return "file not found";
        case err_open: return "open failure";
        case err_write: return "error during write";
        case err_read: return "error during read";
        case err_no_device: return "no such device";
        case err_file_name: return "file name specification error";
        case err_read_only: return "write to READONLY file";
        case err_syntax: return "list-directed I/O syntax error";
        case err_conversion: return "input conversion error";
        default: return "input/output error";
    }
}

// Writes all n bytes, however many system writes that takes.
bool write_all(platform::handle h, const char* data, std::size_t n, int& error) {
    while (n > 0) {
        const std::ptrdiff_t put = platform::write_some(h, data, n, error);
        if (put < 0) return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Cuts the file at its current position.
platform::cut_result cut_here(platform::handle h, int& error) {
    std::uint64_t at = 0;
    const platform::cut_result where = platform::position(h, at, error);
    return where == platform::cut_result::done ? platform::cut_at(h, at, error) : where;
}

// After a write that failed: cuts the file back to `start`, where the record
// began, if the position has moved past it (part of the record went out,
// whether or not the runtime said so).
void cut_back(platform::handle h, std::uint64_t start) {
    std::uint64_t at = 0;
    int ignored;
    if (platform::position(h, at, ignored) == platform::cut_result::done && at > start)
        platform::cut_at(h, start, ignored);
}

// One line on standard error, built without allocating (the run may be
// ending because memory ran out); a line longer than the buffer goes out in
// several writes.
class error_line {
public:
    error_line& operator<<(std::string_view text) {
        while (!text.empty()) {
            if (len_ == sizeof buf_) flush();
            const std::size_t n = std::min(text.size(), sizeof buf_ - len_);
            std::memcpy(buf_ + len_, text.data(), n);
            len_ += n;
            text.remove_prefix(n);
        }
        return *this;
    }
    error_line& operator<<(int number) {
        char digits[16];
        const auto r = std::to_chars(digits, digits + sizeof digits, number);
        return *this << std::string_view(digits, static_cast<std::size_t>(r.ptr - digits));
    }
    ~error_line() {
        *this << platform::line_end();
        flush();
    }

private:
    void flush() {
        int ignored;
        write_all(platform::standard_error(), buf_, len_, ignored);
        len_ = 0;
    }
    char buf_[512];
    std::size_t len_ = 0;
};

void close_entry(unit_entry& u) {
    if (!u.connected) return;
    platform::close(u.file);
    u.connected = false;
    u.file = platform::no_handle;
    // A long record read on this unit leaves no large buffer behind.
    std::string().swap(u.in);
}

void close_all() {
    for (auto& u : units) close_entry(u);
}

unit_entry* find_unit(std::int32_t unit) {
    if (unit == console && console_entry.connected) return &console_entry;
    for (auto& u : units)
        if (u.connected && u.number == unit) return &u;
    return nullptr;
}

// With standard output closed at the start, the console has no file: every
// console write fails as on a closed descriptor.
void connect_console(bool output_open = true) {
    platform::init_console();
    console_entry.connected = true;
    console_entry.number = console;
    console_entry.path = "stdout";
    console_entry.file = output_open ? platform::standard_output() : platform::no_handle;
    console_entry.out.reserve(256);
}

int open_error_number(platform::open_failure why) {
    switch (why) {
        case platform::open_failure::denied: return err_permission;
        case platform::open_failure::missing_dir: return err_not_found;
        case platform::open_failure::bad_name: return err_file_name;
        case platform::open_failure::no_device: return err_no_device;
        case platform::open_failure::other: break;
    }
    return err_open;
}

}  // namespace

platform::open_failure platform::classify_open_error(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return open_failure::denied;
        // open_read_write creates a missing file, so when it fails with ENOENT the missing part is
        // normally a directory on the way to it.
        case ENOENT:
            return open_failure::missing_dir;
        case ENOTDIR:
        case ENAMETOOLONG:
            return open_failure::bad_name;
        case ENXIO:
        case ENODEV:
            return open_failure::no_device;
        default:
            return open_failure::other;
    }
}

unit_entry& connected_unit(std::int32_t unit) {
    if (unit_entry* u = find_unit(unit)) return *u;
    // No program writes to a unit it has not opened; say so plainly.
    error_line() << tag << ": severe (" << err_open << "): unit " << unit << " is not connected";
    close_all();
    std::exit(err_open);
}

// The programs pass the status "unknown" and the form "formatted" (or no
// form), as text or as the enumeration; every status and form opens alike.
void open_unit(std::int32_t unit, std::string_view name, std::string_view, std::string_view form) {
    open_unit(unit, name, status::unknown, form);
}

void open_unit(std::int32_t unit, std::string_view name, status, std::string_view) {
    // Opening a connected unit again connects it afresh.
    for (auto& u : units)
        if (u.connected && u.number == unit) close_entry(u);
    // A relative name is opened as it stands, so it always means that name
    // in the working directory; the full path is only what messages show.
    const std::string_view given = chars::trim_blanks(name);
    try {
        if (!console_entry.connected) connect_console();
        std::string path = platform::full_path(given);
        const std::string opened(given);

        int error = 0;
        bool read_only = false;
        platform::handle file = platform::open_read_write(opened, error);
        if (file == platform::no_handle) {
            platform::open_failure why = platform::classify_open_error(error);
            if (why == platform::open_failure::denied) {
                const int refusal = error;
                file = platform::open_read_only(opened, error);
                read_only = true;
                if (file == platform::no_handle) {
                    // Refused for reading and writing (a folder or file
                    // system that may not be written), then for reading
                    // alone: the refusal is the cause, whatever the second
                    // open met (a missing file, say). An immutable file
                    // (EPERM) is reported by what the second open met.
                    if (refusal != EPERM) fatal(err_permission, unit, path, refusal);
                    why = platform::classify_open_error(error);
                    fatal(why == platform::open_failure::denied ? err_permission : open_error_number(why),
                          unit, path, error);
                }
            } else {
                fatal(open_error_number(why), unit, path, error);
            }
        }

        unit_entry* slot = nullptr;
        for (auto& u : units)
            if (!u.connected) {
                slot = &u;
                break;
            }
        if (slot == nullptr) {
            platform::close(file);
            fatal(err_open, unit, path, 0);
        }
        unit_entry& u = *slot;
        u.number = unit;
        u.file = file;
        u.connected = true;
        u.path = std::move(path);
        u.read_only = read_only;
        u.regular_file = platform::is_regular_file(file);
        u.cut_pending = u.regular_file;
        u.position = 0;
        u.out.clear();
        u.out.reserve(256);
        u.in.clear();
        u.buffer.resize(read_chunk);
        u.buffer_pos = u.buffer_len = 0;
    } catch (const std::bad_alloc&) {
        fatal(err_open, unit, given, ENOMEM);
    }
}

void close_unit(std::int32_t unit) {
    if (unit == console) return;
    for (auto& u : units)
        if (u.connected && u.number == unit) close_entry(u);
}

void write_record(unit_entry& u) {
    if (u.read_only) fatal(err_read_only, u);
    if (u.file == platform::no_handle) fatal(err_write, u, EBADF);  // the console, closed at the start
    int error = 0;
    if (u.buffer_pos < u.buffer_len) {
        // Read-ahead past the last record read goes back, so the record
        // lands where reading left off.
        if (!platform::seek_back(u.file, u.buffer_len - u.buffer_pos, error)) fatal(err_write, u, error);
        u.position -= u.buffer_len - u.buffer_pos;
        u.buffer_pos = u.buffer_len = 0;
    }
    u.out += platform::line_end();
    if (!write_all(u.file, u.out.data(), u.out.size(), error)) {
        // What went out of this record is cut off again. The record's start
        // is known without asking; whether anything went out is asked of the
        // file's position, as a runtime may fail a write that wrote part of
        // its bytes without saying how many. The write's failure is the
        // cause to report, whether or not the cut succeeds.
        if (u.regular_file) cut_back(u.file, u.position);
        fatal(err_write, u, error);
    }
    u.position += u.out.size();
    if (u.cut_pending) {
        if (cut_here(u.file, error) == platform::cut_result::failed) fatal(err_write, u, error);
        u.cut_pending = false;
    }
}

void read_record(unit_entry& u) {
    u.in.clear();
    bool any = false;
    try {
        for (;;) {
            if (u.buffer_pos == u.buffer_len) {
                int error = 0;
                std::ptrdiff_t got = platform::read(u.file, u.buffer.data(), u.buffer.size(), error);
                if (got < 0) fatal(err_read, u, error);
                if (got == 0) break;
                u.buffer_pos = 0;
                u.buffer_len = static_cast<std::size_t>(got);
                u.position += u.buffer_len;
            }
            any = true;
            const char* start = u.buffer.data() + u.buffer_pos;
            std::size_t left = u.buffer_len - u.buffer_pos;
            const void* lf = std::memchr(start, '\n', left);
            if (lf != nullptr) {
                std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
                u.in.append(start, n);
                u.buffer_pos += n + 1;
                if (!u.in.empty() && u.in.back() == '\r') u.in.pop_back();
                break;
            }
            u.in.append(start, left);
            u.buffer_pos = u.buffer_len;
            // One more character may still be the CR of a CR LF.
            if (u.in.size() > max_record + 1) fatal(err_read, u);
        }
    } catch (const std::bad_alloc&) {
        fatal(err_read, u, ENOMEM);
    }
    // A last line without a line end is a record; nothing at all is the end.
    if (!any) fatal(err_end_of_file, u);
    if (u.in.size() > max_record) fatal(err_read, u);
}

void fatal(int number, std::int32_t unit, std::string_view path, int system_error) {
    if (system_error != 0) error_line() << tag << ": " << platform::error_text(system_error);
    error_line() << tag << ": severe (" << number << "): " << message_of(number) << ", unit " << unit << ", file "
                 << path;
    close_all();
    std::exit(number);
}

void fatal(int number, const unit_entry& u, int system_error) {
    fatal(number, u.number, u.path, system_error);
}

namespace {

// Called in a handler: one line saying what escaped.
[[noreturn]] void uncaught() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        error_line() << tag << ": " << platform::error_text(ENOMEM);
    } catch (const std::exception& e) {
        error_line() << tag << ": " << e.what();
    } catch (...) {
        error_line() << tag << ": unknown exception";
    }
    close_all();
    std::exit(exit_uncaught);
}

}  // namespace

void fail_run(int exit_status, std::string_view message) {
    error_line() << message;
    close_all();
    std::exit(exit_status);
}

void stop_run() {
    close_all();
    std::exit(0);
}

void end_run() { stop_run(); }

int start_run(void (*main_routine)()) {
    // The mode a run starts in: round to nearest, every exception masked
    // (the C runtime's default); the console is the default output unit.
    try {
        platform::init_process();
        connect_console(platform::secure_standard_streams());
        main_routine();
    } catch (...) {
        // The statements end their own failures, out of memory included;
        // whatever else escapes still ends the run here, never in an abort.
        uncaught();
    }
    end_run();
}

}  // namespace rec
