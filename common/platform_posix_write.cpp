// The one system write of the POSIX platform seam.
#include <cerrno>
#include <unistd.h>

#include "platform.hpp"

namespace rec::platform {

std::ptrdiff_t write_some(handle h, const char* data, std::size_t n, int& error) {
    ssize_t put;
    do {
        put = ::write(h, data, n);
    } while (put < 0 && errno == EINTR);
    if (put < 0) {
        error = errno;
        return -1;
    }
    if (put == 0 && n > 0) {
        // Nothing written and no error: the device has no room left.
        error = ENOSPC;
        return -1;
    }
    error = 0;
    return put;
}

}  // namespace rec::platform
