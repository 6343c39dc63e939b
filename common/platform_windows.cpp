// The platform seam on Windows (mingw-w64): the C runtime's low-level file
// calls in binary mode, so every line end is the CR LF the layer writes.
#include "platform.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace rec::platform {

namespace {
// A full path longer than this (far beyond the system's own limit) is shown
// by the name alone.
constexpr std::size_t max_path = std::size_t{1} << 20;
}  // namespace

std::string_view line_end() { return "\r\n"; }

void init_console() {
    // In text mode the runtime would turn the "\n" of line_end() into "\r\n" again, and each
    // record would end in "\r\r\n".
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

void init_process() {}

bool secure_standard_streams() {
    bool output_open = true;
    for (int fd = 0; fd <= 2; ++fd) {
        // -2: the descriptor exists but the process has no such stream.
        const std::intptr_t h = _get_osfhandle(fd);
        if (h != -1 && h != -2) continue;
        if (fd == 1) output_open = false;
        const int null = _open("NUL", _O_RDWR | _O_BINARY);
        if (null >= 0 && null != fd) {
            _dup2(null, fd);
            _close(null);
        }
    }
    return output_open;
}

std::string full_path(std::string_view name) {
    const std::string given(name);
    std::string path(_MAX_PATH * 4, '\0');
    while (_fullpath(path.data(), given.c_str(), path.size()) == nullptr) {
        if (errno != ERANGE || path.size() >= max_path) return given;
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

namespace {

// A file that lands on a standard descriptor (closed at the start, and left
// closed when not even the null device could be opened) moves above them, so
// that nothing meant for the console or a diagnostic ever reaches it. The
// runtime duplicates onto the lowest free descriptor: at most three tries.
int off_standard(int fd, int& error) {
    int low[3];
    int taken = 0;
    int moved = fd;
    while (moved >= 0 && moved <= 2 && taken < 3) {
        low[taken++] = moved;
        moved = _dup(fd);
    }
    error = moved < 0 ? errno : 0;
    for (int i = 0; i < taken; ++i) _close(low[i]);
    return moved > 2 ? moved : -1;
}

}  // namespace

handle open_read_write(const std::string& path, int& error) {
    int fd = _open(path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    error = fd < 0 ? errno : 0;
    if (error == EACCES) {
        // The runtime reports a directory as access denied; it is no file
        // that a read-only open could serve.
        struct _stat64 st {};
        if (_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) error = EISDIR;
    }
    return fd < 0 ? fd : off_standard(fd, error);
}

handle open_read_only(const std::string& path, int& error) {
    int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    error = fd < 0 ? errno : 0;
    return fd < 0 ? fd : off_standard(fd, error);
}

bool is_regular_file(handle h) {
    struct _stat64 st {};
    return _fstat64(h, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

std::ptrdiff_t read(handle h, char* buffer, std::size_t n, int& error) {
    // The runtime takes an unsigned count but returns an int, so a request is held to 1 GiB, which
    // an int can carry. The caller may get fewer bytes than it asked for.
    unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
    int got = _read(h, buffer, chunk);
    error = got < 0 ? errno : 0;
    return got;
}

bool seek_back(handle h, std::size_t n, int& error) {
    if (_lseeki64(h, -static_cast<long long>(n), SEEK_CUR) < 0) {
        error = errno;
        return false;
    }
    return true;
}

cut_result position(handle h, std::uint64_t& at, int& error) {
    const long long here = _lseeki64(h, 0, SEEK_CUR);
    if (here < 0) {
        error = errno;
        return error == EINVAL ? cut_result::not_possible : cut_result::failed;
    }
    at = static_cast<std::uint64_t>(here);
    return cut_result::done;
}

cut_result cut_at(handle h, std::uint64_t at, int& error) {
    error = _chsize_s(h, static_cast<long long>(at));
    if (error == 0) return cut_result::done;
    return error == EINVAL ? cut_result::not_possible : cut_result::failed;
}

void close(handle h) { _close(h); }

std::string_view error_text(int error) { return std::strerror(error); }

handle standard_output() { return 1; }
handle standard_error() { return 2; }

bool flushes_subnormals() { return true; }

}  // namespace rec::platform
