// The record layer where records, files and paths meet their edges: a
// record bound that falls between two reads, two units on one file, the
// root as the working directory and a read-only mount.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform.hpp"
#include "record.hpp"
#include "test_folder.hpp"

namespace fs = std::filesystem;

namespace {

const std::string eol(rec::platform::line_end());
constexpr std::size_t max_record = std::size_t{1} << 20;

class EdgeFiles : public TestFolder {};

// Characters a death test's pattern must not take as operators (both the
// POSIX patterns of Linux and the simple ones of Windows).
std::string literal(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::strchr("\\.*+?^$()[]{}|", c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

// ---- the record bound between two reads ------------------------------------

// The layer reads a file in chunks of a power of two bytes (8 KiB today). A
// first record of the right length puts the byte after the long record (its
// CR or LF) at the end of every 64 KiB block, so at the end of a chunk of any
// such size up to 64 KiB: the rest of the line end comes with the next read.
// A record "2" follows when the long record ends in LF.
std::string deck_with_line_end_at_chunk_end(std::size_t n, const std::string& after) {
    constexpr std::size_t block = std::size_t{1} << 16;
    std::size_t first = (block - 1 - n % block) % block;  // bytes before the record, its LF included
    if (first == 0) first = block;
    return std::string(first - 1, ' ') + "\n" + "1" + std::string(n - 1, ' ') + after +
           (after.back() == '\n' ? "2\n" : "");
}

TEST_F(EdgeFiles, RecordBoundWhereTheLineEndStraddlesTwoReads) {
    struct row {
        const char* what;
        std::size_t n;      // characters before `after`
        const char* after;  // its first character ends a chunk
        bool fits;
    };
    const row rows[] = {
        {"the bound, CR ending a chunk and LF starting the next", max_record, "\r\n", true},
        {"one more, CR LF split", max_record + 1, "\r\n", false},
        {"the bound, LF ending a chunk", max_record, "\n", true},
        {"one more, LF ending a chunk", max_record + 1, "\n", false},
        {"a CR ending a chunk is a character when no LF follows it", max_record - 1, "\rx\n", false},
        {"and fits when the record is no longer than the bound", max_record - 2, "\rx\n", true},
        {"a CR ending a chunk and the file counts too", max_record, "\r", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        put("deck", deck_with_line_end_at_chunk_end(r.n, r.after));
        if (r.fits) {
            rec::open_unit(3, path("deck"));
            double first = 0, second = 0;
            rec::read_free(3, {});
            rec::read_free(3, {first});
            rec::read_free(3, {second});  // the record after the long one
            rec::close_unit(3);
            EXPECT_EQ(first, 1.0);
            EXPECT_EQ(second, 2.0);
        } else {
            EXPECT_EXIT(
                {
                    rec::open_unit(3, path("deck"));
                    double v;
                    rec::read_free(3, {});
                    rec::read_free(3, {v});
                },
                ::testing::ExitedWithCode(39), "^record: severe \\(39\\): error during read, unit 3, file .*deck\r?\n$");
        }
    }
}

// ---- two units on one file ---------------------------------------------------

// Each unit cuts the file after its own first record, whichever unit wrote
// first, and never again.
TEST_F(EdgeFiles, EachUnitCutsItsFileAfterItsOwnFirstRecord) {
    put("shared", "an old file, longer than anything the units write below\n");
    rec::open_unit(2, path("shared"));
    rec::open_unit(4, path("shared"));
    const std::string a = " AAAAAAAAAA" + eol;
    const std::string b = " B" + eol;
    const std::string c = " " + std::string(20, 'C') + eol;
    const std::string d = " D" + eol;
    const std::string cs(20, 'C');

    rec::write_free(2, {"AAAAAAAAAA"});
    EXPECT_EQ(get("shared"), a);
    // Unit 4 still starts at the beginning, and its first record cuts what
    // unit 2 wrote after it.
    rec::write_free(4, {"B"});
    EXPECT_EQ(get("shared"), b);
    rec::write_free(4, {std::string_view(cs)});
    EXPECT_EQ(get("shared"), b + c);
    // Unit 2 goes on where it was, inside unit 4's second record; its second
    // record cuts nothing.
    rec::write_free(2, {"D"});
    std::string want = b + c;
    want.replace(a.size(), d.size(), d);
    EXPECT_EQ(get("shared"), want);
    rec::close_unit(2);
    rec::close_unit(4);
    EXPECT_EQ(get("shared"), want);
}

// ---- the root as the working directory ---------------------------------------

// Restores the working directory at the end of a scope.
class working_directory {
public:
    explicit working_directory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~working_directory() { fs::current_path(saved_); }
    working_directory(const working_directory&) = delete;
    working_directory& operator=(const working_directory&) = delete;

private:
    fs::path saved_;
};

// The root's name already ends in its separator: a name in it follows
// directly ("/outputs", never "//outputs").
TEST(WorkingDirectory, AtTheRootANameFollowsTheRootsSeparator) {
    const fs::path root = fs::current_path().root_path();
    const std::string shown = root.string();
    {
        const working_directory at(root);
        EXPECT_EQ(rec::platform::full_path("outputs"), shown + "outputs");
    }
    {
        const working_directory at(fs::temp_directory_path());
        EXPECT_EQ(rec::platform::full_path("outputs"), (fs::current_path() / "outputs").string());
    }
    // The message of a failed open at the root; the folder is missing, so
    // the open creates nothing there.
    const std::string missing = "missing-folder-of-the-record-tests";
    if (fs::exists(root / missing)) GTEST_SKIP() << root / missing << " exists";
    EXPECT_EXIT(
        {
            fs::current_path(root);
            rec::open_unit(1, missing + "/inputs");
        },
        ::testing::ExitedWithCode(29),
        "^record: .+\r?\nrecord: severe \\(29\\): file not found, unit 1, file " + literal(shown + missing) +
            ".inputs\r?\n$");
}

// ---- a read-only mount -------------------------------------------------------

#ifndef _WIN32
// Gives this process mounts of its own, so that what it mounts goes with it
// and nobody else sees it. Returns errno, or 0.
int own_mounts() {
    if (::unshare(CLONE_NEWNS) != 0) return errno;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    return 0;
}

// A small file system on `dir` holding the given files, then made read-only.
int read_only_mount(const std::string& dir, std::initializer_list<std::pair<std::string, std::string>> files) {
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0) return errno;
    for (const auto& [name, bytes] : files) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) return errno;
    return 0;
}

// Why a read-only mount cannot be made here (empty: it can), tried in a child
// process so that this one keeps its mounts.
std::string no_read_only_mount(const std::string& dir) {
    const pid_t child = ::fork();
    if (child == 0) {
        int error = own_mounts();
        if (error == 0) error = read_only_mount(dir, {});
        ::_exit(error);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child process";
    if (!WIFEXITED(status)) return "the child process did not finish";
    if (WEXITSTATUS(status) != 0)
        return std::string("no mount namespace with a read-only mount can be made here: ") +
               std::strerror(WEXITSTATUS(status));
    return {};
}

// An existing file on a read-only file system opens for reading only: a deck
// reads as anywhere else, and the first write to a report is refused as a
// write to a read-only file (the old report stays as it was).
TEST_F(EdgeFiles, ExistingFilesOnAReadOnlyMountOpenForReadingOnly) {
    const auto mount_deck_and_report = [this] {
        return read_only_mount(dir_.string(), {{"deck", "35.0 175.0\r\n"}, {"report", "an earlier report\n"}});
    };
    const std::string why = no_read_only_mount(dir_.string());
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_EXIT(
        {
            if (own_mounts() != 0 || mount_deck_and_report() != 0) ::_exit(98);
            rec::open_unit(3, path("deck"));
            double span = 0;
            double area = 0;
            rec::read_free(3, {span, area});
            if (span != 35.0 || area != 175.0) ::_exit(97);
            rec::close_unit(3);
            rec::open_unit(4, path("report"));
            if (get("report") != "an earlier report\n") ::_exit(96);
            rec::write_free(4, {"Wing Span =", span});
        },
        ::testing::ExitedWithCode(47),
        "^record: severe \\(47\\): write to READONLY file, unit 4, file " + literal(path("report")) + "\n$");
}
#endif

}  // namespace
