// The one system write of the Windows platform seam.
#include <cerrno>
#include <io.h>

#include "platform.hpp"

namespace rec::platform {

std::ptrdiff_t write_some(handle h, const char* data, std::size_t n, int& error) {
    const unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
    const int put = _write(h, data, chunk);
    if (put < 0) {
        error = errno;
        return -1;
    }
    if (put == 0 && n > 0) {
        // Nothing written and no error: the disk has no room left.
        error = ENOSPC;
        return -1;
    }
    error = 0;
    return put;
}

}  // namespace rec::platform
