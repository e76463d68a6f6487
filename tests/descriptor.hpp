#pragma once

// Descriptors for the tests that hold a program mid-run: closed at the end of
// their scope, pipes, and a pipe filled up so that its writer waits.

#include <memory>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace beam::testing {

// A descriptor opened on a file, closed at the end of the scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

struct Pipe {
    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read = std::make_unique<Descriptor>(fds[0]);
        write = std::make_unique<Descriptor>(fds[1]);
    }
    std::unique_ptr<Descriptor> read, write;
};

// Fills the pipe that `fd` writes into to its last byte, so that the next
// write into it waits for a reader: whole pages first, then single bytes
// into whatever room is left.
inline void fillPipe(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    for (const std::size_t size : {block.size(), std::size_t{1}}) {
        while (::write(fd, block.data(), size) > 0) {
        }
    }
    ::fcntl(fd, F_SETFL, flags);
}

} // namespace beam::testing
