#include "batch/output_file.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace beam {

namespace {

// Permission bits a new file gets from the user's umask.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

} // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(int error)
{
    error_ = error;
    discard();
    return false;
}

bool OutputFile::create(const std::string& path)
{
    target_ = path;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            // A device or a FIFO: written as it is, never replaced.
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            return fd_ >= 0 || fail(errno);
        }
        // A file the user may not write is not replaced behind its back.
        if (::access(path.c_str(), W_OK) != 0) return fail(errno);
        // The file a link points to is the one replaced, in its own folder.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) return fail(errno);
        target_ = resolved;
    } else if (errno != ENOENT) {
        return fail(errno);
    }
    const mode_t mode = ::stat(target_.c_str(), &status) == 0 ? (status.st_mode & 07777) : newFileMode();

    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) return fail(errno);
    temporary_ = pattern;
    if (::fchmod(fd_, mode) != 0) return fail(errno);
    return true;
}

bool OutputFile::commit()
{
    if (fd_ < 0) return false;
    if (temporary_.empty()) {
        const int closed = ::close(fd_);
        fd_ = -1;
        return closed == 0 || fail(errno);
    }
    // A file system that cannot flush (EINVAL) has nothing more to give.
    if (::fsync(fd_) != 0 && errno != EINVAL) return fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return fail(errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    temporary_.clear();
    return true;
}

void OutputFile::discard()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace beam
