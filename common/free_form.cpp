// Free-form read and write statements.
#include <cerrno>
#include <limits>
#include <new>

#include "chars.hpp"
#include "convert.hpp"
#include "edit.hpp"
#include "record.hpp"
#include "unit_table.hpp"

namespace rec {
namespace {

bool ends_value(char c) { return chars::is_blank(c) || c == ',' || c == '/'; }

// Takes the values of one read statement from the unit's records. A record
// end separates values like a blank; a value never spans two records.
class value_scanner {
public:
    enum class kind { number, null, slash };

    explicit value_scanner(unit_entry& u) : u_(u) {}

    kind next(std::string_view& text) {
        if (repeat_left_ > 0) {
            --repeat_left_;
            text = repeat_text_;
            return repeat_null_ ? kind::null : kind::number;
        }
        if (need_separator_) {
            // The separator after the previous value: blanks and record
            // ends, with at most one comma among them.
            skip_blanks();
            if (u_.in[col_] == ',') ++col_;
        }
        need_separator_ = true;
        skip_blanks();
        char c = u_.in[col_];
        if (c == ',') return kind::null;  // nothing between two commas
        if (c == '/') return kind::slash;
        std::size_t start = col_;
        while (col_ < u_.in.size() && !ends_value(u_.in[col_])) ++col_;
        text = std::string_view(u_.in).substr(start, col_ - start);
        return split_repeat(text);
    }

private:
    // Leaves col_ at a character that is no blank, reading further records
    // as needed (a record of blanks only is passed over).
    void skip_blanks() {
        for (;;) {
            col_ = chars::skip_blanks(u_.in, col_);
            if (col_ < u_.in.size()) return;
            read_record(u_);
            col_ = 0;
        }
    }

    // r*c stands for r copies of c, r* for r nulls. A count beyond what any
    // statement can take saturates: the repetitions left over are discarded
    // with the rest of the record anyway.
    kind split_repeat(std::string_view& text) {
        std::size_t i = 0;
        while (i < text.size() && chars::is_digit(text[i])) ++i;
        if (i == 0 || i >= text.size() || text[i] != '*') return kind::number;
        constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
        std::int32_t r = 0;
        for (std::size_t j = 0; j < i; ++j) {
            const int digit = text[j] - '0';
            r = r > (most - digit) / 10 ? most : r * 10 + digit;
        }
        if (r < 1) fatal(err_syntax, u_);
        std::string_view value = text.substr(i + 1);
        repeat_left_ = r - 1;
        repeat_null_ = value.empty();
        repeat_text_ = value;
        text = value;
        return repeat_null_ ? kind::null : kind::number;
    }

    unit_entry& u_;
    std::size_t col_ = 0;
    bool need_separator_ = false;
    std::int32_t repeat_left_ = 0;
    bool repeat_null_ = false;
    std::string_view repeat_text_;
};

void store(unit_entry& u, const free_in_item& item, std::string_view text) {
    if (convert::check_free(text) != convert::result::ok) fatal(err_syntax, u);
    // Past the character check only the conversion can fail; the item is an
    // integer or a double.
    const convert::result r = item.type() == in_item::kind::i32 ? convert::free_to_i32(text, item.as_i32())
                                                                : convert::free_to_f64(text, item.as_f64());
    if (r != convert::result::ok) fatal(err_conversion, u);
}

}  // namespace

void read_free(std::int32_t unit, std::initializer_list<free_in_item> items) {
    unit_entry& u = connected_unit(unit);
    read_record(u);
    if (items.size() == 0) return;  // one record passed over, whatever it holds
    value_scanner values(u);
    for (const free_in_item& item : items) {
        std::string_view text;
        switch (values.next(text)) {
            case value_scanner::kind::slash:
                return;
            case value_scanner::kind::null:
                continue;
            case value_scanner::kind::number:
                store(u, item, text);
                break;
        }
    }
    // The rest of the record, left-over repetitions included, is never looked at.
}

void write_free(std::int32_t unit, std::initializer_list<out_item> items) {
    unit_entry& u = connected_unit(unit);
    u.out.clear();
    bool after_text = false;
    char field[edit::free_double_width];
    try {
        for (const out_item& item : items) {
            switch (item.type()) {
                case out_item::kind::text:
                    if (!after_text) u.out += ' ';
                    u.out += item.text();
                    after_text = true;
                    break;
                case out_item::kind::i32:
                    edit::edit_free_int(field, item.i32());
                    u.out.append(field, edit::free_int_width);
                    after_text = false;
                    break;
                case out_item::kind::f64:
                    edit::edit_free_double(field, item.f64());
                    u.out.append(field, edit::free_double_width);
                    after_text = false;
                    break;
            }
        }
    } catch (const std::bad_alloc&) {
        fatal(err_write, u, ENOMEM);
    }
    write_record(u);
}

}  // namespace rec
