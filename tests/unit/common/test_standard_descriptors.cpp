// No file a unit opens takes descriptor 0, 1 or 2, even one that is closed
// when the file is opened (as when the null device could not be put there at
// the start): the console's records and the diagnostics never land in a
// file, and a deck is never changed.
#include <gtest/gtest.h>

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

#include "record.hpp"
#include "test_folder.hpp"

namespace {

namespace fs = std::filesystem;

void close_descriptor(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
}

class StandardDescriptors : public TestFolder {};

// The units are opened directly, without the start-up that secures the
// standard descriptors: the open alone must keep off them.
TEST_F(StandardDescriptors, OpenedFilesStayOffClosedStandardDescriptors) {
    const std::string deck_text = "35.0 175.0\n";
    struct {
        const char* what;
        std::vector<int> closed;
        bool console_write;  // else: a read past the deck's end
        int status;
        const char* diagnostic;
    } cases[] = {
        {"standard output closed", {1}, true, 38,
         "^record: .+\r?\nrecord: severe \\(38\\): error during write, unit -1, file stdout\r?\n$"},
        {"standard error closed", {2}, false, 24, "^$"},
        {"all three closed, a console write", {0, 1, 2}, true, 38, "^$"},
        {"all three closed, a read past the end", {0, 1, 2}, false, 24, "^$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("deck", deck_text);
        fs::remove(path("out"));
        const std::string deck = path("deck");
        const std::string out = path("out");
        EXPECT_EXIT(
            {
                for (int fd : c.closed) close_descriptor(fd);
                rec::open_unit(3, deck);
                rec::open_unit(4, out);
                if (c.console_write) {
                    rec::write_free(rec::console, {"iflag,tout", std::int32_t{1}, 0.0});
                } else {
                    double v[4];
                    rec::read_free(3, {v[0], v[1], v[2], v[3]});
                }
            },
            ::testing::ExitedWithCode(c.status), c.diagnostic);
        EXPECT_EQ(get("deck"), deck_text);
        EXPECT_EQ(get("out"), "");
    }
}

}  // namespace
