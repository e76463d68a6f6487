#include "table/table_pipeline.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfenv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/command_line.hpp"
#include "io/decimal_text.hpp"
#include "io/whole_write.hpp"
#include "table/progress_line.hpp"
#include "table/table_rows.hpp"

// A run is three kinds of thread with a queue of batches between them:
//
//   LineReader (the calling thread)  the input's lines, the header decision,
//        |                           the lines of this shard into batches
//   BatchQueue: work                 in the order they were filled
//        v
//   Analyser (settings.jobs threads) each batch's rows, in any order, as the
//        |                           program's RowMaker makes them
//        |
//   BatchQueue: order                in input order again
//        v
//   RowWriter (one thread)           the rows, counted; the progress line;
//                                    the batch back to the reader
//
// With one analysis thread the calling thread does all three in turn, with
// no hand-over between threads.

namespace beam {

namespace {

// Lines of one batch, the unit a thread takes, at most; fewer when the rows
// are long (many modes with their shapes), so that a batch's rows stay within
// kBatchRowBytes. A batch also ends when its text is full.
constexpr std::size_t kBatchLines = 64;
constexpr std::size_t kBatchRowBytes = 64 * 1024;
constexpr std::size_t kBatchTextBytes = kMaxLineBytes;
constexpr std::size_t kReadBytes = 64 * 1024;

struct LineSlot {
    std::uint64_t number = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool tooLong = false;
};

// Storage of a batch is allocated once and left unwritten until used, so a
// batch of short lines keeps only the pages its lines touch.
struct Batch {
    std::unique_ptr<char[]> text;
    std::size_t textUsed = 0;
    std::array<LineSlot, kBatchLines> lines{};
    std::size_t lineCount = 0;
    std::unique_ptr<char[]> out;
    std::size_t outCapacity = 0;
    std::size_t outUsed = 0;
    std::unique_ptr<char[]> notes; // the rows' notices, one line each
    std::size_t notesCapacity = 0;
    std::size_t notesUsed = 0;
    std::uint64_t inputEnd = 0; // input offset just after the batch's last line
    std::uint64_t failed = 0;
    bool analysed = false;
};

// The lines of one batch at most, for the rows of this maker: as many as
// its rows take in kBatchRowBytes (8 to kBatchLines), and no more than it
// asks for.
std::size_t batchLines(const RowMaker& rows)
{
    return std::min(rows.batchLines(),
                    std::max<std::size_t>(8, std::min(kBatchLines, kBatchRowBytes / rows.maxRowBytes())));
}

// Batches in flight: besides one per thread, enough that a thread the
// system holds back for a while on a busy machine does not stop the others
// while the writer waits for its batch, the next in input order.
std::size_t poolSize(const TableRunSettings& options)
{
    if (options.jobs == 1) return 1;
    const auto jobs = static_cast<std::size_t>(options.jobs);
    return jobs + std::min<std::size_t>(15 * jobs, 512) + 2;
}

// Batch numbers in first-in first-out order, in storage fixed at the start.
class IndexRing {
public:
    explicit IndexRing(std::size_t capacity) : slots_(capacity) {}
    bool empty() const { return count_ == 0; }
    int front() const { return slots_[head_]; }
    void push(int index)
    {
        slots_[(head_ + count_) % slots_.size()] = index;
        ++count_;
    }
    int pop()
    {
        const int index = slots_[head_];
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return index;
    }

private:
    std::vector<int> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// The queue between the threads: every batch of the run, allocated at the
// start, goes from the reader (empty, to be filled with lines) to the
// analysers (the work, in the order they were filled) and to the writer
// (the order, input order), which hands it back to the reader. A refused
// write stops the queue: every thread then leaves, the reader also from its
// wait for more input.
class BatchQueue {
public:
    BatchQueue(std::size_t batchCount, std::size_t outBytes, std::size_t noteBytes, bool threaded)
        : batches_(batchCount), free_(batchCount), work_(batchCount), order_(batchCount)
    {
        for (std::size_t i = 0; i < batches_.size(); ++i) {
            batches_[i].text.reset(new char[kBatchTextBytes]);
            batches_[i].out.reset(new char[outBytes]);
            batches_[i].outCapacity = outBytes;
            batches_[i].notes.reset(new char[noteBytes]);
            batches_[i].notesCapacity = noteBytes;
            free_.push(static_cast<int>(i));
        }
        // Without it the reader's wait is only ended by its input.
        if (threaded) stopSignal_ = ::eventfd(0, EFD_CLOEXEC);
    }
    ~BatchQueue()
    {
        if (stopSignal_ >= 0) ::close(stopSignal_);
    }
    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;

    Batch& batch(int index) { return batches_[static_cast<std::size_t>(index)]; }

    // The reader's side: an empty batch (-1 once stopped), a filled one
    // handed on, and the end of the input.
    int takeFree()
    {
        std::unique_lock lock(mutex_);
        freeReady_.wait(lock, [this] { return stopped_ || !free_.empty(); });
        if (stopped_) return -1;
        const int index = free_.pop();
        Batch& taken = batch(index);
        taken.textUsed = 0;
        taken.lineCount = 0;
        taken.outUsed = 0;
        taken.notesUsed = 0;
        taken.failed = 0;
        taken.analysed = false;
        return index;
    }
    void submit(int index)
    {
        std::lock_guard lock(mutex_);
        work_.push(index);
        order_.push(index);
        workReady_.notify_one();
    }
    void endInput()
    {
        std::lock_guard lock(mutex_);
        inputEnded_ = true;
        workReady_.notify_all();
        analysed_.notify_all();
    }
    // Readable once the queue is stopped, for the reader's wait on its
    // input; -1 when there is none.
    int stopSignal() const { return stopSignal_; }

    // The analysers' side: the next batch to analyse (-1 at the end), and
    // that it is done.
    int takeWork()
    {
        std::unique_lock lock(mutex_);
        workReady_.wait(lock, [this] { return stopped_ || inputEnded_ || !work_.empty(); });
        if (stopped_ || work_.empty()) return -1;
        return work_.pop();
    }
    void markAnalysed(int index)
    {
        std::lock_guard lock(mutex_);
        batch(index).analysed = true;
        if (!order_.empty() && order_.front() == index) analysed_.notify_one();
    }

    // The writer's side: the next batch in input order once it is analysed
    // (-1 at the end), a batch given back, and the stop.
    int takeInOrder()
    {
        std::unique_lock lock(mutex_);
        analysed_.wait(lock, [this] {
            return stopped_ || (!order_.empty() && batch(order_.front()).analysed) || (inputEnded_ && order_.empty());
        });
        if (stopped_ || order_.empty()) return -1;
        return order_.pop();
    }
    void release(int index)
    {
        std::lock_guard lock(mutex_);
        free_.push(index);
        freeReady_.notify_one();
    }
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        freeReady_.notify_all();
        workReady_.notify_all();
        analysed_.notify_all();
        if (stopSignal_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(stopSignal_, &one, sizeof one);
        }
    }

private:
    std::vector<Batch> batches_;
    std::mutex mutex_;
    std::condition_variable freeReady_;
    std::condition_variable workReady_;
    std::condition_variable analysed_;
    IndexRing free_;
    IndexRing work_;
    IndexRing order_;
    bool inputEnded_ = false;
    bool stopped_ = false;
    int stopSignal_ = -1;
};

// The reading thread: the input through the shared table reader, up to the
// header decision, then the lines of this shard into batches.
class LineReader {
public:
    LineReader(const TableRunSettings& options, const RowMaker& rows, const TableStreams& streams, BatchQueue& queue)
        : options_(options), streams_(streams), queue_(queue), batchLines_(batchLines(rows)), table_(rows.inputRows())
    {
    }

    // Reads up to the header step: nothing is written before the first line
    // has said whether it is a header. False when the run ends here: a
    // refused read, or a header that cannot be read (`outcome` says which).
    bool readToHeader(TableOutcome& outcome)
    {
        for (;;) {
            TableItem item;
            switch (table_.next(item)) {
            case TableRows::Step::header: return true;
            case TableRows::Step::badHeader:
                outcome.headerProblem = item.problem;
                outcome.headerColumn = item.column;
                outcome.headerLine = item.lineNumber;
                return false;
            case TableRows::Step::needInput:
                if (!fill(outcome)) return false;
                break;
            case TableRows::Step::row:
            case TableRows::Step::end: return true; // not before the header step
            }
        }
    }

    const ColumnMap& columns() const { return table_.columns(); }

    // The rest of the input: each filled batch goes to `handOn` (an index of
    // the queue), the last one too, then the queue hears of the end.
    template <class HandOn>
    void readLines(TableOutcome& outcome, HandOn handOn)
    {
        current_ = queue_.takeFree();
        for (bool more = current_ >= 0; more;) {
            TableItem item;
            switch (table_.next(item)) {
            case TableRows::Step::row: more = take(item, handOn); break;
            case TableRows::Step::needInput: more = fill(outcome); break;
            case TableRows::Step::header:
            case TableRows::Step::badHeader:
            case TableRows::Step::end: more = false; break;
            }
        }
        if (current_ >= 0) {
            if (queue_.batch(current_).lineCount > 0) {
                handOn(current_);
            } else {
                queue_.release(current_);
            }
        }
        queue_.endInput();
    }

private:
    // The next bytes of the input, or its end. False when the system refused
    // the read (`outcome` says why) or the queue was stopped meanwhile.
    bool fill(TableOutcome& outcome)
    {
        for (;;) {
            if (!waitForInput()) return false;
            const ssize_t got = ::read(streams_.input, chunk_.data(), chunk_.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                outcome.readError = errno;
                return false;
            }
            if (got == 0) {
                table_.finish();
            } else {
                table_.feed(std::string_view(chunk_.data(), static_cast<std::size_t>(got)));
            }
            return true;
        }
    }

    // Waits until the input has bytes (or its end) to read; false when the
    // queue was stopped first. A descriptor that cannot be waited on is
    // simply read.
    bool waitForInput()
    {
        if (queue_.stopSignal() < 0) return true;
        for (;;) {
            pollfd ready[2] = {{streams_.input, POLLIN, 0}, {queue_.stopSignal(), POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return true;
            }
            return ready[1].revents == 0;
        }
    }

    // A line of this shard into the current batch; a full batch is handed on
    // first. False once the queue is stopped.
    template <class HandOn>
    bool take(const TableItem& item, HandOn handOn)
    {
        if ((item.lineNumber - 1) % static_cast<std::uint64_t>(options_.shardCount) !=
            static_cast<std::uint64_t>(options_.shardIndex - 1)) {
            return true;
        }
        const bool tooLong = item.kind == TableItemKind::tooLong;
        const std::size_t kept = tooLong ? 0 : item.text.size();
        Batch* batch = &queue_.batch(current_);
        if (batch->lineCount == batchLines_ || kept > kBatchTextBytes - batch->textUsed) {
            handOn(current_);
            current_ = queue_.takeFree();
            if (current_ < 0) return false;
            batch = &queue_.batch(current_);
        }
        LineSlot& slot = batch->lines[batch->lineCount++];
        slot.number = item.lineNumber;
        slot.offset = static_cast<std::uint32_t>(batch->textUsed);
        slot.length = static_cast<std::uint32_t>(kept);
        slot.tooLong = tooLong;
        batch->inputEnd = item.lineEnd;
        if (kept > 0) std::memcpy(batch->text.get() + batch->textUsed, item.text.data(), kept);
        batch->textUsed += kept;
        return true;
    }

    const TableRunSettings& options_;
    const TableStreams& streams_;
    BatchQueue& queue_;
    const std::size_t batchLines_;
    std::array<char, kReadBytes> chunk_{}; // the table's view of the input lies in it
    TableRows table_;
    int current_ = -1; // the batch being filled
};

// One analysis thread's own storage, allocated before any thread starts;
// aligned so that no two threads' storage share a cache line.
class alignas(64) Analyser {
public:
    explicit Analyser(const RowMaker& rows) : rows_(rows), work_(rows.newWork()) {}

    // The rows of a batch's lines.
    void analyse(Batch& batch)
    {
        RowText out(batch.out.get(), batch.outCapacity);
        RowText notes(batch.notes.get(), batch.notesCapacity);
        for (std::size_t i = 0; i < batch.lineCount; ++i) {
            const LineSlot& slot = batch.lines[i];
            const std::string_view text(batch.text.get() + slot.offset, slot.length);
            if (rows_.appendRow(slot.number, text, slot.tooLong, *work_, out, notes)) {
                ++batch.failed;
            }
        }
        batch.outUsed = out.size();
        batch.notesUsed = notes.size();
    }

    // The thread: one batch at a time until the work is done.
    void run(BatchQueue& queue)
    {
        std::fesetround(FE_TONEAREST);
        for (int index; (index = queue.takeWork()) >= 0;) {
            analyse(queue.batch(index));
            queue.markAnalysed(index);
        }
    }

private:
    const RowMaker& rows_; // begun before any thread starts
    const std::unique_ptr<RowThreadWork> work_;
};

// The writing thread: the header, then the rows of each batch in input
// order, counted, with the progress line.
class RowWriter {
public:
    RowWriter(const TableRunSettings& options, const TableStreams& streams, BatchQueue& queue)
        : program_(options.program), streams_(streams), queue_(queue),
          progress_(streams.progress, streams.inputSize, options.rowsWord)
    {
    }

    bool writeHeader(const RowMaker& rows)
    {
        std::vector<char> header(rows.maxRowBytes() * 8);
        RowText text(header.data(), header.size());
        rows.appendHeader(text);
        return write(text.view());
    }

    // A batch's rows, counted, its notices, and the progress line when it is due.
    bool writeBatch(const Batch& batch)
    {
        if (!write(std::string_view(batch.out.get(), batch.outUsed))) return false;
        rows_ += batch.lineCount;
        failedRows_ += batch.failed;
        writeNotes(std::string_view(batch.notes.get(), batch.notesUsed));
        progress_.update(batch.inputEnd, rows_);
        return true;
    }

    // The line of each kind that counts its notices not shown, once the rows are written.
    void finishNotes(const RowMaker& rows)
    {
        for (int k = 0; k < kNoteKinds; ++k) {
            const std::uint64_t count = kindNotes_[static_cast<std::size_t>(k)];
            if (count <= kShownNotes || streams_.notices < 0) continue;
            progress_.clear();
            writeWhole(streams_.notices, std::string(program_) + ": " +
                                             rows.moreNotes(static_cast<NoteKind>(k), count - kShownNotes, count) + "\n");
        }
    }

    // The thread: each batch once it is its turn, until the end or a
    // refused write.
    void run()
    {
        for (int index; (index = queue_.takeInOrder()) >= 0;) {
            if (!writeBatch(queue_.batch(index))) return;
            queue_.release(index);
        }
    }

    // What was written, once no other thread writes any more; the progress
    // line is cleared, so that any message after the run stands on a line
    // of its own.
    void finish(TableOutcome& outcome)
    {
        progress_.clear();
        outcome.rows = rows_;
        outcome.failedRows = failedRows_;
        outcome.notes = notes_;
        outcome.writeError = writeError_;
    }

private:
    // Each notice line shown while fewer than kShownNotes of its kind were,
    // without its kind's byte; the others counted.
    void writeNotes(std::string_view lines)
    {
        while (!lines.empty()) {
            const std::size_t end = std::min(lines.find('\n'), lines.size());
            const std::string_view line = lines.substr(0, end);
            const int kind = line.empty() ? 0 : std::clamp(line[0] - noteKindByte(NoteKind{}), 0, kNoteKinds - 1);
            std::uint64_t& shown = kindNotes_[static_cast<std::size_t>(kind)];
            if (shown < kShownNotes && streams_.notices >= 0) {
                progress_.clear();
                writeWhole(streams_.notices,
                           std::string(program_) + ": " + std::string(line.substr(line.empty() ? 0 : 1)) + "\n");
            }
            ++shown;
            ++notes_;
            lines.remove_prefix(std::min(end + 1, lines.size()));
        }
    }

    bool write(std::string_view bytes)
    {
        ResultFile* const file = streams_.outputFile;
        const int error = file == nullptr ? writeWhole(streams_.output, bytes)
                                          : (file->write(bytes) ? 0 : file->failedError());
        if (error == 0) return true;
        writeError_ = error;
        queue_.stop();
        return false;
    }

    std::string_view program_;
    const TableStreams& streams_;
    BatchQueue& queue_;
    ProgressLine progress_;
    std::uint64_t rows_ = 0;
    std::uint64_t failedRows_ = 0;
    std::uint64_t notes_ = 0;
    std::array<std::uint64_t, kNoteKinds> kindNotes_{}; // the notices of each kind
    int writeError_ = 0;
};

// One thread reads, analyses and writes each batch in turn.
void runAlone(LineReader& reader, Analyser& analyser, RowWriter& writer, BatchQueue& queue, TableOutcome& outcome)
{
    std::fesetround(FE_TONEAREST);
    reader.readLines(outcome, [&](int index) {
        Batch& batch = queue.batch(index);
        analyser.analyse(batch);
        if (writer.writeBatch(batch)) queue.release(index);
    });
}

// "beamvib-batch: 16 analysis threads asked for, 3 could be started
// (Resource temporarily unavailable); the run goes on with 3"
void sayThreadsMissing(const TableStreams& streams, std::string_view program, int asked, std::size_t started,
                       const char* reason)
{
    if (streams.notices < 0) return;
    const std::string count =
        started == 0 ? "none" : std::string(DecimalText(static_cast<std::int64_t>(started)).view());
    const std::string goesOn =
        started == 0 ? "the reading thread analyses and writes alone" : "the run goes on with " + count;
    writeWhole(streams.notices, std::string(program) + ": " + std::string(DecimalText(asked).view()) +
                                    " analysis threads asked for, " + count + " could be started (" + reason + "); " +
                                    goesOn + "\n");
}

// Joins the threads however the run leaves them: after an exception the
// queue is stopped first, so that each of them leaves.
class ThreadsJoined {
public:
    ThreadsJoined(BatchQueue& queue, std::vector<std::thread>& threads) : queue_(queue), threads_(threads) {}
    ~ThreadsJoined()
    {
        if (std::uncaught_exceptions() > 0) queue_.stop();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }
    ThreadsJoined(const ThreadsJoined&) = delete;
    ThreadsJoined& operator=(const ThreadsJoined&) = delete;

private:
    BatchQueue& queue_;
    std::vector<std::thread>& threads_;
};

// The first exception that ended the body of a worker thread (memory the
// system will not give for a notice, an error of a row's formatting): the
// queue is stopped at once, so that every other thread leaves as after a
// refused write, and the calling thread throws it once they all have. A
// batch the writer had not taken is not written: what was written are
// whole batches of whole rows.
class ThreadFailure {
public:
    explicit ThreadFailure(BatchQueue& queue) : queue_(queue) {}

    // `body` on this thread, with whatever it throws kept.
    template <class Body>
    void run(Body&& body) noexcept
    {
        try {
            body();
        } catch (...) {
            keep(std::current_exception());
        }
    }

    bool failed() const { return static_cast<bool>(first_); }
    // On the calling thread, once every other has left.
    void rethrow() const
    {
        if (first_) std::rethrow_exception(first_);
    }

private:
    void keep(std::exception_ptr failure) noexcept
    {
        {
            const std::lock_guard lock(mutex_);
            if (!first_) first_ = std::move(failure);
        }
        queue_.stop();
    }

    BatchQueue& queue_;
    std::mutex mutex_;
    std::exception_ptr first_;
};

// The writer and the analysers on threads of their own, as many as the
// system starts; when it starts no writer or no analyser, the calling
// thread does all alone.
void runOnThreads(const TableRunSettings& options, const TableStreams& streams, LineReader& reader,
                  std::vector<std::unique_ptr<Analyser>>& analysers, RowWriter& writer, BatchQueue& queue,
                  TableOutcome& outcome, ThreadFailure& failure)
{
    std::vector<std::thread> threads;
    threads.reserve(analysers.size() + 1);
    const ThreadsJoined joined(queue, threads);
    std::string refusal;
    try {
        threads.emplace_back([&writer, &failure] { failure.run([&writer] { writer.run(); }); });
        for (const std::unique_ptr<Analyser>& analyser : analysers) {
            threads.emplace_back([&queue, &failure, analyser = analyser.get()] {
                failure.run([&queue, analyser] { analyser->run(queue); });
            });
        }
    } catch (const std::system_error& error) {
        // The system starts no more threads: the run goes on with those it started.
        refusal = error.what();
    }
    const std::size_t analysersStarted = threads.empty() ? 0 : threads.size() - 1;
    if (!refusal.empty()) sayThreadsMissing(streams, options.program, options.jobs, analysersStarted, refusal.c_str());
    if (analysersStarted == 0) {
        // A writer without an analyser leaves at once; every batch is free.
        queue.endInput();
        for (std::thread& thread : threads) thread.join();
        failure.rethrow();
        runAlone(reader, *analysers.front(), writer, queue, outcome);
        return;
    }
    reader.readLines(outcome, [&queue](int index) { queue.submit(index); });
}

} // namespace

TableOutcome runTable(const TableRunSettings& options, RowMaker& rows, const TableStreams& streams)
{
    TableOutcome outcome;
    const std::size_t outBytes = batchLines(rows) * rows.maxRowBytes();
    const std::size_t noteBytes = std::max<std::size_t>(1, batchLines(rows) * rows.maxNoteBytes());
    BatchQueue queue(poolSize(options), outBytes, noteBytes, options.jobs > 1);
    const auto reader = std::make_unique<LineReader>(options, rows, streams, queue);
    if (!reader->readToHeader(outcome)) return outcome;

    // Where the fields stand and the output columns, then each analysis
    // thread's storage, before any thread starts: memory the system will not
    // give ends the run here, before a row is written.
    rows.begin(reader->columns());
    std::vector<std::unique_ptr<Analyser>> analysers;
    for (int i = 0; i < options.jobs; ++i) analysers.push_back(std::make_unique<Analyser>(rows));

    RowWriter writer(options, streams, queue);
    if (writer.writeHeader(rows)) {
        if (options.jobs == 1) {
            runAlone(*reader, *analysers.front(), writer, queue, outcome);
        } else {
            ThreadFailure failure(queue);
            runOnThreads(options, streams, *reader, analysers, writer, queue, outcome, failure);
            if (failure.failed()) {
                writer.finish(outcome); // the progress line cleared before the message
                failure.rethrow();      // every thread has left
            }
        }
    }
    if (outcome.readError == 0) writer.finishNotes(rows);
    writer.finish(outcome);
    return outcome;
}

} // namespace beam

namespace beam {

namespace {

constexpr int kRowFailed = 8;
constexpr int kNotReadOrWritten = 16;

// The input and the output of a run, opened, with their names for the
// messages.
struct TableFiles {
    TableStreams streams;
    ResultFile output; // -o FILE, replaced whole at its close
    bool outputIsFile = false;
    std::string inputName;  // "standard input", or 'in.txt'
    std::string outputName; // "standard output", or 'out.csv'
};

// "beamvib-batch: cannot read 'in.txt': Is a directory"
int notReadOrWritten(std::string_view program, const char* what, const std::string& name, int error)
{
    writeWhole(STDERR_FILENO, std::string(program) + ": cannot " + what + " " + name + ": " + std::strerror(error) +
                                  "\n");
    return kNotReadOrWritten;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the input and the output. An output that would be written in place
// into the input file itself (by its name, through a link or a redirection)
// is refused before anything is written: the run would read back its own
// rows. So is a named pipe that is both: what is written into it comes out
// again as input (a terminal or a socket on both sides does not give back
// what is written, and is no such case). One that replaces the input whole
// is the input's new content once the old one has been read to its end.
// Returns 0, or the exit status of a run that cannot start.
int openFiles(std::string_view program, const std::string& inputPath, const std::string& outputPath,
              TableFiles& files)
{
    TableStreams& streams = files.streams;
    const bool fromStandardInput = inputPath == "-";
    files.inputName = fromStandardInput ? "standard input" : quotedArgument(inputPath);
    if (!fromStandardInput) {
        streams.input = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (streams.input < 0) return notReadOrWritten(program, "open", files.inputName, errno);
    }
    struct stat input {};
    const bool regularInput = ::fstat(streams.input, &input) == 0 && S_ISREG(input.st_mode);
    if (regularInput) streams.inputSize = static_cast<std::uint64_t>(input.st_size);
    if (regularInput && ::isatty(STDERR_FILENO) == 1) streams.progress = STDERR_FILENO;
    const bool readsBack = regularInput || S_ISFIFO(input.st_mode);
    streams.notices = STDERR_FILENO;

    files.outputIsFile = !outputPath.empty();
    files.outputName = files.outputIsFile ? quotedArgument(outputPath) : "standard output";
    bool inPlaceIntoInput = false;
    if (files.outputIsFile) {
        if (!files.output.open(outputPath.c_str())) {
            return notReadOrWritten(program, "create", files.outputName, files.output.failedError());
        }
        streams.outputFile = &files.output;
        inPlaceIntoInput = readsBack && files.output.writesInPlaceInto(input);
    } else {
        struct stat output {};
        inPlaceIntoInput = readsBack && ::fstat(STDOUT_FILENO, &output) == 0 && sameFile(input, output);
    }
    if (inPlaceIntoInput) {
        files.output.abandon();
        const std::string outputNamed = files.outputIsFile ? "the output " + files.outputName : files.outputName;
        const std::string inputNamed = fromStandardInput ? files.inputName : "the input " + files.inputName;
        return reportUsageError(program, outputNamed + " is " + inputNamed +
                                             " itself and would be written in place while it is read; "
                                             "write to another file");
    }
    return 0;
}

// "the header on line 1 of 'in.txt' has no column H3"
std::string headerProblem(const TableOutcome& outcome, const std::string& inputName)
{
    const std::string column(beamInput(outcome.headerColumn).word);
    const std::string where = "the header on line " + std::to_string(outcome.headerLine) + " of " + inputName;
    if (outcome.headerProblem == HeaderProblem::missingColumn) return where + " has no column " + column;
    return where + " names the column " + column + " twice";
}

// The exit status of a run, said on standard error where it is not 0 or 8.
// The output file is closed (and so replaced) only after a complete run;
// anything else leaves the older file as it was, since the file's
// destructor gives up what was not closed.
int finishRun(std::string_view program, const TableOutcome& outcome, TableFiles& files)
{
    if (outcome.headerProblem != HeaderProblem::none) {
        return reportUsageError(program, headerProblem(outcome, files.inputName));
    }
    if (outcome.readError != 0) return notReadOrWritten(program, "read", files.inputName, outcome.readError);
    if (outcome.writeError != 0) return notReadOrWritten(program, "write", files.outputName, outcome.writeError);
    if (files.outputIsFile && !files.output.close()) {
        return notReadOrWritten(program, "write", files.outputName, files.output.failedError());
    }
    return outcome.failedRows > 0 ? kRowFailed : 0;
}

} // namespace

int runTableFiles(const std::string& input, const std::string& output, const TableRunSettings& settings,
                  RowMaker& rows)
{
    TableFiles files;
    if (const int status = openFiles(settings.program, input, output, files); status != 0) return status;
    return finishRun(settings.program, runTable(settings, rows, files.streams), files);
}

} // namespace beam
