#pragma once

#include <cerrno>
#include <string_view>

#include <unistd.h>

namespace beam {

// Writes every byte of `bytes` to descriptor `fd`, going on after a short
// write and after a signal interrupted the call. Returns 0, or the system's
// reason for refusing the rest (EIO for a write that took nothing).
inline int writeWhole(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n == 0) {
            return EIO;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace beam
