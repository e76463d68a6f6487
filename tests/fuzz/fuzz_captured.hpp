#pragma once

#include <string>

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include "tests/fuzz/fuzz_check.hpp"

namespace beam::fuzzing {

// Standard output and error into files in memory while a reading runs;
// libFuzzer's own lines go to the real standard error before and after.
class Captured {
public:
    Captured() : out_(::memfd_create("out", 0)), err_(::memfd_create("err", 0))
    {
        if (out_ < 0 || err_ < 0) fail("no file in memory for the messages");
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        ::dup2(out_, STDOUT_FILENO);
        ::dup2(err_, STDERR_FILENO);
    }
    ~Captured()
    {
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        for (const int fd : {savedOut_, savedErr_, out_, err_}) ::close(fd);
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::string out() const { return contents(out_); }
    std::string err() const { return contents(err_); }

private:
    static std::string contents(int fd)
    {
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
        return text;
    }

    int out_, err_, savedOut_ = -1, savedErr_ = -1;
};

} // namespace beam::fuzzing
