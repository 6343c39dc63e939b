// The platform seam on Linux and other POSIX systems.
#include "platform.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rec::platform {

std::string_view line_end() { return "\n"; }

namespace {
// A working directory longer than this is shown by the name alone.
constexpr std::size_t max_directory = std::size_t{1} << 20;
}  // namespace

void init_console() {}

void init_process() { std::signal(SIGXFSZ, SIG_IGN); }

bool secure_standard_streams() {
    bool output_open = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == 1) output_open = false;
        // The lowest free descriptor is this one, unless a lower one could
        // not be secured either.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    return output_open;
}

std::string full_path(std::string_view name) {
    if (!name.empty() && name.front() == '/') return std::string(name);
    std::string path(4096, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        // A removed working directory has no name: show the name alone.
        if (errno != ERANGE || path.size() >= max_directory) return std::string(name);
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

namespace {

// A file that lands on a standard descriptor (closed at the start, and left
// closed when not even the null device could be opened) moves above them, so
// that nothing meant for the console or a diagnostic ever reaches it.
int off_standard(int fd, int& error) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    error = moved < 0 ? errno : 0;
    ::close(fd);
    return moved;
}

int open_file(const std::string& path, int flags, int& error) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return fd;
    }
    error = 0;
    return off_standard(fd, error);
}

}  // namespace

handle open_read_write(const std::string& path, int& error) { return open_file(path, O_RDWR | O_CREAT, error); }

handle open_read_only(const std::string& path, int& error) { return open_file(path, O_RDONLY, error); }

bool is_regular_file(handle h) {
    struct stat st {};
    return ::fstat(h, &st) == 0 && S_ISREG(st.st_mode);
}

std::ptrdiff_t read(handle h, char* buffer, std::size_t n, int& error) {
    ssize_t got;
    do {
        got = ::read(h, buffer, n);
    } while (got < 0 && errno == EINTR);
    error = got < 0 ? errno : 0;
    return got;
}

bool seek_back(handle h, std::size_t n, int& error) {
    // The cast comes before the minus sign because n is unsigned and negating it directly would
    // wrap round.
    if (::lseek(h, -static_cast<off_t>(n), SEEK_CUR) < 0) {
        error = errno;
        return false;
    }
    return true;
}

cut_result position(handle h, std::uint64_t& at, int& error) {
    const off_t here = ::lseek(h, 0, SEEK_CUR);
    if (here < 0) {
        error = errno;
        return error == ESPIPE ? cut_result::not_possible : cut_result::failed;
    }
    at = static_cast<std::uint64_t>(here);
    return cut_result::done;
}

cut_result cut_at(handle h, std::uint64_t at, int& error) {
    int rc;
    do {
        rc = ::ftruncate(h, static_cast<off_t>(at));
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) return cut_result::done;
    error = errno;
    return error == EINVAL ? cut_result::not_possible : cut_result::failed;
}

void close(handle h) { ::close(h); }

std::string_view error_text(int error) { return std::strerror(error); }

handle standard_output() { return 1; }
handle standard_error() { return 2; }

bool flushes_subnormals() { return false; }

}  // namespace rec::platform
