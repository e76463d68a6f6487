#pragma once

#include <string>

namespace beam {

// The CSV named by -o. A regular file (or a name not yet taken) is written
// under a temporary name in the same folder and renamed over the name only
// when complete, so the name holds either the older file or the whole new
// one. A symbolic link is followed: the file it points to is replaced and the
// link stays. A file the user may not write is refused. A name that is not
// a regular file (a device, a FIFO) is written in place.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Opens the temporary file (or the file itself); false with error() set.
    bool create(const std::string& path);
    int fd() const { return fd_; }

    // Flushes the data to the disk, closes and renames; false with error().
    bool commit();
    // Closes and removes the temporary file; the name keeps what it held.
    void discard();

    int error() const { return error_; }
    // The temporary file's name while there is one, else empty: the name a
    // signal handler removes.
    const std::string& temporaryPath() const { return temporary_; }

private:
    bool fail(int error);

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
};

} // namespace beam
