#include "report/result_records.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace beam {

namespace {

constexpr LayoutElement kDimensionEcho[] = {
    literal(" "), fixedField(10, 1), literal(","), fixedField(10, 1),
};
constexpr LayoutElement kThicknessEcho[] = {
    literal(" "), fixedField(5, 1), groupBegin(7), literal(","), fixedField(5, 1), groupEnd(),
};
constexpr LayoutElement kConsoleFrequency[] = {
    literal(" "), integerField(5), fixedField(10, 3),
};
constexpr LayoutElement kFileFrequency[] = {
    literal(" "), integerField(5), literal(","), fixedField(10, 3),
};
constexpr LayoutElement kNodeRow[] = {
    literal(" "), fixedField(7, 3), groupBegin(8), literal(","), fixedField(7, 3), groupEnd(),
};

} // namespace

const RecordLayout kDimensionEchoLayout{kDimensionEcho};
const RecordLayout kThicknessEchoLayout{kThicknessEcho};
const RecordLayout kConsoleFrequencyLayout{kConsoleFrequency};
const RecordLayout kFileFrequencyLayout{kFileFrequency};
const RecordLayout kNodeRowLayout{kNodeRow};

ResultFile::~ResultFile()
{
    if (fd_ >= 0) ::close(fd_);
}

bool ResultFile::open(const char* path)
{
    // Created when missing; an existing file is not emptied here: the records
    // overwrite it from its first byte and the close cuts off the old tail.
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return fail(Operation::open, errno);
    // A standard stream that was closed leaves its descriptor free, and open
    // takes the lowest free one: the file would then also receive the lines
    // meant for that stream. Move it above the three.
    if (fd_ <= STDERR_FILENO) {
        const int moved = ::fcntl(fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(fd_);
        fd_ = moved;
        if (fd_ < 0) return fail(Operation::open, error);
    }
    written_ = 0;
    return true;
}

bool ResultFile::write(const RecordText& text)
{
    char bytes[kMaxRecordLength + 2];
    std::size_t length = 0;
    for (char c : text.view()) bytes[length++] = c;
    bytes[length++] = '\r';
    bytes[length++] = '\n';

    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd_, bytes + done, length - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Operation::write, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += static_cast<long long>(length);
    return true;
}

bool ResultFile::close()
{
    // Cut off what an older, longer file held beyond this run's records. Only
    // a regular file has such a tail; a device or a pipe has none to cut.
    struct stat status{};
    if (::fstat(fd_, &status) != 0) return fail(Operation::close, errno);
    if (S_ISREG(status.st_mode) && status.st_size > written_) {
        if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0) return fail(Operation::close, errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(Operation::close, errno);
    return true;
}

bool ResultFile::fail(Operation op, int error)
{
    failedOperation_ = op;
    failedError_ = error;
    return false;
}

} // namespace beam
