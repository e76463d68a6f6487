#pragma once

// A table's rows on many threads: the input's lines streamed through worker
// threads, the rows written in input order. beamvib-batch makes an
// analysis's row of each line, beamvib-design a design's; the reading, the
// shards, the threads, the order and the progress line are this one
// pipeline's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/replaced_file.hpp"
#include "table/table_reader.hpp"
#include "table/table_row.hpp"

namespace beam {

// Where a table is read and written: descriptors and a file the caller opened.
struct TableStreams {
    int input = 0;               // read to its end
    ResultFile* outputFile = nullptr; // the CSV, replaced whole at its close (-o)
    int output = 1;              // the CSV when there is no outputFile
    int progress = -1;           // the progress line, -1 for none
    int notices = -1;            // a line on what the run goes on without (threads), -1 for none
    std::uint64_t inputSize = 0; // bytes of a regular input file, for the progress line
};

struct TableOutcome {
    std::uint64_t rows = 0;       // rows written after the header
    std::uint64_t failedRows = 0; // rows the row maker called failed
    std::uint64_t notes = 0;      // rows the row maker gave a notice, shown or counted
    int readError = 0;            // errno of a read the system refused, 0 when none
    int writeError = 0;           // errno of a write the system refused, 0 when none
    // A header that cannot be read: nothing was written.
    HeaderProblem headerProblem = HeaderProblem::none;
    int headerColumn = -1; // the input whose column is missing or named twice
    std::uint64_t headerLine = 0;
};

// What one worker thread keeps for its rows: a program's own storage.
struct RowThreadWork {
    virtual ~RowThreadWork() = default;
};

// A program's part of a table run: the header and the row of each line.
class RowMaker {
public:
    virtual ~RowMaker() = default;
    // The header (or its absence) has said where the inputs stand; called
    // once, before any row and before any worker starts.
    virtual void begin(const ColumnMap& columns) = 0;
    // The rows of the table of inputs a header may name: the analysis's,
    // or a design's limits too (kInputRowCount).
    virtual int inputRows() const { return kBeamInputCount; }
    // Most bytes of one row, its line end included.
    virtual std::size_t maxRowBytes() const = 0;
    // Most bytes of one row's notice, its line end included; 0: no notices.
    virtual std::size_t maxNoteBytes() const { return 0; }
    // The line that counts the notices of a kind after its first
    // kShownNotes, without the program's name: `more` of them, `all` in all.
    virtual std::string moreNotes(NoteKind /*kind*/, std::uint64_t /*more*/, std::uint64_t /*all*/) const { return {}; }
    // Most lines a thread takes at a time: fewer for rows that take long,
    // so that the threads share a short table.
    virtual std::size_t batchLines() const = 0;
    virtual void appendHeader(RowText& out) const = 0;
    virtual std::unique_ptr<RowThreadWork> newWork() const = 0;
    // The row of input line `lineNumber` (a line too long to be kept when
    // `tooLong`, then `text` is unused), with this thread's `work`, and
    // perhaps a notice of it, one line into `note` (of maxNoteBytes room)
    // that begins with its kind's byte (noteKindByte).
    // Called on many threads at once. Returns whether the row failed.
    virtual bool appendRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, RowThreadWork& work,
                           RowText& out, RowText& note) const = 0;
};

// The notices of each kind shown one by one on streams.notices, in input
// order; the others of that kind are counted in one line at the end.
inline constexpr std::uint64_t kShownNotes = 5;

struct TableRunSettings {
    std::string_view program = "beamvib-batch"; // as the messages name it
    int jobs = 1;           // worker threads
    int shardIndex = 1;     // this run makes the rows of the data lines n with
    int shardCount = 1;     // (n - 1) mod shardCount = shardIndex - 1
    std::string_view rowsWord = "beams"; // what the progress line counts per second
};

// Streams the input through settings.jobs threads (as many of them as the
// system starts, at least the calling thread, said on streams.notices) and
// writes the header and one row per data line in input order, whatever the
// thread count, and the rows' notices on streams.notices: of each kind the
// first kShownNotes each as "program: " and its line, then one line that
// counts the others. Memory is fixed at the start by the thread count and the
// row shape: a bounded window of lines is in flight, and no line is held
// beyond kMaxLineBytes. The lines, the header and the columns are those
// TableReader finds. A refused read or write stops the run at once, the
// reading too; what was written stays written. A header that cannot be read
// stops it before anything is written. The progress line is cleared before
// it returns. Memory the system will not give is met as std::bad_alloc,
// before any row is written. An exception on a worker thread (the rows'
// or the writer's) stops the run as a refused write does, and is thrown
// again on the calling thread once every thread has left: the rows written
// until then are whole.
TableOutcome runTable(const TableRunSettings& settings, RowMaker& rows, const TableStreams& streams);

} // namespace beam

namespace beam {

// A table run between the files a command line names, as beamvib-batch and
// beamvib-design make it: `input` ("-" for standard input) read to its end,
// the CSV into `output` (replaced only when complete; empty for standard
// output), the progress line on standard error when it is a terminal and
// the input a regular file, notices on standard error. An output that would
// be written in place into the input itself is a usage error. Each failure
// is said on standard error as "program: cannot read 'in.txt': Is a
// directory". Returns the exit status: 0 every row ok, 8 a row failed, 2 a
// header that cannot be read or an output that is the input (usage
// errors), 16 the input or the output could not be read or written.
int runTableFiles(const std::string& input, const std::string& output, const TableRunSettings& settings,
                  RowMaker& rows);

} // namespace beam
