#include "optimise/design_row.hpp"

#include <cmath>
#include <string>
#include <string_view>

namespace beam {

namespace {

// Enough for any number and the texts: every limit named in the reason,
// every constraint active.
constexpr std::size_t kNumberBytes = 25;
constexpr std::size_t kTextBytes = 8192;

// A number, or nothing for NaN (a value that is no design's).
void appendValue(double value, RowText& out)
{
    if (!std::isnan(value)) out.appendNumber(value);
}

void appendQuoted(std::string_view text, RowText& out)
{
    out.append('"');
    for (const char c : text) {
        if (c == '"') out.append('"');
        out.append(c);
    }
    out.append('"');
}

} // namespace

DesignColumns::DesignColumns(const DesignColumnSettings& settings)
{
    if (settings.front) {
        add(DesignColumnKind::point);
        add(DesignColumnKind::target);
    }
    if (settings.line) add(DesignColumnKind::line);
    // The inputs the batch would echo: the problem's first, then the
    // thicknesses, which are the design's.
    const InputSet echoed = echoedInputs(settings.given);
    for (const bool segments : {false, true}) {
        // A design's limits of its line too, after the analysis's inputs.
        for (int i = 0; i < kInputRowCount; ++i) {
            if (echoed.has(i) && (beamInput(i).segment != 0) == segments) add(DesignColumnKind::input, i);
        }
    }
    add(DesignColumnKind::mass);
    add(DesignColumnKind::startMass);
    for (int k = 1; k <= settings.modeCount; ++k) add(DesignColumnKind::frequency, k);
    if (settings.shop) {
        add(DesignColumnKind::continuousMass);
        add(DesignColumnKind::continuousFirst);
        add(DesignColumnKind::shopGap);
    }
    add(DesignColumnKind::active);
    if (settings.optimality && settings.problem != nullptr) {
        limits_ = *settings.problem;
        slots_ = standingSlots(limits_);
        add(DesignColumnKind::kktResidual);
        for (int i = 0; i < slots_.count; ++i) {
            add(DesignColumnKind::margin, i);
            add(DesignColumnKind::multiplier, i);
        }
    }
    add(DesignColumnKind::analyses);
    add(DesignColumnKind::status);
    add(DesignColumnKind::reason);
}

void DesignColumns::add(DesignColumnKind kind, int index)
{
    if (count_ < columns_.size()) columns_[count_++] = DesignColumn{kind, static_cast<std::int8_t>(index)};
}

std::size_t maxDesignRowBytes(const DesignColumns& columns)
{
    return columns.all().size() * kNumberBytes + 2 * kTextBytes + 64;
}

std::string_view designColumnName(DesignColumnKind kind)
{
    switch (kind) {
    case DesignColumnKind::point: return "point";
    case DesignColumnKind::target: return "target_f1_Hz";
    case DesignColumnKind::startMass: return "start_mass_kg";
    case DesignColumnKind::continuousMass: return "continuous_mass_kg";
    case DesignColumnKind::continuousFirst: return "continuous_f1_Hz";
    case DesignColumnKind::shopGap: return "gap_percent";
    case DesignColumnKind::active: return "active";
    case DesignColumnKind::kktResidual: return "kkt_residual";
    case DesignColumnKind::analyses: return "analyses";
    case DesignColumnKind::reason: return "reason";
    default: return "";
    }
}

// The name of a column: beamvib-batch's for what the batch's table has too.
void DesignColumns::appendName(const DesignColumn& column, RowText& out) const
{
    const auto shared = [&out, &column](ColumnKind kind) {
        const bool mode = kind == ColumnKind::frequency;
        appendColumnName(OutputColumn{kind, mode ? column.index : std::int8_t{0}, mode ? std::int8_t{0} : column.index},
                         out);
    };
    switch (column.kind) {
    case DesignColumnKind::line: shared(ColumnKind::line); return;
    case DesignColumnKind::input: shared(ColumnKind::input); return;
    case DesignColumnKind::mass: shared(ColumnKind::mass); return;
    case DesignColumnKind::frequency: shared(ColumnKind::frequency); return;
    case DesignColumnKind::status: shared(ColumnKind::status); return;
    case DesignColumnKind::point:
    case DesignColumnKind::target:
    case DesignColumnKind::startMass:
    case DesignColumnKind::continuousMass:
    case DesignColumnKind::continuousFirst:
    case DesignColumnKind::shopGap:
    case DesignColumnKind::active:
    case DesignColumnKind::kktResidual:
    case DesignColumnKind::analyses:
    case DesignColumnKind::reason: out.append(designColumnName(column.kind)); return;
    case DesignColumnKind::margin:
    case DesignColumnKind::multiplier: {
        const StandingSlot& slot = slots_.slot[static_cast<std::size_t>(column.index)];
        const bool margin = column.kind == DesignColumnKind::margin;
        out.append(standingName(limits_, slots_, column.index) + (margin ? "_margin_" : "_multiplier_") +
                   (margin ? std::string(marginUnit(slot)) : multiplierUnit(limits_, slot)));
        return;
    }
    }
}

namespace {

// One row: each column's cell as `cell` writes it, separated by commas, then
// the line end.
template <typename Cell>
void appendCells(const DesignColumns& columns, RowText& out, Cell cell)
{
    bool first = true;
    for (const DesignColumn& column : columns.all()) {
        if (!first) out.append(',');
        first = false;
        cell(column);
    }
    out.append('\n');
}

} // namespace

void appendDesignHeader(const DesignColumns& columns, RowText& out)
{
    appendCells(columns, out, [&out, &columns](const DesignColumn& column) { columns.appendName(column, out); });
}

void appendDesignRow(std::uint64_t lineNumber, const DesignProblem& problem, const DesignAnswer& answer,
                     const DesignColumns& columns, RowText& out, const FrontCells& front)
{
    // The design's own values only when there is one (or the best profile
    // of a design stopped before its end).
    const bool design = answer.hasProfile;
    appendCells(columns, out, [&](const DesignColumn& column) {
        switch (column.kind) {
        case DesignColumnKind::point: out.append(front.point); break;
        case DesignColumnKind::target: appendValue(front.target, out); break;
        case DesignColumnKind::line: out.appendNumber(lineNumber); break;
        case DesignColumnKind::input:
            // A thickness is the design's; every other input the problem's.
            if (beamInput(column.index).segment == 0) {
                out.appendNumber(inputValue(column.index, BeamInputs{problem.beam, problem.analysis, problem.rowLimits}));
            } else if (design) {
                appendValue(inputValue(column.index, BeamInputs{answer.beam, problem.analysis}), out);
            }
            break;
        case DesignColumnKind::mass:
            if (design) appendValue(answer.mass, out);
            break;
        case DesignColumnKind::startMass: appendValue(answer.startMass, out); break;
        case DesignColumnKind::frequency:
            if (design && column.index <= answer.analysis.modeCount) {
                appendValue(answer.analysis.modes[static_cast<std::size_t>(column.index - 1)].frequency, out);
            }
            break;
        case DesignColumnKind::continuousMass: appendValue(answer.continuousMass, out); break;
        case DesignColumnKind::continuousFirst: appendValue(answer.continuousFirst, out); break;
        case DesignColumnKind::shopGap:
            if (design) appendValue(answer.shopGap, out);
            break;
        case DesignColumnKind::active: out.append(activeWords(answer, ';')); break;
        case DesignColumnKind::kktResidual:
            if (design) appendValue(answer.kktResidual, out);
            break;
        case DesignColumnKind::margin:
        case DesignColumnKind::multiplier:
            if (design) {
                const LimitStanding& standing = standingOf(answer, columns.slot(column.index));
                appendValue(column.kind == DesignColumnKind::margin ? standing.margin : standing.multiplier, out);
            }
            break;
        case DesignColumnKind::analyses: out.appendNumber(answer.analyses); break;
        case DesignColumnKind::status: out.append(designStatusWord(answer.status)); break;
        case DesignColumnKind::reason: appendQuoted(answerText(problem, answer), out); break;
        }
    });
}

void appendStartRow(const DesignProblem& problem, const BeamAnalysis& start, const DesignColumns& columns, RowText& out)
{
    appendCells(columns, out, [&](const DesignColumn& column) {
        switch (column.kind) {
        case DesignColumnKind::point: out.append("start"); break;
        case DesignColumnKind::input:
            out.appendNumber(inputValue(column.index, BeamInputs{problem.beam, problem.analysis, problem.rowLimits}));
            break;
        case DesignColumnKind::mass:
        case DesignColumnKind::startMass: appendValue(start.mass, out); break;
        case DesignColumnKind::frequency:
            if (column.index <= start.modeCount) {
                appendValue(start.modes[static_cast<std::size_t>(column.index - 1)].frequency, out);
            }
            break;
        case DesignColumnKind::analyses: out.appendNumber(std::uint64_t{1}); break;
        case DesignColumnKind::status: out.append(statusWord(start.status)); break;
        case DesignColumnKind::reason: appendQuoted("", out); break;
        default: break;
        }
    });
}

void appendBadDesignRow(std::uint64_t lineNumber, LineFault fault, const DesignColumns& columns, RowText& out)
{
    appendCells(columns, out, [&](const DesignColumn& column) {
        switch (column.kind) {
        case DesignColumnKind::line: out.appendNumber(lineNumber); break;
        case DesignColumnKind::status:
            out.append("bad-input:");
            out.append(lineFaultWord(fault));
            break;
        case DesignColumnKind::reason: appendQuoted("", out); break;
        default: break;
        }
    });
}

} // namespace beam
