#include "io/replaced_file.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "io/decimal_text.hpp"
#include "io/whole_write.hpp"

namespace beam {

bool ResultPath::assign(std::string_view part)
{
    length = 0;
    text[0] = '\0';
    return append(part);
}

bool ResultPath::append(std::string_view part)
{
    if (part.size() >= text.size() - length) return false;
    if (!part.empty()) std::memcpy(text.data() + length, part.data(), part.size());
    length += part.size();
    text[length] = '\0';
    return true;
}

namespace {

// The signals whose default action ends the process and that a handler may
// catch, besides the real-time ones (SIGRTMIN .. SIGRTMAX, which are not
// constants) and SIGPIPE, which is ignored.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kMaxLinkHops = 40;     // as the system's own limit for a path
constexpr int kNameAttempts = 100;   // new-file names tried before giving up
constexpr mode_t kPermissionBits = 0777;

DiskSync diskSync = ::fsync;

// The new result file of this process while a run writes it, for the
// handlers of the ending signals: the path is complete before the flag is
// set, and both change only while those signals are blocked.
char pendingRemovalPath[PATH_MAX];
volatile std::sig_atomic_t removalPending = 0;

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

// Holds the ending signals back for its lifetime, so that the new
// file and its entry for the handlers come and go together.
class EndingSignalsHeld {
public:
    EndingSignalsHeld()
    {
        const sigset_t set = endingSignals();
        ::sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Removes the unfinished result file, then ends the process by the same
// signal with its default action, so the parent sees a death by that
// signal. Only async-signal-safe calls.
void removeAndEnd(int signal, siginfo_t* info, void*)
{
    // A write past the file size limit draws SIGXFSZ from the system, sent
    // as from this very process; that write then fails (EFBIG) and is
    // reported as a refused write. A SIGXFSZ from anyone else ends the run.
    if (signal == SIGXFSZ && info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid()) return;
    if (removalPending != 0) ::unlink(pendingRemovalPath);
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

// The part of a path up to and with its last slash; empty for a bare name.
std::string_view folderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

// Forces the folder entry of `path` to the disk, so that a rename into it
// lasts. A folder that cannot be opened or synced (some file systems refuse
// fsync on a folder) leaves the entry to the system's own time: the file's
// bytes are on the disk already, and the rename has happened.
void syncFolderOf(std::string_view path)
{
    ResultPath folder;
    const std::string_view part = folderOf(path);
    if (!folder.assign(part.empty() ? std::string_view(".") : part)) return;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    diskSync(fd);
    ::close(fd);
}

// Follows the symbolic links that `path` names, one after another, to the
// file they point to; a missing file ends the walk (it is the one to make).
// Returns 0 or the system's reason.
int followLinks(const char* path, ResultPath& resolved)
{
    if (!resolved.assign(path)) return ENAMETOOLONG;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status{};
        if (::lstat(resolved.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode)) return 0;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(resolved.c_str(), link, sizeof link);
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) == sizeof link) return ENAMETOOLONG;
        const std::string_view pointed(link, static_cast<std::size_t>(n));
        // A relative link is read from the folder that holds the link.
        const std::string_view folder = pointed.starts_with('/') ? std::string_view{} : folderOf(resolved.view());
        resolved.length = folder.size();
        resolved.text[resolved.length] = '\0';
        if (!resolved.append(pointed)) return ENAMETOOLONG;
    }
    return ELOOP;
}

// What a path names once its links are followed: the file, or (when there
// is none yet) the folder it would be made in and its name.
struct NamedFile {
    bool exists = false;
    struct stat file {};   // the file, when it exists
    struct stat folder {}; // otherwise its folder, and `name`
    ResultPath name;
};

bool nameFile(const char* path, NamedFile& named)
{
    // A file that is there is the one the system opens: the links of /proc
    // (/dev/stdout onto a pipe) name no path that could be read back.
    if (::stat(path, &named.file) == 0) {
        named.exists = true;
        return true;
    }
    if (errno != ENOENT) return false;
    ResultPath target;
    if (followLinks(path, target) != 0) return false;
    if (::stat(target.c_str(), &named.file) == 0) {
        named.exists = true;
        return true;
    }
    if (errno != ENOENT) return false;
    const std::string_view folder = folderOf(target.view());
    ResultPath folderPath;
    if (!folderPath.assign(folder.empty() ? std::string_view(".") : folder)) return false;
    return ::stat(folderPath.c_str(), &named.folder) == 0 && named.name.assign(target.view().substr(folder.size()));
}

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The longest name the folder of `target` takes.
std::size_t longestNameIn(std::string_view target)
{
    ResultPath folder;
    const std::string_view part = folderOf(target);
    if (!folder.assign(part.empty() ? std::string_view(".") : part)) return NAME_MAX;
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// A CPU-time limit whose soft limit is its hard one, as `ulimit -t` sets
// it, ends the process at that limit by SIGKILL, which no handler sees. A
// timer on the process's CPU time sends SIGXCPU a little before it instead,
// as a soft limit below the hard one would: a quarter of the limit before
// it, at most a second, ahead of the system's check of the limit on every
// clock tick of every thread.
void endBeforeTheHardCpuLimit()
{
    rlimit cpu{};
    if (::getrlimit(RLIMIT_CPU, &cpu) != 0 || cpu.rlim_max == RLIM_INFINITY || cpu.rlim_cur < cpu.rlim_max) return;
    const long long limit = static_cast<long long>(cpu.rlim_max) * 1'000'000'000LL; // nanoseconds
    const long long ahead = std::min(limit / 4, 1'000'000'000LL);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGXCPU;
    timer_t timer{};
    if (::timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0) return;
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>((limit - ahead) / 1'000'000'000LL);
    at.it_value.tv_nsec = static_cast<long>((limit - ahead) % 1'000'000'000LL);
    // The process's CPU time counts from its start, before this program was
    // executed too, as the limit counts it.
    ::timer_settime(timer, TIMER_ABSTIME, &at, nullptr);
}

} // namespace

bool replacementName(std::string_view target, long processId, int attempt, std::size_t longestName,
                     ResultPath& name)
{
    const std::string_view folder = folderOf(target);
    const std::string_view own = target.substr(folder.size());
    const DecimalText pid(processId);
    const DecimalText count(attempt);
    // "." before the name, then "." before the process id and the count.
    const std::size_t marks = 3 + pid.view().size() + count.view().size();
    const std::size_t roomInPath = name.text.size() - 1 - std::min(folder.size(), name.text.size() - 1);
    const std::size_t room = std::min(longestName, roomInPath);
    if (room < marks) return false;
    std::size_t kept = std::min(own.size(), room - marks);
    // Cut between two characters, not within one: a UTF-8 character has at
    // most three continuation bytes (10xxxxxx) after its first.
    for (int back = 0; back < 3 && kept > 0 && kept < own.size() &&
                       (static_cast<unsigned char>(own[kept]) & 0xc0) == 0x80;
         ++back) {
        --kept;
    }
    return name.assign(folder) && name.append(".") && name.append(own.substr(0, kept)) && name.append(".") &&
           name.append(pid.view()) && name.append(".") && name.append(count.view());
}

namespace {

// A standard stream that was closed leaves its descriptor free, and open
// takes the lowest free one: the file would then also receive the lines
// meant for that stream. Moves `fd` above the three; -1 with errno set when
// that fails.
int aboveStandardStreams(int fd)
{
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

} // namespace

ResultFile::~ResultFile()
{
    abandon();
}

bool ResultFile::open(const char* path)
{
    written_ = 0;
    // Opening the path for writing, without emptying it and without waiting
    // for the reader of a pipe, asks the system whether the file may be
    // written, with every rule it applies to the links on the way; it
    // changes nothing.
    const int oldFd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (oldFd < 0 && errno != ENOENT) return fail(Operation::open, errno);
    const int linkError = followLinks(path, target_);
    if (oldFd < 0) {
        if (linkError != 0) return fail(Operation::open, linkError);
        const int error = makeReplacement(nullptr);
        return error == 0 || fail(Operation::open, error);
    }
    struct stat old{};
    if (::fstat(oldFd, &old) != 0) {
        const int error = errno;
        ::close(oldFd);
        return fail(Operation::open, error);
    }
    if (S_ISREG(old.st_mode) && linkError == 0 && mayReplace(old) && makeReplacement(&old) == 0) {
        ::close(oldFd);
        return true;
    }
    // Written in place: from here on a write waits, as any other write.
    const int flags = ::fcntl(oldFd, F_GETFL);
    if (flags < 0 || ::fcntl(oldFd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(oldFd);
        return fail(Operation::open, error);
    }
    fd_ = aboveStandardStreams(oldFd);
    if (fd_ < 0) return fail(Operation::open, errno);
    return true;
}

bool ResultFile::mayReplace(const struct stat& old) const
{
    // The links followed here must lead to the file the system opened.
    struct stat named{};
    if (::stat(target_.c_str(), &named) != 0 || named.st_dev != old.st_dev || named.st_ino != old.st_ino) {
        return false;
    }
    // In a folder with the sticky bit (a shared folder such as /tmp) only the
    // file's owner, the folder's owner and root may rename over the file.
    const std::string_view folder = folderOf(target_.view());
    ResultPath folderPath;
    if (!folderPath.assign(folder.empty() ? std::string_view{"."} : folder)) return false;
    struct stat holder{};
    if (::stat(folderPath.c_str(), &holder) != 0) return false;
    const uid_t user = ::geteuid();
    return (holder.st_mode & S_ISVTX) == 0 || user == 0 || old.st_uid == user || holder.st_uid == user;
}

int ResultFile::makeReplacement(const struct stat* old)
{
    // Private until the old file's bits are given to it.
    const mode_t mode = old != nullptr ? S_IRUSR | S_IWUSR : 0666;
    int fd = -1;
    int error = 0;
    {
        const std::size_t longestName = longestNameIn(target_.view());
        const EndingSignalsHeld held;
        for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
            if (!replacementName(target_.view(), ::getpid(), attempt, longestName, temporary_)) {
                error = ENAMETOOLONG;
                break;
            }
            fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0 && (error = errno) != EEXIST) break;
        }
        if (fd < 0) return error;
        replacing_ = true;
        if (removalPending == 0) {
            std::memcpy(pendingRemovalPath, temporary_.text.data(), temporary_.length + 1);
            removalPending = 1;
            removalRegistered_ = true;
        }
    }
    fd_ = aboveStandardStreams(fd);
    if (fd_ < 0) {
        error = errno;
        abandon();
        return error;
    }
    if (old != nullptr) {
        // The old file's owner and group where the system allows it (only
        // root may give a file away); a failure leaves the new file the
        // runner's, like any file the runner makes.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
            ::fchown(fd_, old->st_uid, old->st_gid) != 0) {
            // Kept as made.
        }
        if (::fchmod(fd_, old->st_mode & kPermissionBits) != 0) {
            error = errno;
            abandon();
            return error;
        }
    }
    return 0;
}

bool ResultFile::write(std::string_view bytes)
{
    if (const int error = writeWhole(fd_, bytes); error != 0) return fail(Operation::write, error);
    written_ += static_cast<long long>(bytes.size());
    return true;
}

bool ResultFile::close()
{
    if (replacing_) {
        // On the disk before it takes the name: after a crash the name holds
        // the old file or the whole new one.
        if (diskSync(fd_) != 0) return fail(Operation::close, errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return fail(Operation::close, errno);
        {
            const EndingSignalsHeld held;
            if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(Operation::close, errno);
            replacing_ = false;
            forgetRemoval();
        }
        syncFolderOf(target_.view());
        return true;
    }

    // Written in place: cut off what an older, longer file held beyond this
    // run's records. Only a regular file has such a tail; a device or a pipe
    // has none to cut.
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

bool ResultFile::writesInPlaceInto(const struct stat& other) const
{
    struct stat own{};
    return fd_ >= 0 && !replacing_ && ::fstat(fd_, &own) == 0 && own.st_dev == other.st_dev &&
           own.st_ino == other.st_ino;
}

void ResultFile::abandon()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!replacing_) return;
    const EndingSignalsHeld held;
    ::unlink(temporary_.c_str());
    replacing_ = false;
    forgetRemoval();
}

void ResultFile::forgetRemoval()
{
    if (!removalRegistered_) return;
    removalPending = 0;
    removalRegistered_ = false;
}

bool ResultFile::fail(Operation op, int error)
{
    failedOperation_ = op;
    failedError_ = error;
    abandon();
    return false;
}

void installSignalHandlers()
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    struct sigaction removal{};
    removal.sa_sigaction = removeAndEnd;
    removal.sa_flags = SA_SIGINFO;
    removal.sa_mask = endingSignals();
    const sigset_t ending = endingSignals();
    for (int s = 1; s < NSIG; ++s) {
        // Only a signal at its default action: one ignored when the program
        // started (nohup) stays ignored, and one that a runtime of the
        // process already handles (a sanitizer's) stays with it.
        struct sigaction current{};
        if (sigismember(&ending, s) != 1 || ::sigaction(s, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        if (::sigaction(s, &removal, nullptr) == 0 && s == SIGXCPU) endBeforeTheHardCpuLimit();
    }
}

void setDiskSyncForTesting(DiskSync sync) { diskSync = sync == nullptr ? ::fsync : sync; }

bool oneRegularFile(const char* a, const char* b)
{
    NamedFile first;
    NamedFile second;
    // A path that cannot be followed is refused by its open, said there.
    if (!nameFile(a, first) || !nameFile(b, second) || first.exists != second.exists) return false;
    if (first.exists) return S_ISREG(first.file.st_mode) && sameInode(first.file, second.file);
    return sameInode(first.folder, second.folder) && first.name.view() == second.name.view();
}

bool oneRegularFile(int fd, const char* path)
{
    struct stat open {};
    NamedFile named;
    return ::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && nameFile(path, named) && named.exists &&
           sameInode(open, named.file);
}

} // namespace beam
