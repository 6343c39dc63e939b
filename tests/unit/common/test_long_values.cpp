// Free-form values of a million digits with exponents of ten million: the
// digit count and the exponent cancel exactly, the result is correctly
// rounded, and converting takes no memory of its own.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "convert.hpp"
#include "record.hpp"

namespace fs = std::filesystem;

// The replacement below pairs malloc with free; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

static std::size_t allocations = 0;
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using rec::convert::result;

constexpr std::size_t million = 1'000'000;
const double inf = INFINITY;

const char* name(result r) {
    switch (r) {
        case result::ok: return "ok";
        case result::syntax: return "syntax";
        case result::conversion: return "conversion";
    }
    return "?";
}

// 10^999999 written out: a 1 and 999999 zeros (a million digits).
std::string big() { return "1" + std::string(million - 1, '0'); }
// 10^-1000000 written out: a point, 999999 zeros and a 1 (a million digits).
std::string tiny() { return "0." + std::string(million - 1, '0') + "1"; }
// (1 + 2^-53) times 10^999999, the halfway point between 1 and the next
// double scaled up to a million digits; with `beyond`, plus 1 in the last.
std::string halfway_above_one(bool beyond) {
    std::string s = "100000000000000011102230246251565404236316680908203125";
    s += std::string(million - s.size() - 1, '0');
    s += beyond ? '1' : '0';
    return s;
}

std::string minus(std::string s) {
    s.insert(s.begin(), '-');
    return s;
}

struct row {
    const char* what;
    std::string text;
    result expected;
    double value;
};

TEST(LongValues, MillionDigitsAgainstExponentsOfTenMillion) {
    const std::string nines(30, '9');
    const std::vector<row> rows = {
        {"10^999999 * 10^-1000000", big() + "e-1000000", result::ok, 0.1},
        {"10^999999 * 10^-999999", big() + "E-999999", result::ok, 1.0},
        {"10^-1000000 * 10^1000000", tiny() + "d+1000000", result::ok, 1.0},
        {"10^-1000000 * 10^1000001, sign-only exponent", tiny() + "+1000001", result::ok, 10.0},
        {"10^999999 * 10^-10000000", big() + "e-10000000", result::ok, 0.0},
        {"-10^999999 * 10^-10000000", minus(big() + "e-10000000"), result::ok, -0.0},
        {"10^-1000000 * 10^-10000000", tiny() + "e-10000000", result::ok, 0.0},
        {"10^999999 * 10^10000000", big() + "e10000000", result::conversion, 0.0},
        {"10^-1000000 * 10^10000000", tiny() + "e+10000000", result::conversion, 0.0},
        {"-10^-1000000 * 10^10000000", minus(tiny() + "q10000000"), result::conversion, 0.0},
        // Exponents that 64-bit arithmetic would wrap round to -1 and to
        // the most negative value.
        {"10^999999 * 10^-(2^64 - 1)", big() + "e-18446744073709551615", result::ok, 0.0},
        {"10^-1000000 * 10^(2^64 - 1)", tiny() + "e18446744073709551615", result::conversion, 0.0},
        {"1 * 10^(2^63)", "1e9223372036854775808", result::conversion, 0.0},
        {"10^999999 * 10^-(30 nines)", big() + "e-" + nines, result::ok, 0.0},
        {"a tie between 1 and the next double goes to even", halfway_above_one(false) + "e-999999", result::ok, 1.0},
        {"a 1 a million digits on decides the tie", halfway_above_one(true) + "e-999999", result::ok,
         1.0 + DBL_EPSILON},
        {"and so for a negative value", minus(halfway_above_one(true) + "-999999"), result::ok, -1.0 - DBL_EPSILON},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(name(rec::convert::check_free(r.text)), name(result::ok));
        double v = 42.0;
        const std::size_t before = allocations;
        const result got = rec::convert::free_to_f64(r.text, v);
        EXPECT_EQ(allocations, before) << "the conversion allocated";
        EXPECT_EQ(name(got), name(r.expected));
        if (r.expected == result::ok)
            EXPECT_TRUE(v == r.value && std::signbit(v) == std::signbit(r.value)) << v;
        else
            EXPECT_EQ(v, 42.0) << "a failed conversion changed the variable";
    }
}

TEST(LongValues, IntegerItemsTruncateTheCancelledValue) {
    const std::pair<std::string, std::int32_t> rows[] = {
        {big() + "e-999999", 1},
        {big() + "e-1000000", 0},
        {tiny() + "e1000009", 1000000000},
        {tiny() + "e1000010", INT32_MIN},  // 10^10 does not fit
        {big() + "e10000000", INT32_MIN},  // nor does an overflow
    };
    for (const auto& [text, want] : rows) {
        SCOPED_TRACE(text.substr(text.size() - 12));
        std::int32_t v = 42;
        EXPECT_EQ(name(rec::convert::free_to_i32(text, v)), name(result::ok));
        EXPECT_EQ(v, want);
    }
}

// The same values in a deck, one to a record just under the 1 MiB bound.
TEST(LongValues, ReadFromADeck) {
    const fs::path deck = fs::temp_directory_path() / "long-values-deck";
    std::ofstream(deck, std::ios::binary) << big() << "e-1000000\n"
                                          << "2*" << tiny() << "e+1000000\n"
                                          << big() << "e-10000000\n";
    rec::open_unit(3, deck.string());
    double v[4] = {};
    rec::read_free(3, {v[0], v[1], v[2], v[3]});
    rec::close_unit(3);
    fs::remove(deck);
    EXPECT_EQ(v[0], 0.1);
    EXPECT_EQ(v[1], 1.0);
    EXPECT_EQ(v[2], 1.0);
    EXPECT_EQ(v[3], 0.0);
}

}  // namespace
