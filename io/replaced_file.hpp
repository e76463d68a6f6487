#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <string_view>

#include <sys/stat.h>

namespace beam {

// A file system path in fixed storage: nothing is allocated for it. Only
// the bytes of the path are ever written, so the pages of the storage past
// it are never touched.
struct ResultPath {
    ResultPath() { text[0] = '\0'; }

    std::size_t length = 0;
    std::array<char, PATH_MAX> text; // NUL-terminated

    bool assign(std::string_view part);
    bool append(std::string_view part);
    std::string_view view() const { return {text.data(), length}; }
    const char* c_str() const { return text.data(); }
};

// The name of the new file that replaces `target` while it is written:
// hidden, in the target's folder (so that the rename stays in one folder),
// made of the target's own name, the process id and the attempt, as in
// ".VERA01.CSV.4711.0". Where that would pass `longestName` bytes (the
// folder's limit for one name) or the path would pass PATH_MAX, the own name
// is cut short, between two UTF-8 characters, so that any name the folder
// takes can be replaced whole. False when not even the marks fit.
bool replacementName(std::string_view target, long processId, int attempt, std::size_t longestName,
                     ResultPath& name);

// The result file, replaced whole. The open makes a new file beside the file
// the path names (a symbolic link is followed to the file it points to), with
// that file's permission bits (and, for root, its owner and group), or the
// usual ones when there is none; the
// records go into the new file, each group of records given to write() in
// one write; the close forces them to the
// disk, renames the new file over the old one and forces the folder's new
// entry to the disk too, so that a completed file survives a power cut (a
// folder that refuses to be synced, as some file systems do, is no error:
// the file itself is on the disk already). Until that rename the old
// file keeps every byte; a refused write or close, abandon() and the
// destructor remove the new file. A hard link to the old file keeps the old
// content, since the name then belongs to another file.
//
// An existing file that may not be written is refused at the open, as is a
// folder of that name or a pipe without a reader. Where no new file can be
// made beside a writable old one, or could not take its name (a folder the
// user may not write; another user's file in a sticky folder), and for
// what is not a regular file (a device, a pipe), the records are written in
// place from the first byte, and the close cuts a regular file to them.
//
// Every operation reports the system's refusal as an errno value.
class ResultFile {
public:
    enum class Operation { open, write, close };

    ResultFile() = default;
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;
    ~ResultFile();

    bool open(const char* path);
    // Bytes as they are: records with their line ends, the rows of a table.
    bool write(std::string_view bytes);
    bool close();

    // Whether the records go in place into the file `other` describes (the
    // same device and inode), rather than into a new file: after open().
    bool writesInPlaceInto(const struct stat& other) const;

    // Gives the records up: the new file is removed and the old file stays
    // as it was (a file written in place keeps what it received).
    void abandon();

    // The refused operation and the system's reason, after a false return.
    Operation failedOperation() const { return failedOperation_; }
    int failedError() const { return failedError_; }

private:
    bool fail(Operation op, int error);
    bool mayReplace(const struct stat& old) const;
    int makeReplacement(const struct stat* old);
    void forgetRemoval();

    int fd_ = -1;
    bool replacing_ = false;
    bool removalRegistered_ = false;
    long long written_ = 0;
    ResultPath target_;    // the file the records are for, links followed
    ResultPath temporary_; // the new file while it is being written
    Operation failedOperation_ = Operation::open;
    int failedError_ = 0;
};

// Whether two outputs of one run would land in one regular file, so that
// the second would replace (or overwrite) the first: the same device and
// inode, or, for a file not there yet, the same name in the same folder;
// each path's symbolic links are followed as ResultFile::open follows them,
// so a link, a hard link and another spelling of the path all count. A
// device, a pipe or a terminal keeps every byte written into it one after
// another, and is never one file here. `fd` stands for an output already
// open (standard output).
bool oneRegularFile(const char* a, const char* b);
bool oneRegularFile(int fd, const char* path);

// The signal set-up of a run. SIGPIPE is ignored, so a console whose reader
// has gone is a refused console write like any other. Every other signal
// whose default action ends the process (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
// SIGUSR1, SIGALRM, SIGXCPU of a CPU-time limit, the real-time signals and
// the rest) removes the new result file of an unfinished run, then ends the
// process by the same signal. The one exception is the SIGXFSZ the system
// sends for a write past the file size limit: that write is refused like any
// other write to the result file, instead of ending the process with nothing
// said. A CPU-time limit that is a hard limit too (`ulimit -t`), whose end
// is a SIGKILL, gets its SIGXCPU a little before it, as a soft limit would
// give it. A signal that was ignored when the program started (nohup) stays
// ignored.
void installSignalHandlers();

// The call that forces a file or a folder to the disk: ::fsync, unless a test
// puts its own in to watch the calls and their order; nullptr puts ::fsync
// back. Not for use while a result file is being closed on another thread.
using DiskSync = int (*)(int fd);
void setDiskSyncForTesting(DiskSync sync);

} // namespace beam
