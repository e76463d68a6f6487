#include "batch/batch_run.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "io/whole_write.hpp"
#include "table/table_reader.hpp"

namespace beam {

namespace {

// Lines of one batch, the unit a thread takes, at most; fewer when the rows
// are long (many modes with their shapes), so that a batch's rows stay within
// kBatchRowBytes. A batch also ends when its text is full.
constexpr std::size_t kBatchLines = 64;
constexpr std::size_t kBatchRowBytes = 64 * 1024;
constexpr std::size_t kBatchTextBytes = kMaxLineBytes;
constexpr std::size_t kReadBytes = 64 * 1024;
constexpr std::chrono::milliseconds kProgressInterval{100};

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
    std::uint64_t inputEnd = 0; // input offset just after the batch's last line
    std::uint64_t failed = 0;
    bool done = false;
};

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

class Pipeline {
public:
    Pipeline(const BatchOptions& options, const BatchStreams& streams)
        : options_(options), streams_(streams), free_(poolSize(options)), work_(poolSize(options)),
          order_(poolSize(options)), batches_(poolSize(options))
    {
        const std::size_t rowBytes = maxRowBytes(options.table);
        batchLines_ = std::max<std::size_t>(8, std::min(kBatchLines, kBatchRowBytes / rowBytes));
        const std::size_t outBytes = batchLines_ * rowBytes;
        for (std::size_t i = 0; i < batches_.size(); ++i) {
            batches_[i].text.reset(new char[kBatchTextBytes]);
            batches_[i].out.reset(new char[outBytes]);
            batches_[i].outCapacity = outBytes;
            free_.push(static_cast<int>(i));
        }
    }

    BatchOutcome run()
    {
        started_ = std::chrono::steady_clock::now();
        lastProgress_ = started_ - kProgressInterval;
        // Nothing is written before the first line has said whether it is
        // a header, and a header that cannot be read ends the run.
        if (!readFirstItem()) return outcome_;
        layout_ = std::make_unique<TableLayout>(options_.table, reader_.columns());
        if (options_.jobs == 1) {
            // One thread reads, analyses and writes: no hand-over between
            // threads for each batch.
            std::fesetround(FE_TONEAREST);
            ownWork_ = std::make_unique<RowWork>();
            if (writeHeader()) read();
            if (progressShown_) clearProgress();
            return outcome_;
        }
        std::vector<std::thread> workers;
        workers.reserve(static_cast<std::size_t>(options_.jobs));
        for (int i = 0; i < options_.jobs; ++i) workers.emplace_back([this] { analyse(); });
        std::thread writer([this] { write(); });

        read();

        writer.join();
        for (std::thread& worker : workers) worker.join();
        return outcome_;
    }

private:
    // Batches in flight: besides one per thread, enough that a thread the
    // system holds back for a while on a busy machine does not stop the
    // others while the writer waits for its batch, the next in input order.
    static std::size_t poolSize(const BatchOptions& options)
    {
        if (options.jobs == 1) return 1;
        const auto jobs = static_cast<std::size_t>(options.jobs);
        return jobs + std::min<std::size_t>(15 * jobs, 512) + 2;
    }

    // The next bytes of the input for the reader, or its end; false when
    // the system refused the read.
    bool fill()
    {
        for (;;) {
            const ssize_t got = ::read(streams_.input, chunk_.data(), chunk_.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                std::lock_guard lock(mutex_);
                outcome_.readError = errno;
                return false;
            }
            if (got == 0) {
                reader_.finish();
            } else {
                reader_.feed(std::string_view(chunk_.data(), static_cast<std::size_t>(got)));
            }
            return true;
        }
    }

    // Reads up to the first line that is not skipped: a header gives the
    // columns, a line of data is kept for read(). False when the run ends
    // here: a refused read, or a header that cannot be read.
    bool readFirstItem()
    {
        for (;;) {
            switch (reader_.next(firstItem_)) {
            case TableReader::Step::item:
                if (firstItem_.kind == TableItemKind::badHeader) {
                    outcome_.headerProblem = firstItem_.problem;
                    outcome_.headerColumn = firstItem_.column;
                    outcome_.headerLine = firstItem_.lineNumber;
                    return false;
                }
                if (firstItem_.kind != TableItemKind::header) haveFirstItem_ = true;
                return true;
            case TableReader::Step::end: return true;
            case TableReader::Step::needInput:
                if (!fill()) return false;
                break;
            }
        }
    }

    // The reading thread: the reader's lines, less the other shards', go
    // into batches.
    void read()
    {
        current_ = takeFree();
        if (current_ >= 0 && haveFirstItem_) take(firstItem_);
        while (current_ >= 0) {
            TableItem item;
            const TableReader::Step step = reader_.next(item);
            if (step == TableReader::Step::item) {
                take(item);
            } else if (step == TableReader::Step::end || !fill()) {
                break;
            }
        }
        if (current_ >= 0) {
            if (batches_[static_cast<std::size_t>(current_)].lineCount > 0) {
                submit(current_);
            } else {
                release(current_);
            }
        }
        std::lock_guard lock(mutex_);
        inputEnded_ = true;
        workReady_.notify_all();
        batchDone_.notify_all();
    }

    void take(const TableItem& item)
    {
        if (item.kind != TableItemKind::beamLine && item.kind != TableItemKind::tooLong) return;
        if ((item.lineNumber - 1) % static_cast<std::uint64_t>(options_.shardCount) !=
            static_cast<std::uint64_t>(options_.shardIndex - 1)) {
            return;
        }

        const bool tooLong = item.kind == TableItemKind::tooLong;
        const std::size_t kept = tooLong ? 0 : item.text.size();
        Batch* batch = &batches_[static_cast<std::size_t>(current_)];
        if (batch->lineCount == batchLines_ || kept > kBatchTextBytes - batch->textUsed) {
            submit(current_);
            current_ = takeFree();
            if (current_ < 0) return;
            batch = &batches_[static_cast<std::size_t>(current_)];
        }
        LineSlot& slot = batch->lines[batch->lineCount++];
        slot.number = item.lineNumber;
        slot.offset = static_cast<std::uint32_t>(batch->textUsed);
        slot.length = static_cast<std::uint32_t>(kept);
        slot.tooLong = tooLong;
        batch->inputEnd = item.lineEnd;
        if (kept > 0) std::memcpy(batch->text.get() + batch->textUsed, item.text.data(), kept);
        batch->textUsed += kept;
    }

    int takeFree()
    {
        std::unique_lock lock(mutex_);
        freeReady_.wait(lock, [this] { return stopped_ || !free_.empty(); });
        if (stopped_) return -1;
        const int index = free_.pop();
        Batch& batch = batches_[static_cast<std::size_t>(index)];
        batch.textUsed = 0;
        batch.lineCount = 0;
        batch.outUsed = 0;
        batch.failed = 0;
        batch.done = false;
        return index;
    }

    void submit(int index)
    {
        if (ownWork_) {
            Batch& batch = batches_[static_cast<std::size_t>(index)];
            analyseBatch(batch, *ownWork_);
            writeBatch(batch);
            release(index);
            return;
        }
        std::lock_guard lock(mutex_);
        work_.push(index);
        order_.push(index);
        workReady_.notify_one();
    }

    void release(int index)
    {
        std::lock_guard lock(mutex_);
        free_.push(index);
        freeReady_.notify_one();
    }

    // An analysis thread: its own workspace, one batch at a time.
    void analyse()
    {
        std::fesetround(FE_TONEAREST);
        const auto work = std::make_unique<RowWork>();
        for (;;) {
            int index = -1;
            {
                std::unique_lock lock(mutex_);
                workReady_.wait(lock, [this] { return stopped_ || inputEnded_ || !work_.empty(); });
                if (stopped_ || work_.empty()) return;
                index = work_.pop();
            }
            analyseBatch(batches_[static_cast<std::size_t>(index)], *work);

            std::lock_guard lock(mutex_);
            batches_[static_cast<std::size_t>(index)].done = true;
            if (!order_.empty() && order_.front() == index) batchDone_.notify_one();
        }
    }

    // The rows of a batch's lines.
    void analyseBatch(Batch& batch, RowWork& work)
    {
        RowText out(batch.out.get(), batch.outCapacity);
        for (std::size_t i = 0; i < batch.lineCount; ++i) {
            const LineSlot& slot = batch.lines[i];
            const std::string_view text(batch.text.get() + slot.offset, slot.length);
            if (appendLineRow(slot.number, text, slot.tooLong, *layout_, work, out)) {
                ++batch.failed;
            }
        }
        batch.outUsed = out.size();
    }

    // The writing thread: the header, then each batch in input order.
    void write()
    {
        if (!writeHeader()) return;
        for (;;) {
            int index = -1;
            {
                std::unique_lock lock(mutex_);
                batchDone_.wait(lock, [this] {
                    return (!order_.empty() && batches_[static_cast<std::size_t>(order_.front())].done) ||
                           (inputEnded_ && order_.empty());
                });
                if (order_.empty()) break;
                index = order_.pop();
            }
            if (!writeBatch(batches_[static_cast<std::size_t>(index)])) return;
            release(index);
        }
        if (progressShown_) clearProgress();
    }

    bool writeHeader()
    {
        std::vector<char> header(maxRowBytes(options_.table) * 8);
        RowText text(header.data(), header.size());
        appendHeaderRow(layout_->output, text);
        return writeOrStop(text.view());
    }

    // A batch's rows, counted, and the progress line when it is due.
    bool writeBatch(const Batch& batch)
    {
        if (!writeOrStop(std::string_view(batch.out.get(), batch.outUsed))) return false;
        outcome_.rows += batch.lineCount;
        outcome_.failedRows += batch.failed;
        const auto now = std::chrono::steady_clock::now();
        if (streams_.progress >= 0 && streams_.inputSize > 0 && now - lastProgress_ >= kProgressInterval) {
            showProgress(batch.inputEnd, now);
            lastProgress_ = now;
            progressShown_ = true;
        }
        return true;
    }

    bool writeOrStop(std::string_view bytes)
    {
        ResultFile* const file = streams_.outputFile;
        const int error = file == nullptr ? writeWhole(streams_.output, bytes)
                                          : (file->write(bytes) ? 0 : file->failedError());
        if (error == 0) return true;
        std::lock_guard lock(mutex_);
        outcome_.writeError = error;
        stopped_ = true;
        freeReady_.notify_all();
        workReady_.notify_all();
        return false;
    }

    // "  42.0 % done, 51234 beams/s, 0:01:23 left", rewritten in place.
    void showProgress(std::uint64_t inputEnd, std::chrono::steady_clock::time_point now)
    {
        const double share = static_cast<double>(inputEnd) / static_cast<double>(streams_.inputSize);
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double rate = seconds > 0.0 ? static_cast<double>(outcome_.rows) / seconds : 0.0;
        const double left = share > 0.0 ? seconds * (1.0 - share) / share : 0.0;
        const long long whole = static_cast<long long>(left + 0.5);
        std::array<char, 128> text{};
        const int length = std::snprintf(text.data(), text.size(), "\r%5.1f %% done, %.0f beams/s, %lld:%02lld:%02lld left ",
                                         100.0 * share, rate, whole / 3600, whole / 60 % 60, whole % 60);
        if (length <= 0) return;
        progressLength_ = static_cast<std::size_t>(length);
        writeWhole(streams_.progress, std::string_view(text.data(), progressLength_));
    }

    void clearProgress()
    {
        std::array<char, 130> blank{};
        blank.fill(' ');
        blank[0] = '\r';
        const std::size_t length = progressLength_ < blank.size() - 1 ? progressLength_ : blank.size() - 1;
        blank[length] = '\r';
        writeWhole(streams_.progress, std::string_view(blank.data(), length + 1));
    }

    const BatchOptions& options_;
    const BatchStreams& streams_;
    std::size_t batchLines_ = kBatchLines;

    std::mutex mutex_;
    std::condition_variable freeReady_;
    std::condition_variable workReady_;
    std::condition_variable batchDone_;
    IndexRing free_;
    IndexRing work_;
    IndexRing order_; // submitted batches in input order, for the writer
    std::vector<Batch> batches_;
    bool inputEnded_ = false;
    bool stopped_ = false;
    BatchOutcome outcome_;

    // The reading thread's own state.
    std::array<char, kReadBytes> chunk_{}; // the reader's view of the input lies in it
    TableReader reader_;
    TableItem firstItem_;
    bool haveFirstItem_ = false;
    int current_ = -1;

    // Where the fields stand in a line and the output columns; set before
    // any other thread starts.
    std::unique_ptr<TableLayout> layout_;

    // The writer's own state.
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastProgress_ = started_ - kProgressInterval;
    bool progressShown_ = false;
    std::size_t progressLength_ = 0;

    // One analysis thread: the reading thread analyses and writes each batch
    // itself, with this workspace.
    std::unique_ptr<RowWork> ownWork_;
};

} // namespace

BatchOutcome runBatch(const BatchOptions& options, const BatchStreams& streams)
{
    const auto pipeline = std::make_unique<Pipeline>(options, streams);
    return pipeline->run();
}

} // namespace beam
