// Units, files, records and the free-form and fixed-format statements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#include <stdexcept>

#include "platform.hpp"
#include "record.hpp"
#include "test_folder.hpp"

namespace fs = std::filesystem;

// The replacement below pairs malloc with free; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts the allocations of the whole test binary, so a test can tell that
// a stretch of code allocates nothing; a test may also make the next
// allocation fail, as when memory runs out.
static std::size_t allocations = 0;
// One-shot switch for the operator new below. The death tests set it inside the statement that
// runs in the child process, so the test binary itself never sees a refusal.
static bool refuse_next_allocation = false;
// The default array and nothrow forms of new come through here too, so their requests are counted
// as well. A refused request also counts.
void* operator new(std::size_t n) {
    ++allocations;
    if (refuse_next_allocation) {
        // Dropped before the throw, so exactly one request fails and whatever reports the failure
        // can allocate again. Left set, it would make the diagnostic itself run out of memory.
        refuse_next_allocation = false;
        throw std::bad_alloc();
    }
    // new must return a distinct non-null pointer even for zero bytes, while malloc(0) may return
    // null, which would look like memory running out. Hence at least one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form has to be replaced along with the plain one, since either may be called for
// memory that came from malloc above. The size is not needed, as free knows its own blocks.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const std::string eol(rec::platform::line_end());

class RecordFiles : public TestFolder {};

// ---- free-form reading ----------------------------------------------------

struct ReadCase {
    // The file's content byte for byte, so a row decides its own line ends and whether the last
    // line has one.
    const char* deck;
    // Needs three entries in each row, as the loop indexes 0 to 2 without looking at the size.
    std::vector<double> want;  // NaN: the item kept its value
};

TEST_F(RecordFiles, FreeFormValuesTable) {
    // In "2* 7" the count has no value, so two items are passed over and 7 reaches the third. A
    // line end works as a blank: in "1\n,2\n3" the comma is still the one that ends the 1, while
    // in "1,\n,3" the second comma leaves an empty item. "1.5+03" is 1500, the exponent needing no
    // letter. Text after the last wanted item is not examined, so "4.5x" does no harm, and surplus
    // repeats of "5*3" are dropped.
    const ReadCase cases[] = {
        {"1 2 3", {1, 2, 3}},
        {"1,2,3", {1, 2, 3}},
        {"  1 ,\t2 ,3  ", {1, 2, 3}},
        {"1\n\n  \t \n2\n3\n", {1, 2, 3}},
        {"1\r\n2\r\n3\r\n", {1, 2, 3}},
        {"1\n2\n3", {1, 2, 3}},  // last line without a line end
        {"3*1.5", {1.5, 1.5, 1.5}},
        {"2*1.5 7", {1.5, 1.5, 7}},
        {"2* 7", {nan_value, nan_value, 7}},
        {"1,,3", {1, nan_value, 3}},
        {"1, ,3", {1, nan_value, 3}},
        {",2,3", {nan_value, 2, 3}},
        {"1,\n,3", {1, nan_value, 3}},
        {"1\n,2\n3", {1, 2, 3}},
        {"1 / 9 9", {1, nan_value, nan_value}},
        {"1,2/", {1, 2, nan_value}},
        {"/ 1 2 3", {nan_value, nan_value, nan_value}},
        {"1 2 3 no number here 4.5x", {1, 2, 3}},
        {"1 2 5*3", {1, 2, 3}},
        {"1.5+03 -2.5D-1 1q2", {1500, -0.25, 100}},
        {"2147483648*1.5", {1.5, 1.5, 1.5}},  // counts of any size
        {"1 99999999999999999999*2", {1, 2, 2}},
        {"1 2 2147483648*", {1, 2, nan_value}},
        {"0001*4 2 3", {4, 2, 3}},
        {"+.5 -7. 1e-400", {0.5, -7, 0}},
        {"Inf -infinity NaN", {INFINITY, -INFINITY, nan_value}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.deck);
        put("deck", c.deck);
        rec::open_unit(3, path("deck"), "unknown");
        // NaN marks an item the read left alone. In the last row, where the deck itself holds NaN,
        // item 3 would pass either way.
        double v[3] = {nan_value, nan_value, nan_value};
        rec::read_free(3, {v[0], v[1], v[2]});
        // The next case rewrites the deck and opens unit 3 again, so the unit is given up here and
        // every case starts at its own first record.
        rec::close_unit(3);
        for (int i = 0; i < 3; ++i) {
            // NaN is unequal to itself, so EXPECT_EQ would fail on an item that rightly kept its
            // value.
            if (std::isnan(c.want[i]))
                EXPECT_TRUE(std::isnan(v[i])) << "item " << i + 1;
            else
                EXPECT_EQ(v[i], c.want[i]) << "item " << i + 1;
        }
    }
}

TEST_F(RecordFiles, FreeFormIntegersTruncateWhenWrittenWithPointOrExponent) {
    put("deck", "7.9 -7.9 1e10 -2147483648 12\n");
    rec::open_unit(3, path("deck"));
    std::int32_t v[5] = {};
    rec::read_free(3, {v[0], v[1], v[2], v[3], v[4]});
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], -7);
    // 1e10 does not fit 32 bits. Written with an exponent it yields the lowest integer and no
    // error, whereas plain digits out of range end the run, as IntegerOutOfRangeIsAConversionError
    // expects.
    EXPECT_EQ(v[2], std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(v[3], std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(v[4], 12);
}

TEST_F(RecordFiles, StatementsTakeRecordsInTurn) {
    // A statement ends on the record of its last value; the next statement
    // starts on the record after it. A read with no items passes over one
    // record, even one of numbers.
    put("deck", "1 2\n3 4 5\n6 7\n8\n9\n");
    rec::open_unit(1, path("deck"));
    double a = 0, b = 0, c = 0, d = 0;
    // Takes 1 and 2 from the first record and 3 from the second; "4 5" is lost with the rest of
    // that record. The next read therefore finds 6, the empty one passes over 8, and the last one
    // gets 9.
    rec::read_free(1, {a, b, c});
    EXPECT_EQ(c, 3);
    rec::read_free(1, {d});
    EXPECT_EQ(d, 6);
    rec::read_free(1, {});
    rec::read_free(1, {a});
    EXPECT_EQ(a, 9);
}

TEST_F(RecordFiles, ReadingAfterTheLastRecordIsEndOfFile) {
    // Two values for three items: the read goes on to a further record for the third and finds
    // none. Running out in the middle of a list is the same error as having nothing to read at
    // all.
    put("deck", "1 2\n");
    EXPECT_EXIT(
        {
            rec::open_unit(3, path("deck"));
            double a[3];
            rec::read_free(3, {a[0], a[1], a[2]});
        },
        ::testing::ExitedWithCode(24), "record: severe \\(24\\): end-of-file during read, unit 3, file .*deck");
}

struct BadDeck {
    const char* deck;
    // 59 when the text does not have the form of a value, 64 when it starts like one but cannot be
    // converted.
    int status;
};

TEST_F(RecordFiles, BadValuesEndTheRunAtAnyPlaceInTheList) {
    // The same fault is put at the first, second and third item, because values already taken must
    // not change the outcome. A repeat count of zero is a syntax error, also as "000*5". Status 64
    // covers overflow ("1e400"), an exponent letter without digits ("1E") and a word that only
    // begins like infinity.
    const BadDeck cases[] = {
        {"x4.5 2 3", 59},  {"1 4.5x 3", 59},  {"1 2 4.5x", 59},     {"1.2.3 2 3", 59},
        {"1 --5 3", 59},   {"1 2 +", 59},     {"1 2 0*5", 59},      {"1 000*5 3", 59},
        {"1e400 2 3", 64},
        {"1 1e400 3", 64}, {"1 2 1e400", 64}, {"1 2 1E", 64},       {"1 2 Infinite", 64},
    };
    for (const BadDeck& c : cases) {
        SCOPED_TRACE(c.deck);
        put("deck", c.deck);
        const char* message = c.status == 59 ? "list-directed I/O syntax error" : "input conversion error";
        EXPECT_EXIT(
            {
                rec::open_unit(3, path("deck"));
                double a[3];
                rec::read_free(3, {a[0], a[1], a[2]});
            },
            ::testing::ExitedWithCode(c.status), std::string("severe \\(") + std::to_string(c.status) + "\\): " + message);
    }
}

TEST_F(RecordFiles, IntegerOutOfRangeIsAConversionError) {
    // No point and no exponent, so this goes the strict way of integers and is refused instead of
    // being turned into the lowest integer.
    put("deck", "99999999999\n");
    EXPECT_EXIT(
        {
            rec::open_unit(3, path("deck"));
            std::int32_t i;
            rec::read_free(3, {i});
        },
        ::testing::ExitedWithCode(64), "input conversion error, unit 3");
}

// A record of up to 1 MiB (1048576 characters, the line end not counted) is
// read; a longer one ends the run before it fills memory.
TEST_F(RecordFiles, RecordsAreBounded) {
    // The digit and 1048575 blanks make exactly 1048576 characters, so a single further blank is
    // the smallest excess. The digit comes first so that the value read shows the start of the
    // record was kept.
    const std::string longest = "1" + std::string((std::size_t{1} << 20) - 1, ' ');
    const std::pair<std::string, bool> cases[] = {
        {longest + "\n", true},     {longest + "\r\n", true}, {longest, true},
        {longest + " \n", false},   {longest + " ", false},   {longest + "\r", false},  // a CR not before LF counts
        {longest + " \r\n", false},
    };
    for (const auto& [deck, fits] : cases) {
        // The size stands in for the deck, which would put a megabyte of blanks into the log of a
        // failure.
        SCOPED_TRACE(deck.size());
        put("deck", deck);
        if (fits) {
            rec::open_unit(3, path("deck"));
            double v = 0;
            rec::read_free(3, {v});
            rec::close_unit(3);
            EXPECT_EQ(v, 1.0);
        } else {
            EXPECT_EXIT(
                {
                    rec::open_unit(3, path("deck"));
                    double v;
                    rec::read_free(3, {v});
                },
                ::testing::ExitedWithCode(39), "^record: severe \\(39\\): error during read, unit 3, file .*deck\r?\n$");
        }
    }
}

// Memory running out in any statement ends the run through the diagnostic
// of that statement, with the system's text for it first.
TEST_F(RecordFiles, OutOfMemoryEndsTheRunThroughTheDiagnostic) {
    // The refusal only fires if the statement asks for memory, so each one gets something large: a
    // record of 100000 digits to read, a text of 1000 characters to write, and a format that moves
    // to column 2000.
    put("deck", std::string(100000, '1') + "\n");
    const std::string long_text(1000, 'x');
    // Built beforehand: calling path() after the flag is set could use up the refusal outside the
    // open that is being tested.
    const std::string deck = path("deck");
    EXPECT_EXIT(
        {
            refuse_next_allocation = true;
            rec::open_unit(3, deck);
        },
        ::testing::ExitedWithCode(30), "^record: .+\r?\nrecord: severe \\(30\\): open failure, unit 3, file .*deck\r?\n$");
    EXPECT_EXIT(
        {
            rec::open_unit(3, path("deck"));
            refuse_next_allocation = true;
            double v;
            rec::read_free(3, {v});
        },
        ::testing::ExitedWithCode(39), "^record: .+\r?\nrecord: severe \\(39\\): error during read, unit 3, file .*deck\r?\n$");
    // The unit is opened before the flag is set, so the failure belongs to the write and ends with
    // 38 instead of the 30 of an open. The string_view hands over the text without a copy that
    // could take the refusal.
    EXPECT_EXIT(
        {
            rec::open_unit(2, path("out"));
            refuse_next_allocation = true;
            rec::write_free(2, {std::string_view(long_text)});
        },
        ::testing::ExitedWithCode(38), "^record: .+\r?\nrecord: severe \\(38\\): error during write, unit 2, file .*out\r?\n$");
    EXPECT_EXIT(
        {
            rec::open_unit(2, path("out"));
            refuse_next_allocation = true;
            rec::write_fixed(2, R"(T2000,"x")");
        },
        ::testing::ExitedWithCode(38), "^record: .+\r?\nrecord: severe \\(38\\): error during write, unit 2, file .*out\r?\n$");
}

// Nothing a main routine throws leaves the program: the run ends with a line
// on standard error and status 1, its units closed.
TEST_F(RecordFiles, NoExceptionLeavesARun) {
    EXPECT_EXIT(rec::start_run([] { throw std::bad_alloc(); }), ::testing::ExitedWithCode(1), "^record: .+\r?\n$");
    // For a standard exception the line carries its what() text. The thrown int below has none, so
    // a fixed text takes its place.
    EXPECT_EXIT(rec::start_run([] { throw std::runtime_error("a fault"); }), ::testing::ExitedWithCode(1),
                "^record: a fault\r?\n$");
    EXPECT_EXIT(rec::start_run([] { throw 7; }), ::testing::ExitedWithCode(1), "^record: unknown exception\r?\n$");
}

// ---- standard streams -----------------------------------------------------

void close_descriptor(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
}

std::string deck_path;  // for the main routines below, which take no arguments

// A run started with a standard stream closed: no file takes its descriptor,
// and a console write to a closed standard output is a write error.
TEST_F(RecordFiles, ClosedStandardStreamsAreTakenByNoFile) {
    deck_path = path("deck");
    put("deck", "35.0 175.0\n");
    // The system gives a new file the lowest free descriptor. With 1 closed, the deck could become
    // standard output and the console record would be written into it. The write must fail
    // instead, and the deck is compared afterwards to show that nothing reached it.
    EXPECT_EXIT(
        {
            close_descriptor(1);
            rec::start_run([] {
                rec::open_unit(3, deck_path);
                rec::write_free(rec::console, {"iflag,tout", std::int32_t{1}, 0.0});
            });
        },
        ::testing::ExitedWithCode(38),
        "^record: .+\r?\nrecord: severe \\(38\\): error during write, unit -1, file stdout\r?\n$");
    EXPECT_EQ(get("deck"), "35.0 175.0\n");
    // The same for standard error, where the end-of-file message would be what lands in the deck.
    // Four items against two values force that message. It has nowhere to go, so the captured
    // output is empty, but the status is still 24.
    EXPECT_EXIT(
        {
            close_descriptor(2);
            rec::start_run([] {
                rec::open_unit(3, deck_path);
                double v[4];
                rec::read_free(3, {v[0], v[1], v[2], v[3]});
            });
        },
        ::testing::ExitedWithCode(24), "^$");
    EXPECT_EQ(get("deck"), "35.0 175.0\n");
}

// ---- fixed-format reading -------------------------------------------------

TEST_F(RecordFiles, FixedColumnsWithLabels) {
    // TR5 skips the label's five columns and the field takes the columns after it, ending early
    // where the record does. Blanks inside a field are ignored, so "1 2 3 . 4 5" is 123.45, and a
    // comma ends the field, so "1.5D+03,99" is 1500. "ab" ends before its field begins, which
    // reads as zero.
    put("deck",
        "neq          2\n"
        "mass 1.0\n"
        "kk   1\n"
        "cc   1 2 3 . 4 5\n"
        "ff   1.5D+03,99\n"
        "initial x0  0.1\n"
        "ab\n");
    rec::open_unit(1, path("deck"));
    std::int32_t neq = 0;
    // short_line starts at 7 so that the expected zero can only come from the read.
    double mm = 0, kk = 0, cc = 0, ff = 0, short_line = 7;
    float v0 = 0;
    rec::read_fixed(1, "TR5, I10", neq);
    rec::read_fixed(1, "TR5, E15.6", mm);
    rec::read_fixed(1, "TR5, E15.6", kk);
    rec::read_fixed(1, "TR5, E15.6", cc);
    rec::read_fixed(1, "TR5, E15.6", ff);
    rec::read_fixed(1, "TR12, E15.6", v0);
    rec::read_fixed(1, "TR5, E15.6", short_line);
    EXPECT_EQ(neq, 2);
    EXPECT_EQ(mm, 1.0);
    EXPECT_EQ(kk, 1.0e-6);  // no point: the last six digits are decimals
    EXPECT_EQ(cc, 123.45);
    EXPECT_EQ(ff, 1500.0);
    EXPECT_EQ(v0, 0.1f);
    EXPECT_EQ(short_line, 0.0);
}

TEST_F(RecordFiles, FixedFieldErrors) {
    // The first has a point in an integer field, the second is one above the largest 32-bit
    // integer, and the third overflows a double.
    const std::pair<const char*, const char*> cases[] = {
        {"     1.5", "TR5, I10"},
        {"     2147483648", "TR5, I10"},
        {"     1e400", "TR5, E15.6"},
    };
    for (const auto& [deck, format] : cases) {
        SCOPED_TRACE(deck);
        put("deck", deck);
        EXPECT_EXIT(
            {
                rec::open_unit(1, path("deck"));
                if (std::string_view(format).find('I') != std::string_view::npos) {
                    // The variable's type has to suit the field's letter. Otherwise the statement
                    // aborts over its format and the conversion is never tried.
                    std::int32_t i;
                    rec::read_fixed(1, format, i);
                } else {
                    double d;
                    rec::read_fixed(1, format, d);
                }
            },
            ::testing::ExitedWithCode(64), "input conversion error, unit 1");
    }
    // One record for two reads. The first succeeds although "x" is shorter than the skipped
    // columns; the second has no record left.
    put("deck", "x\n");
    EXPECT_EXIT(
        {
            rec::open_unit(1, path("deck"));
            double d;
            rec::read_fixed(1, "TR5, E15.6", d);
            rec::read_fixed(1, "TR5, E15.6", d);
        },
        ::testing::ExitedWithCode(24), "end-of-file during read, unit 1");
}

TEST_F(RecordFiles, LowestIntegerInAWideField) {
    // The sign and ten digits need eleven columns, hence I11. The digits alone are one more than
    // the largest integer, so the value fits only together with its sign.
    put("deck", "     -2147483648");
    rec::open_unit(1, path("deck"));
    std::int32_t i = 0;
    rec::read_fixed(1, "TR5, I11", i);
    EXPECT_EQ(i, std::numeric_limits<std::int32_t>::min());
}

// ---- writing records ------------------------------------------------------

std::string lines(std::initializer_list<std::string> records) {
    std::string s;
    for (const auto& r : records) s += r + eol;
    return s;
}

TEST_F(RecordFiles, FreeFormRecords) {
    rec::open_unit(2, path("out"), "unknown");
    // Every free-form record begins with a blank of its own. An integer takes 12 columns; a zero
    // is shown with an exponent, while 0.5 on the next line has blanks in the exponent's place.
    rec::write_free(2, {"iflag,tout", std::int32_t{1}, 0.0});
    rec::write_free(2, {"iflag,tout", std::int32_t{2}, 0.5});
    rec::write_free(2, {" "});
    // Neighbouring texts are joined without a separator, giving "ab"; the blanks around 2.5 belong
    // to the number's own field.
    rec::write_free(2, {"a", "b", 2.5, "c"});
    rec::write_free(2, {"    Convergence difference:", 1400.0});
    rec::close_unit(2);
    EXPECT_EQ(get("out"), lines({
                              " iflag,tout           1  0.000000000000000E+000",
                              " iflag,tout           2  0.500000000000000     ",
                              "  ",
                              " ab   2.50000000000000      c",
                              "     Convergence difference:   1400.00000000000     ",
                          }));
}

TEST_F(RecordFiles, FixedFormatRecords) {
    rec::open_unit(2, path("out"));
    double row[14];
    for (int i = 0; i < 14; ++i) row[i] = 1234.5678;
    rec::write_fixed(2, R"(" ",14(G13.8,TR2))",
                     {row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9], row[10],
                      row[11], row[12], row[13]});
    rec::write_fixed(2, R"(" ",T4,"Wing",T18,"H. Tail",T33,"V. Tail",T47,"Fuselage",T62,"Main Gear",T77,)"
                        R"("Nose Gear",T92,"Engines",T107,"Fuel Sys",T122,"Controls",T137,"Hydraulics",T152,)"
                        R"("Avionics",T167,"Electrical",T181,"A/C&Anti-Ice",T196,"Total Empty")");
    rec::write_fixed(2, R"(" ")");
    rec::write_fixed(2, R"("Wing Span =",G15.6," ft")", {35.0});
    rec::write_fixed(2, "3E15.6", {0.0, 0.5, -0.372337});
    rec::write_fixed(2, R"("it""s",TR5)");
    // "a" is in column 1, TR3 moves on from column 2 to 5 for "b", and T2 goes back to put "c" in
    // column 2. The columns skipped stay blank: "ac  b".
    rec::write_fixed(2, R"("a",TR3,"b",T2,"c")");
    rec::close_unit(2);

    std::istringstream in(get("out"));
    std::vector<std::string> got;
    for (std::string r; std::getline(in, r);) {
        // getline leaves the CR of a CR LF line end, which would otherwise count in the sizes
        // below.
        if (!r.empty() && r.back() == '\r') r.pop_back();
        got.push_back(r);
    }
    ASSERT_EQ(got.size(), 7u);
    std::string want_row = " ";
    // G13.8 shows 1234.5678 with eight digits, four of them after the point, in 9 columns, and
    // fills the exponent's 4 columns with blanks.
    for (int i = 0; i < 14; ++i) want_row += "1234.5678    " + std::string(i < 13 ? "  " : "");
    EXPECT_EQ(got[0], want_row);
    // 1 blank, 14 fields of 13 and 13 gaps of 2: 1 + 182 + 26 = 209.
    EXPECT_EQ(got[0].size(), 209u);  // the move after the last field adds nothing
    // The last heading starts in column 196 and has 11 characters, so the record ends at 206.
    EXPECT_EQ(got[1].size(), 206u);
    EXPECT_EQ(got[1].substr(0, 22), "   Wing          H. Ta");
    EXPECT_EQ(got[1].substr(195), "Total Empty");
    EXPECT_EQ(got[2], " ");
    EXPECT_EQ(got[3], "Wing Span =    35.0000     ft");
    EXPECT_EQ(got[4], "   0.000000E+00   0.500000E+00  -0.372337E+00");
    EXPECT_EQ(got[5], "it\"s");
    EXPECT_EQ(got[6], "ac  b");
}

// Formats are constants of the programs: a statement that cannot carry out
// its format aborts, with the format named, before it writes anything.
std::string fault_out;  // for the statements below, which take no arguments

TEST_F(RecordFiles, FormatsAStatementCannotCarryOutAbort) {
    fault_out = path("out");
    put("deck", "     12345678901234567890\n");
    deck_path = path("deck");
    const struct {
        void (*statement)();
        const char* message;
    } cases[] = {
        {[] { rec::write_fixed(2, "F5.1,I5", {1.0, 2.0}); }, "no output field: F5.1,I5"},
        {[] { rec::write_fixed(2, "G15", {1.0}); }, "malformed format: G15"},
        {[] { std::int32_t i; rec::read_fixed(3, "TR5, E15.6", i); }, "no input field for this variable: TR5, E15.6"},
        {[] { double d; rec::read_fixed(3, "TR5, I10", d); }, "no input field for this variable: TR5, I10"},
        {[] { double d; rec::read_fixed(3, "TR5, F15.6", d); }, "no input field for this variable: TR5, F15.6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Every child opens the output anew and its first record cuts what the child before left,
        // so each case starts from the same file. EXPECT_DEATH accepts any end but a normal exit
        // with 0, which suits an abort.
        EXPECT_DEATH(
            {
                rec::open_unit(2, fault_out);
                rec::open_unit(3, deck_path);
                rec::write_free(2, {"kept"});
                c.statement();
            },
            std::string("^record: ") + c.message + "\r?\n");
        // For "F5.1,I5" this also shows that the first value, which has a fitting field, was not
        // written ahead of the fault.
        EXPECT_EQ(get("out"), lines({" kept"}));
    }
}

// ---- files ----------------------------------------------------------------

TEST_F(RecordFiles, OpenCreatesAnEmptyFileAndTheFirstRecordCutsAnOldOne) {
    // Longer than the two records written below, so any rest of the old text would show. The file
    // "kept" is opened but never written, which must leave it whole.
    put("old", "line one of an old file\nline two\nline three\n");
    put("kept", "nothing is written to this one\n");
    rec::open_unit(2, path("old"));
    rec::open_unit(4, path("kept"));
    rec::open_unit(7, path("new"));
    EXPECT_TRUE(fs::exists(path("new")));
    EXPECT_EQ(get("new"), "");
    rec::write_free(2, {"first"});
    // Nothing is held back: the record is in the file when the statement ends.
    EXPECT_EQ(get("old"), lines({" first"}));
    rec::write_free(2, {"second"});
    EXPECT_EQ(get("old"), lines({" first", " second"}));
    rec::close_unit(2);
    rec::close_unit(4);
    rec::close_unit(7);
    EXPECT_EQ(get("kept"), "nothing is written to this one\n");
    EXPECT_EQ(get("new"), "");
}

TEST_F(RecordFiles, WritingRecordsAllocatesNothingOnceTheUnitIsOpen) {
    rec::open_unit(2, path("out"));
    // One record ahead of the count, so that whatever the unit sets up on first use is not held
    // against the loop.
    rec::write_fixed(2, R"(" ",14(G13.8,TR2))", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    std::size_t before = allocations;
    for (int i = 0; i < 100; ++i) {
        rec::write_fixed(2, R"(" ",14(G13.8,TR2))", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14.0 * i});
        rec::write_fixed(2, "3E15.6", {0.5 * i, 1.0, -2.0});
        rec::write_free(2, {"    Convergence difference:", 1.0 / (i + 1)});
        rec::write_free(2, {"iflag,tout", std::int32_t{i}, 2.5});
    }
    EXPECT_EQ(allocations, before);
    rec::close_unit(2);
}

TEST_F(RecordFiles, NamesAreTrimmedAndRelativeToTheWorkingDirectory) {
    fs::path cwd = fs::current_path();
    fs::current_path(dir_);
    rec::open_unit(3, "  AeroInput  ");
    // Put back before the checks, as the working directory belongs to the whole process and later
    // tests would inherit the change. The block further down changes it only in its child.
    fs::current_path(cwd);
    rec::close_unit(3);
    EXPECT_TRUE(fs::exists(path("AeroInput")));
    EXPECT_EXIT(
        {
            fs::current_path(dir_);
            rec::open_unit(3, " AeroInput");
            rec::read_free(3, {});
        },
        ::testing::ExitedWithCode(24), "unit 3, file .*records-.*.AeroInput\r?\n$");
}

TEST_F(RecordFiles, EveryUnitIsClosedAndCompleteAfterStop) {
    // Neither unit is closed by hand, so the complete files seen by the parent afterwards are the
    // work of stop_run. The pattern asks for an empty standard error.
    EXPECT_EXIT(
        {
            rec::open_unit(2, path("a"));
            rec::open_unit(4, path("b"));
            rec::write_free(2, {"x"});
            rec::write_fixed(4, "G15.6", {1.0});
            rec::stop_run();
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(get("a"), lines({" x"}));
    EXPECT_EQ(get("b"), lines({"    1.00000    "}));
}

TEST_F(RecordFiles, RunEndsWithTheProgramsOwnStatus) {
    // The message stands alone, without the "record: " that the layer's own diagnostics begin
    // with.
    EXPECT_EXIT(rec::fail_run(3, "did not converge"), ::testing::ExitedWithCode(3), "^did not converge\r?\n$");
}

// ---- failures of the file system ------------------------------------------

TEST_F(RecordFiles, OpenFailures) {
    put("plain", "a regular file\n");
    fs::create_directory(path("folder"));
    struct {
        std::string name;
        int status;
        // A pattern, in which the dot between folder and name matches the separator of either
        // platform.
        const char* message;
    } cases[] = {
        {path("missing/deck"), 29, "file not found, unit 3, file .*missing.deck"},
        {path("folder"), 30, "open failure, unit 3, file .*folder"},
        {path("plain/deck"), 43, "file name specification error, unit 3, file .*plain.deck"},
        {path(std::string(300, 'n')), 43, "file name specification error, unit 3, file .*nnnn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        if (c.status == 43) continue;  // these system errors have other names on Windows
#endif
        EXPECT_EXIT(rec::open_unit(3, c.name), ::testing::ExitedWithCode(c.status),
                    std::string("^record: .*\r?\nrecord: severe \\(") + std::to_string(c.status) + "\\): " + c.message);
    }
}

#ifndef _WIN32
TEST_F(RecordFiles, CreatedFilesAreReadWriteForAllLessTheCreationMask) {
    // Each mask leaves a write bit that another fixed mode would lack.
    const std::pair<mode_t, fs::perms> cases[] = {
        {027, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {002, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read},
        {0, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write},
    };
    // The expected permissions are 0666 without the bits of the mask: 027 leaves 0640, 002 leaves
    // 0664 and 0 leaves all of 0666.
    for (const auto& [mask, want] : cases) {
        SCOPED_TRACE(mask);
        // The mask only matters when a file is created, so the one from the previous case has to
        // go first.
        fs::remove(path("new"));
        // The creation mask is one setting for the whole process, so it is held just for the open,
        // which is what creates the file.
        mode_t saved = ::umask(mask);
        rec::open_unit(2, path("new"));
        ::umask(saved);
        rec::close_unit(2);
        EXPECT_EQ(fs::status(path("new")).permissions(), want);
    }
}

TEST_F(RecordFiles, SocketIsNoDevice) {
    // Opening a local socket by name reports that no such device exists.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = path("sock");
    // sun_path is a small fixed array. The strict bound leaves room for a final zero, which copy
    // does not write and which comes from the empty initializer of addr.
    ASSERT_LT(name.size(), sizeof addr.sun_path);
    name.copy(addr.sun_path, name.size());
    // Binding is what makes the socket appear in the folder under its name; nothing needs to
    // listen on it.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EXIT(rec::open_unit(4, name), ::testing::ExitedWithCode(42),
                "^record: .*\nrecord: severe \\(42\\): no such device, unit 4, file .*sock\n$");
    ::close(s);
}

TEST_F(RecordFiles, WriteToAFullDeviceIsAWriteError) {
    // This device opens normally and refuses each write for lack of space, so the status is 38 and
    // not that of a failed open.
    EXPECT_EXIT(
        {
            rec::open_unit(2, "/dev/full");
            rec::write_free(2, {"x"});
        },
        ::testing::ExitedWithCode(38),
        "^record: No space left on device\nrecord: severe \\(38\\): error during write, unit 2, file /dev/full\n$");
}

TEST_F(RecordFiles, FailedSystemReadIsAReadError) {
    // The process's own memory file can be opened, but reading its first
    // page (never mapped) fails in the system call.
    EXPECT_EXIT(
        {
            rec::open_unit(1, "/proc/self/mem");
            rec::read_free(1, {});
        },
        ::testing::ExitedWithCode(39), "^record: .*\nrecord: severe \\(39\\): error during read, unit 1, file /proc/self/mem\n$");
}
#endif

}  // namespace
