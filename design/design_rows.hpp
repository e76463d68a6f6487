#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "design/design_options.hpp"
#include "optimise/design_row.hpp"
#include "optimise/design_search.hpp"
#include "table/table_pipeline.hpp"

namespace beam {

// The problem of one table line: the options' problem with the line's beam,
// its thicknesses as the start (and the fixed ones that keep the start's),
// its own values of the other inputs where it has them, and its own limits
// (RowLimits) in place of the options': f1_min_Hz and f1_max_Hz for every
// f1 limit of their kind (an f1 equality is of both), a band for the
// options' bands, bounds for every free segment's. `badLimit` is -1, or the
// row of the table of inputs of a limit that cannot be (a band with one end,
// or upside down; a lower bound above the upper).
DesignProblem lineProblem(const DesignOptions& options, const TableLine& line, int& badLimit);

// A table's rows, one design each, for runTableFiles.
class DesignRows final : public RowMaker {
public:
    explicit DesignRows(const DesignOptions& options) : options_(options) {}

    void begin(const ColumnMap& columns) override;
    int inputRows() const override { return kInputRowCount; } // a line's limits too
    std::size_t maxRowBytes() const override { return maxDesignRowBytes(columns_); }
    std::size_t batchLines() const override { return 1; } // a design takes milliseconds: share even a short table
    void appendHeader(RowText& out) const override { appendDesignHeader(columns_, out); }
    std::unique_ptr<RowThreadWork> newWork() const override;
    std::size_t maxNoteBytes() const override { return kMaxNoteBytes; }
    std::string moreNotes(NoteKind kind, std::uint64_t more, std::uint64_t all) const override;
    bool appendRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, RowThreadWork& work, RowText& out,
                   RowText& note) const override;

private:
    const DesignOptions& options_;
    DesignColumns columns_;
    ColumnMap input_;
    AnalysisSettings analysis_{}; // the options' settings, with what the header's columns ask for
};

} // namespace beam
