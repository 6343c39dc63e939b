// A record is in its file whole or not at all: a write that fails after part
// of the record went out is cut back to where the record began.
//
// This binary has a system write of its own in place of the layer's: it
// passes every write through, except on the handle it is told to stop, where
// it writes at most `piece` bytes a call and fails once `room` bytes of the
// record have gone out, as a full disk or a file-size limit does. Told to
// hide, it fails the call that fills the room without saying that it wrote
// anything, as some runtimes do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform.hpp"
#include "record.hpp"
#include "unit_table.hpp"
#include "test_folder.hpp"

namespace {

struct stopping_write {
    rec::platform::handle handle = rec::platform::no_handle;
    std::size_t room = 0;
    std::size_t piece = SIZE_MAX;
    bool hides = false;
    int error = 0;
    int calls = 0;
};

std::ptrdiff_t system_write(rec::platform::handle h, const char* data, std::size_t n) {
#ifdef _WIN32
    return _write(h, data, static_cast<unsigned>(n));
#else
    return ::write(h, data, n);
#endif
}
stopping_write seam;

}  // namespace

namespace rec::platform {

std::ptrdiff_t write_some(handle h, const char* data, std::size_t n, int& error) {
    if (h == seam.handle) {
        ++seam.calls;
        if (seam.hides && n > seam.room) {
            system_write(h, data, seam.room);
            seam.room = 0;
        }
        if (seam.room == 0) {
            error = seam.error;
            return -1;
        }
        n = std::min({n, seam.room, seam.piece});
        seam.room -= n;
    }
    const std::ptrdiff_t put = system_write(h, data, n);
    if (put <= 0) {
        error = put < 0 ? errno : ENOSPC;
        return -1;
    }
    error = 0;
    return put;
}

}  // namespace rec::platform

namespace {

namespace fs = std::filesystem;

const std::string eol(rec::platform::line_end());

class WholeRecords : public TestFolder {
protected:
    void TearDown() override {
        seam = stopping_write{};
        TestFolder::TearDown();
    }
};

// The free-form record of one text item: a blank, the text, the line end.
std::string record(const std::string& text) { return " " + text + eol; }

const std::string old_file = "an old report, longer than any record below\nits second line\n";
const std::string failing = "the record that fails";  // 22 characters with its blank

TEST_F(WholeRecords, WriteFailingPartwayIsCutBackToTheRecordsStart) {
    const std::size_t whole = record(failing).size();
    struct {
        const char* what;
        std::string before;                // the file at the open
        int reads;                         // records read before the writes
        std::vector<std::string> records;  // written whole before the failing one
        std::size_t room;                  // bytes of the failing record that go out
        std::size_t piece;                 // at most this many a system write
        bool hides;
        int error;
        std::string after;
    } cases[] = {
        {"half a record after two whole ones", "", 0, {"first", "second"}, 11, SIZE_MAX, false, ENOSPC,
         record("first") + record("second")},
        {"in pieces", "", 0, {"first", "second"}, 13, 4, false, EFBIG, record("first") + record("second")},
        {"all but the last byte of its line end", "", 0, {"first"}, whole - 1, SIZE_MAX, false, EFBIG,
         record("first")},
        {"one byte", "", 0, {"first"}, 1, SIZE_MAX, false, ENOSPC, record("first")},
        {"nothing of it", "", 0, {"first"}, 0, SIZE_MAX, false, ENOSPC, record("first")},
        {"a runtime that hides what went out", "", 0, {"first", "second"}, 9, 4, true, ENOSPC,
         record("first") + record("second")},
        // The first record over an old file: no record of this run is
        // whole, and the old lines it began to overwrite are no report.
        {"the first record over an old file", old_file, 0, {}, 11, 5, false, ENOSPC, ""},
        {"the first record over an old file, hidden", old_file, 0, {}, 11, SIZE_MAX, true, ENOSPC, ""},
        {"nothing of the first record: the old file stays", old_file, 0, {}, 0, SIZE_MAX, false, ENOSPC,
         old_file},
        {"after a record read, from where reading stopped", "line one\nline two\nline three\n", 1, {}, 7, 3, false,
         EFBIG, "line one\n"},
        {"after two records read and one written", "line one\r\nline two\nline three\n", 2, {"third"}, 7,
         SIZE_MAX, true, EFBIG, "line one\r\nline two\n" + record("third")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out"));
        if (!c.before.empty()) put("out", c.before);
        const std::string file = path("out");
        const std::string text = std::string("^record: ") + rec::platform::error_text(c.error).data() +
                                 "\r?\nrecord: severe \\(38\\): error during write, unit 2, file .*out\r?\n$";
        EXPECT_EXIT(
            {
                rec::open_unit(2, file);
                for (int i = 0; i < c.reads; ++i) rec::read_free(2, {});
                for (const auto& r : c.records) rec::write_free(2, {std::string_view(r)});
                seam.handle = rec::connected_unit(2).file;
                seam.room = c.room;
                seam.piece = c.piece;
                seam.hides = c.hides;
                seam.error = c.error;
                rec::write_free(2, {std::string_view(failing)});
            },
            ::testing::ExitedWithCode(38), text);
        EXPECT_EQ(get("out"), c.after);
    }
}

// Each record, line end included, goes out in one system write.
TEST_F(WholeRecords, OneSystemWritePerRecord) {
    rec::open_unit(2, path("out"));
    seam.handle = rec::connected_unit(2).file;
    seam.room = SIZE_MAX;
    rec::write_free(2, {"first"});
    rec::write_fixed(2, R"("second",E15.6)", {2.5});
    rec::write_free(2, {"third", std::int32_t{3}});
    EXPECT_EQ(seam.calls, 3);
    rec::close_unit(2);
    EXPECT_EQ(get("out"), record("first") + "second   0.250000E+01" + eol + " third           3" + eol);
}

}  // namespace
