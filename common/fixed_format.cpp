// Fixed-format write and read statements: a format in descriptor notation
// is walked item by item, building or reading one record.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "chars.hpp"
#include "convert.hpp"
#include "edit.hpp"
#include "record.hpp"
#include "unit_table.hpp"

namespace rec {
namespace {

// Also the size of the character buffer in record_builder::field, so the width check in item() is
// what keeps an edited number inside that buffer.
constexpr int max_width = 255;

// Formats are constants of the programs: one that a statement cannot carry
// out is a fault in a program, not in its input.
[[noreturn]] void format_fault(const char* why, std::string_view format) {
    // The precision in %.*s bounds the print, since a string_view need not end in a null
    // character.
    std::fprintf(stderr, "record: %s: %.*s\n", why, static_cast<int>(format.size()), format.data());
    std::abort();
}

[[noreturn]] void malformed(std::string_view format) { format_fault("malformed format", format); }

// What a statement does with each item of its format.
class format_actions {
public:
    virtual ~format_actions() = default;
    // A literal text as written between its quotes (a doubled quote in it
    // stands for one).
    virtual void literal(std::string_view raw, char quote) = 0;
    // Columns count from 1; item() rejects column 0 before calling this.
    virtual void tab_to(int column) = 0;
    virtual void tab_right(int n) = 0;
    // A numeric field; false ends the statement here.
    virtual bool field(char descriptor, int w, int d) = 0;
};

// Recursive descent over the format text: walk() handles a comma-separated list, item() one
// element of it, and a parenthesised group goes back through walk(). The index i is passed by
// reference and always moves past what was consumed. whole_ keeps the full format for the fault
// message, because walk() may be looking at the inside of a group only.
class format_walker {
public:
    format_walker(std::string_view format, format_actions& actions) : whole_(format), actions_(actions) {}

    // Carries out the items of `items` in order; false once a field ended
    // the statement.
    bool walk(std::string_view items) {
        std::size_t i = 0;
        for (;;) {
            i = chars::skip_blanks(items, i);
            // An empty list, or one that ends after a comma, is complete here and counts as
            // success.
            if (i >= items.size()) return true;
            if (!item(items, i)) return false;
            i = chars::skip_blanks(items, i);
            if (i >= items.size()) return true;
            if (items[i] != ',') malformed(whole_);
            ++i;
        }
    }

private:
    int number(std::string_view s, std::size_t& i) {
        if (i >= s.size() || !chars::is_digit(s[i])) malformed(whole_);
        int n = 0;
        while (i < s.size() && chars::is_digit(s[i])) {
            n = n * 10 + (s[i] - '0');
            // Checked after each digit, so n is at most 100000 before the next multiplication and
            // the int cannot overflow, however many digits follow.
            if (n > 100000) malformed(whole_);
            ++i;
        }
        return n;
    }

    std::size_t closing_quote(std::string_view s, std::size_t open) {
        char quote = s[open];
        for (std::size_t j = open + 1; j < s.size(); ++j) {
            if (s[j] != quote) continue;
            // Two quotes in a row are text, not the end. With 'a''b' opened at 0, the quotes at 2
            // and 3 are stepped over and 5 is returned.
            if (j + 1 < s.size() && s[j + 1] == quote) {
                ++j;
                continue;
            }
            return j;
        }
        malformed(whole_);
    }

    std::size_t closing_paren(std::string_view s, std::size_t open) {
        int depth = 0;
        for (std::size_t j = open; j < s.size(); ++j) {
            if (s[j] == '"' || s[j] == '\'') {
                // Jumping over quoted text keeps a parenthesis inside a literal from changing the
                // depth.
                j = closing_quote(s, j);
            } else if (s[j] == '(') {
                ++depth;
            } else if (s[j] == ')' && --depth == 0) {
                return j;
            }
        }
        malformed(whole_);
    }

    // Expects i on a non-blank character and leaves it just past the item, where walk() looks for
    // the comma. Returns false only when a field ended the statement, also from inside nested
    // groups.
    bool item(std::string_view s, std::size_t& i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            std::size_t end = closing_quote(s, i);
            actions_.literal(s.substr(i + 1, end - i - 1), c);
            i = end + 1;
            return true;
        }
        int repeat = 1;
        if (chars::is_digit(c)) {
            repeat = number(s, i);
            if (repeat < 1 || i >= s.size()) malformed(whole_);
        }
        // Clearing this bit also changes punctuation, so the test for a parenthesis below looks at
        // s[i] itself and not at c.
        c = static_cast<char>(s[i] & ~0x20);  // upper case
        if (s[i] == '(') {
            std::size_t end = closing_paren(s, i);
            std::string_view inner = s.substr(i + 1, end - i - 1);
            i = end + 1;
            // Each pass walks the same text again, while the actions object keeps its position and
            // its next value: 2(F5.1,TR1) edits two successive values.
            for (int r = 0; r < repeat; ++r)
                if (!walk(inner)) return false;
            return true;
        }
        ++i;
        if (c == 'T') {
            if (i < s.size() && (s[i] & ~0x20) == 'R') {
                ++i;
                actions_.tab_right(number(s, i));
            } else {
                int column = number(s, i);
                if (column < 1) malformed(whole_);
                actions_.tab_to(column);
            }
            return true;
        }
        if (c != 'E' && c != 'F' && c != 'G' && c != 'I') malformed(whole_);
        int w = number(s, i);
        int d = 0;
        if (c != 'I') {
            if (i >= s.size() || s[i] != '.') malformed(whole_);
            ++i;
            d = number(s, i);
        }
        // Keeps the limits that the edit functions require of w, and d below w.
        if (w < 1 || w > max_width || (c != 'I' && d >= w)) malformed(whole_);
        for (int r = 0; r < repeat; ++r)
            if (!actions_.field(c, w, d)) return false;
        return true;
    }

    std::string_view whole_;
    format_actions& actions_;
};

// Builds the record by position, so a tab may move back and overwrite characters already placed.
class record_builder final : public format_actions {
public:
    record_builder(std::string_view format, std::string& record, std::initializer_list<double> values)
        : format_(format), record_(record), next_(values.begin()), end_(values.end()) {
        // put() overwrites in place, so text left from an earlier record would otherwise show
        // through.
        record_.clear();
    }

    void literal(std::string_view raw, char quote) override {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            put(raw[i]);
            // closing_quote() lets a quote into raw only as a pair, so the character skipped is
            // always its twin.
            if (raw[i] == quote) ++i;  // a doubled quote is one
        }
    }
    void tab_to(int column) override { pos_ = static_cast<std::size_t>(column - 1); }
    void tab_right(int n) override { pos_ += static_cast<std::size_t>(n); }

    bool field(char descriptor, int w, int d) override {
        // Output stops at the first field without a value: "A",F5.1,"B" with no values leaves just
        // A.
        if (next_ == end_) return false;
        double v = *next_++;
        char chars[max_width];
        switch (descriptor) {
            case 'E': edit::edit_e(chars, v, w, d); break;
            case 'F': edit::edit_f(chars, v, w, d); break;
            case 'G': edit::edit_g(chars, v, w, d); break;
            default: format_fault("no output field", format_);  // Iw reads only
        }
        for (int k = 0; k < w; ++k) put(chars[k]);
        return true;
    }

private:
    // Places one character at the position; columns skipped by a move
    // become blanks only once something is placed beyond them.
    void put(char c) {
        // After AB, a TR3 moves the position to 5; the next character C first appends three
        // blanks, giving AB, three blanks, C. A tab at the end of a format adds nothing.
        if (pos_ > record_.size()) record_.append(pos_ - record_.size(), ' ');
        if (pos_ < record_.size())
            record_[pos_] = c;
        else
            record_ += c;
        ++pos_;
    }

    std::string_view format_;
    std::string& record_;
    std::size_t pos_ = 0;
    // Points into the caller's initializer list, so the builder must not outlive the write call.
    const double* next_;
    const double* end_;
};

class record_reader final : public format_actions {
public:
    record_reader(std::string_view format, unit_entry& u, in_item item) : format_(format), u_(u), item_(item) {}

    void literal(std::string_view, char) override {}
    void tab_to(int column) override { pos_ = static_cast<std::size_t>(column - 1); }
    void tab_right(int n) override { pos_ += static_cast<std::size_t>(n); }

    // Iw reads an integer, Ew.d a double or a single.
    bool field(char descriptor, int w, int d) override {
        std::string_view rec = u_.in;
        // The position test comes first because substr throws when it starts beyond the end. A
        // field wholly past a short record is empty, which the conversions read as 0.
        std::string_view chars = pos_ < rec.size() ? rec.substr(pos_, static_cast<std::size_t>(w)) : "";
        // A comma ends a field early: I5 on 12,34 reads 12.
        std::size_t comma = chars.find(',');
        if (comma != std::string_view::npos) chars = chars.substr(0, comma);
        const in_item::kind kind = item_.type();
        convert::result r = convert::result::ok;
        // Descriptor and variable type must match, and F or G is a fault on input. For E, d
        // supplies a missing point: 1234 under E8.2 reads as 12.34.
        if (descriptor == 'I' && kind == in_item::kind::i32)
            r = convert::field_to_i32(chars, item_.as_i32());
        else if (descriptor == 'E' && kind == in_item::kind::f64)
            r = convert::field_to_f64(chars, d, item_.as_f64());
        else if (descriptor == 'E' && kind == in_item::kind::f32)
            r = convert::field_to_f32(chars, d, item_.as_f32());
        else
            format_fault("no input field for this variable", format_);
        if (r != convert::result::ok) fatal(err_conversion, u_);
        return false;  // the statement's one item has its value
    }

private:
    std::string_view format_;
    unit_entry& u_;
    in_item item_;
    std::size_t pos_ = 0;
};

}  // namespace

void write_fixed(std::int32_t unit, std::string_view format, std::initializer_list<double> values) {
    unit_entry& u = connected_unit(unit);
    // Only building the text is guarded, where the record string may have to grow.
    try {
        record_builder builder(format, u.out, values);
        format_walker(format, builder).walk(format);
    } catch (const std::bad_alloc&) {
        fatal(err_write, u, ENOMEM);
    }
    write_record(u);
}

void write_lines(std::int32_t unit, std::initializer_list<report_line> lines) {
    for (const report_line& line : lines) {
        // An empty format marks a plain text line; otherwise the line carries one value for its
        // format.
        if (line.format.empty())
            write_free(unit, {line.text});
        else
            write_fixed(unit, line.format, {line.value});
    }
}

void read_fixed(std::int32_t unit, std::string_view format, in_item item) {
    unit_entry& u = connected_unit(unit);
    // Must come before the walk, since the reader takes its fields from u.in.
    read_record(u);
    record_reader reader(format, u, item);
    format_walker(format, reader).walk(format);
}

}  // namespace rec
