#include <memory>

#include "batch/batch_run.hpp"
#include "report/bending_model_words.hpp"

namespace beam {

namespace {

// One analysis workspace for each thread.
struct BatchWork final : RowThreadWork {
    RowWork row;
};

// The batch's rows: the analysis of each beam line, in the columns the
// settings and the header give.
class BatchRows final : public RowMaker {
public:
    explicit BatchRows(const TableSettings& settings) : settings_(settings) {}

    void begin(const ColumnMap& columns) override { layout_ = std::make_unique<TableLayout>(settings_, columns); }
    std::size_t maxRowBytes() const override { return beam::maxRowBytes(settings_); }
    std::size_t maxNoteBytes() const override { return kMaxNoteBytes; }
    std::string moreNotes(NoteKind kind, std::uint64_t more, std::uint64_t all) const override
    {
        if (kind == NoteKind::outOfRange) return report::moreOutOfRangeWords(more, all);
        return report::moreBeamsWords(more, all, "beam is", "beams are");
    }
    std::size_t batchLines() const override { return 64; }
    void appendHeader(RowText& out) const override { appendHeaderRow(layout_->output, out); }
    std::unique_ptr<RowThreadWork> newWork() const override { return std::make_unique<BatchWork>(); }
    bool appendRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, RowThreadWork& work, RowText& out,
                   RowText& note) const override
    {
        return appendLineRow(lineNumber, text, tooLong, *layout_, static_cast<BatchWork&>(work).row, out, &note);
    }

private:
    const TableSettings& settings_;
    std::unique_ptr<TableLayout> layout_; // set before any other thread starts
};

} // namespace

namespace {

TableRunSettings runSettings(const BatchOptions& options)
{
    return TableRunSettings{"beamvib-batch", options.jobs, options.shardIndex, options.shardCount, "beams"};
}

} // namespace

BatchOutcome runBatch(const BatchOptions& options, const BatchStreams& streams)
{
    BatchRows rows(options.table);
    return runTable(runSettings(options), rows, streams);
}

int runBatchFiles(const BatchOptions& options)
{
    BatchRows rows(options.table);
    return runTableFiles(options.input, options.output, runSettings(options), rows);
}

} // namespace beam
