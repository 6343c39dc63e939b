// The full path that messages show, at the length where the working
// directory stops being named: a working directory of 1,048,575 characters
// is shown whole, one of 1,048,576 is not, and the name stands alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Folders 255 characters long, one inside the other, from the current
// directory down: the working directory grows by 256 characters a level.
class deep_directory {
public:
    deep_directory() : path_(fs::current_path().string()) {}
    ~deep_directory() {
        while (!names_.empty()) up();
    }
    // Goes down one level into a new folder called `name`.
    bool down(const std::string& name) {
        if (::mkdir(name.c_str(), 0700) != 0 || ::chdir(name.c_str()) != 0) return false;
        names_.push_back(name);
        path_ += '/' + name;
        return true;
    }
    // Goes back up one level, removing the folder.
    void up() {
        if (::chdir("..") != 0) return;
        ::rmdir(names_.back().c_str());
        path_.resize(path_.size() - names_.back().size() - 1);
        names_.pop_back();
    }
    const std::string& path() const { return path_; }

private:
    std::vector<std::string> names_;
    std::string path_;
};

TEST(FullPath, NamesAWorkingDirectoryOfUpTo1MiB) {
    const fs::path base = fs::temp_directory_path() / "full-path-deep";
    fs::remove_all(base);
    fs::create_directories(base);
    const fs::path start = fs::current_path();
    fs::current_path(base);
    {
        constexpr std::size_t bound = std::size_t{1} << 20;
        deep_directory deep;
        // Down to a last level of 2 to 256 characters short of the bound.
        while (deep.path().size() + 256 + 2 <= bound - 1 && deep.down(std::string(255, 'w'))) {
        }
        const std::size_t last = bound - 1 - deep.path().size() - 1;
        ASSERT_GE(last, 1u);
        ASSERT_LE(last, 254u);
        struct {
            std::size_t length;
            bool named;
        } cases[] = {{bound - 1, true}, {bound, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "working directory of " << c.length << " characters");
            ASSERT_TRUE(deep.down(std::string(c.length - deep.path().size() - 1, 'w')));
            ASSERT_EQ(deep.path().size(), c.length);
            const std::string shown = rec::platform::full_path("AeroInput");
            if (c.named) {
                EXPECT_EQ(shown.size(), c.length + 10);
                EXPECT_TRUE(shown == deep.path() + "/AeroInput");
            } else {
                EXPECT_EQ(shown, "AeroInput");
            }
            deep.up();
        }
    }
    fs::current_path(start);
    fs::remove_all(base);
}

}  // namespace
#endif
