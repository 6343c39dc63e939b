// The record layer: numbered units on named files, free-form and
// fixed-format records, the fatal diagnostic and the start and end of a run.
// This is the one header a program includes.
//
// Every operation either succeeds or ends the run with the fatal diagnostic
// ("record: severe (N): ...") and exit status N, so callers never check.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "fp_mode.hpp"

namespace rec {

// The default output unit: the console (standard output), always connected.
inline constexpr std::int32_t console = -1;

// Open statuses. The programs only ever ask for "unknown".
enum class status { unknown };

// Connects `unit` to the file `name` (relative to the working directory),
// creating it if missing. The status and form are not looked at: every
// status opens like "unknown" and every form like "formatted".
void open_unit(std::int32_t unit, std::string_view name, std::string_view status_text,
               std::string_view form = {});
void open_unit(std::int32_t unit, std::string_view name, status st = status::unknown,
               std::string_view form = {});
// Disconnects the unit; the file stays. A unit not connected is left alone.
void close_unit(std::int32_t unit);

// A variable a read statement fills in.
class in_item {
public:
    enum class kind { i32, f64, f32 };
    in_item(std::int32_t& v) : kind_(kind::i32), ptr_(&v) {}
    in_item(double& v) : kind_(kind::f64), ptr_(&v) {}
    in_item(float& v) : kind_(kind::f32), ptr_(&v) {}
    kind type() const { return kind_; }
    std::int32_t& as_i32() const { return *static_cast<std::int32_t*>(ptr_); }
    double& as_f64() const { return *static_cast<double*>(ptr_); }
    float& as_f32() const { return *static_cast<float*>(ptr_); }

private:
    kind kind_;
    void* ptr_;
};

// A variable a free-form read fills in: an integer or a double. A single
// is read by a fixed format only.
class free_in_item : public in_item {
public:
    free_in_item(std::int32_t& v) : in_item(v) {}
    free_in_item(double& v) : in_item(v) {}
};

// A value a free-form write statement puts in its record.
class out_item {
public:
    enum class kind { text, i32, f64 };
    out_item(std::string_view text) : kind_(kind::text), text_(text) {}
    out_item(const char* text) : kind_(kind::text), text_(text) {}
    out_item(std::int32_t v) : kind_(kind::i32), i_(v) {}
    out_item(double v) : kind_(kind::f64), d_(v) {}
    kind type() const { return kind_; }
    std::string_view text() const { return text_; }
    std::int32_t i32() const { return i_; }
    double f64() const { return d_; }

private:
    kind kind_;
    std::string_view text_{};
    std::int32_t i_ = 0;
    double d_ = 0.0;
};

// One free-form read statement: takes values from as many records as the
// items need, then discards the rest of the last record. No items: skips
// one record.
void read_free(std::int32_t unit, std::initializer_list<free_in_item> items);

// One free-form write statement: one record.
void write_free(std::int32_t unit, std::initializer_list<out_item> items);

// One fixed-format write statement: one record built from `format` and the
// values. A format is written in the usual descriptor notation, items
// separated by commas: "text" literals (a doubled "" inside stands for one
// quote), Tn, TRn, [r]Ew.d, [r]Fw.d, [r]Gw.d and r( ... ) groups, e.g.
//     R"("Wing Span =",G15.6," ft")"
// A format that is malformed or has an Iw field aborts the program.
void write_fixed(std::int32_t unit, std::string_view format, std::initializer_list<double> values = {});

// One fixed-format read statement: takes the unit's next record and reads
// one variable from it by `format` (TRn, then Iw for an integer or Ew.d for
// a double or a single); the rest is discarded. A field of another kind
// aborts the program.
void read_fixed(std::int32_t unit, std::string_view format, in_item item);

// One line of a report: a free-form record of one text item, or a
// fixed-format record of one value.
struct report_line {
    std::string_view format;  // empty: a free-form record of `text`
    std::string_view text;
    double value = 0.0;
};
inline report_line text_line(std::string_view text) { return {{}, text, 0.0}; }
inline report_line value_line(std::string_view format, double value) { return {format, {}, value}; }
// Writes the lines in order, one statement each.
void write_lines(std::int32_t unit, std::initializer_list<report_line> lines);

// Plain stop: nothing printed, every unit closed, exit status 0.
[[noreturn]] void stop_run();
// What the start-up code does when a program's main routine returns.
[[noreturn]] void end_run();

// Ends the run for a reason of the program's own (not an input/output
// failure): writes `message` as one line on standard error, closes every
// unit and exits with `exit_status`.
[[noreturn]] void fail_run(int exit_status, std::string_view message);

// The start-up code: connects the console, leaves the floating-point mode at
// round to nearest with every exception masked, calls the program's main
// routine, then end_run(). The real main() of every program is this call.
int start_run(void (*main_routine)());

}  // namespace rec
