#pragma once

// The CSV row of a design answer, as beamvib-design writes it and the page
// offers it for download: one list of columns that the header, the rows and
// a bad line's row all read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "optimise/design_search.hpp"
#include "optimise/design_words.hpp"
#include "table/table_row.hpp"

namespace beam {

// What shapes the columns of a design's CSV row.
struct DesignColumnSettings {
    bool line = false; // table mode: the input line's number first
    InputSet given{};  // inputs an option or the table's header gave: echoed as beamvib-batch echoes them
    int modeCount = kReportedModeCount;
    // The first-order check and each limit's margin and multiplier, for the
    // limits of `problem` (which must then be given).
    bool optimality = false;
    const DesignProblem* problem = nullptr;
    bool shop = false;  // the shop's thicknesses: the continuous optimum and the gap to it
    bool front = false; // a front's rows: which point, and its f1 target, first
};

// The kinds of a design row's column, in the order they come.
enum class DesignColumnKind : std::uint8_t {
    point,     // a front's row: start, design, or the point's number 1 .. N
    target,    // target_f1_Hz: a front point's f1 target
    line,      // the input line's number
    input,     // an input (index: its row of kBeamInputs): the problem's (L_mm, E_GPa), the design's thicknesses
    mass,      // mass_kg, the design's
    startMass, // start_mass_kg, the start's
    frequency, // fK_Hz of mode K (index), the design's
    continuousMass,  // continuous_mass_kg, the continuous optimum's (with the shop's thicknesses)
    continuousFirst, // continuous_f1_Hz, the continuous optimum's
    shopGap,         // gap_percent: what the shop's thicknesses cost (DesignAnswer::shopGap)
    active,    // the active constraints (activeWords, separated by ';')
    kktResidual, // the first-order check's residual
    margin,      // the margin of standing slot `index` (standingSlots)
    multiplier,  // the multiplier of standing slot `index`
    analyses,  // the analyses the design took
    status,    // optimal, infeasible, not-converged, or bad-input:FIELD
    reason,    // why an answer is no design (answerText), in quotes
};

// The name of a column the batch's table does not have: start_mass_kg,
// active, kkt_residual, analyses, reason; empty for any other kind.
std::string_view designColumnName(DesignColumnKind kind);

struct DesignColumn {
    DesignColumnKind kind = DesignColumnKind::line;
    std::int8_t index = 0; // see DesignColumnKind
};

// The columns of a design's CSV row, in their order:
//
//   [point, target_f1_Hz,] [line,] the echoed inputs but the thicknesses
//   (L_mm, b_mm, [E_GPa, rho_kg_m3,] ...), H1_mm .. H8_mm, mass_kg,
//   start_mass_kg, f1_Hz .. fK_Hz, [continuous_mass_kg, continuous_f1_Hz,
//   gap_percent,] active, [kkt_residual, then for each limit
//   NAME_margin_UNIT, NAME_multiplier_UNIT,] analyses, status, reason
//
// The header, the rows and a bad line's row all read this one list; the
// inputs echoed and the names the columns share with beamvib-batch's table
// are that table's (table/table_row.hpp). The design's values are empty when
// the answer is no design (the best profile of a design stopped before its
// end is shown, not-converged), start_mass_kg without a start. The row reads
// back into beamvib-batch as the design's beam.
class DesignColumns {
public:
    DesignColumns() : DesignColumns(DesignColumnSettings{}) {}
    explicit DesignColumns(const DesignColumnSettings& settings);

    std::span<const DesignColumn> all() const { return {columns_.data(), count_}; }

    // The name of a column.
    void appendName(const DesignColumn& column, RowText& out) const;
    // The standing slot of a margin or multiplier column's index.
    const StandingSlot& slot(int index) const { return slots_.slot[static_cast<std::size_t>(index)]; }

private:
    void add(DesignColumnKind kind, int index = 0);

    // The front's two, the line, every input (a line's limits too), the
    // masses, 16 frequencies, the shop's three, the residual, two for each
    // limit and four more.
    std::array<DesignColumn, 2 + 1 + kInputRowCount + 2 + kMaxModeCount + 3 + 1 + 2 * kMaxStandingSlots + 4> columns_{};
    std::size_t count_ = 0;
    // The limits the standing columns are of.
    DesignProblem limits_{};
    StandingSlots slots_{};
};

// Most bytes of one row.
std::size_t maxDesignRowBytes(const DesignColumns& columns);

void appendDesignHeader(const DesignColumns& columns, RowText& out);

// A front's row: the point ("design", or its number) and its f1 target
// (NaN for none).
struct FrontCells {
    std::string_view point;
    double target = 0.0;
};

// The row of one answer to `problem` (with `front` in a front's columns).
void appendDesignRow(std::uint64_t lineNumber, const DesignProblem& problem, const DesignAnswer& answer,
                     const DesignColumns& columns, RowText& out, const FrontCells& front = {});

// A front's row of the start: the problem's start profile, its mass and
// frequencies as analysed, the status of its analysis (ok).
void appendStartRow(const DesignProblem& problem, const BeamAnalysis& start, const DesignColumns& columns, RowText& out);

// The row of a table line that is no beam to design, as the batch's bad rows:
// the number, every other column empty, bad-input with the input, an empty reason.
void appendBadDesignRow(std::uint64_t lineNumber, LineFault fault, const DesignColumns& columns, RowText& out);

} // namespace beam
