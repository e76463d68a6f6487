#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "design/design_options.hpp"
#include "optimise/design_search.hpp"
#include "table/table_pipeline.hpp"

namespace beam {

// The columns of a design's CSV row:
//
//   [line,] L_mm, b_mm, [E_GPa, rho_kg_m3,] H1_mm .. H8_mm, mass_kg,
//   start_mass_kg, f1_Hz .. fK_Hz, active, analyses, status, reason
//
// H1_mm .. H8_mm, mass_kg and the frequencies are the design's, empty when
// the answer is no design; start_mass_kg is the start's, empty without one.
// `active` lists the active constraints (activeWords, separated by ';'),
// `reason` says why an
// answer is no design (answerText), in quotes. The row reads back into
// beamvib-batch as the design's beam.
struct DesignColumns {
    bool line = false;     // table mode: the input line's number first
    bool material = false; // E_GPa, rho_kg_m3 echoed
    int modeCount = kReportedModeCount;
};

// Most bytes of one row.
std::size_t maxDesignRowBytes(const DesignColumns& columns);

void appendDesignHeader(const DesignColumns& columns, RowText& out);

// The row of one answer to `problem`.
void appendDesignRow(std::uint64_t lineNumber, const DesignProblem& problem, const DesignAnswer& answer,
                     const DesignColumns& columns, RowText& out);

// The problem of one table line: the options' problem with the line's beam,
// its thicknesses as the start (and the fixed ones that keep the start's),
// and its own material where it has one.
DesignProblem lineProblem(const DesignOptions& options, const TableLine& line);

// A table's rows, one design each, for runTableFiles.
class DesignRows final : public RowMaker {
public:
    explicit DesignRows(const DesignOptions& options) : options_(options) {}

    void begin(const ColumnMap& columns) override;
    std::size_t maxRowBytes() const override { return maxDesignRowBytes(columns_); }
    std::size_t batchLines() const override { return 1; } // a design takes milliseconds: share even a short table
    void appendHeader(RowText& out) const override { appendDesignHeader(columns_, out); }
    std::unique_ptr<RowThreadWork> newWork() const override;
    bool appendRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, RowThreadWork& work,
                   RowText& out) const override;

private:
    const DesignOptions& options_;
    DesignColumns columns_;
    ColumnMap input_;
};

} // namespace beam
