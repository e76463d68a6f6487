#include "table/table_row.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include "io/decimal_text.hpp"
#include "io/typed_number.hpp"
#include "report/bending_model_words.hpp"
#include "solve/slenderness.hpp"

namespace beam {

namespace {

// Enough for the shortest form of any double ("-2.2250738585072014e-308")
// and for any 64-bit count.
constexpr std::size_t kNumberBytes = 24;

} // namespace

std::string_view lineFaultWord(LineFault fault)
{
    switch (fault.kind) {
    case LineFault::none: return "";
    case LineFault::badInput: return beamInput(fault.input).word;
    case LineFault::tooManyFields: return "too-many-fields";
    case LineFault::tooLong: return "too-long";
    }
    return "";
}

TableLine readTableLine(std::string_view line, const ColumnMap& columns, const BeamInputs& defaults)
{
    TableLine result;
    std::size_t first = 0;
    while (first < line.size() && FieldCursor::isBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') return result;
    result.inputs = defaults;

    // One pass over the columns: the next input stands in column
    // columns.column[input]; the columns between are passed over.
    std::uint32_t bad = 0; // bit i: input i missing, empty, not a number or against its rule
    std::int32_t column = 0;
    int found = 0; // inputs met so far, in column order
    FieldCursor cursor(line);
    std::string_view text;
    while (cursor.next(text)) {
        if (found < columns.present) {
            const int input = columns.inColumnOrder[static_cast<std::size_t>(found)];
            if (columns.column[static_cast<std::size_t>(input)] == column) {
                const FieldValue value = text.empty() ? FieldValue{0.0, NumberKind::notANumber} : convertField(text);
                const InputRule rule = beamInput(input).rule;
                if (value.kind != NumberKind::number || (rule != InputRule::dimension && !meetsRule(rule, value.value))) {
                    bad |= std::uint32_t{1} << input;
                }
                setInputValue(input, result.inputs, value.value);
                ++found;
            }
        }
        ++column;
    }
    // The inputs whose columns the line does not reach are missing.
    for (int k = found; k < columns.present; ++k) {
        bad |= std::uint32_t{1} << columns.inColumnOrder[static_cast<std::size_t>(k)];
    }

    if (bad != 0) {
        result.fault = LineFault::ofInput(std::countr_zero(bad));
    } else if (column > columns.columnCount) {
        result.fault = LineFault{LineFault::tooManyFields};
    }
    result.kind = result.fault.kind == LineFault::none ? LineKind::beam : LineKind::bad;
    return result;
}

OutputColumns::OutputColumns(const TableSettings& settings, InputSet columnInputs)
    : echoed_(echoedInputs(settings.given | columnInputs)), analysis_(askedSettings(settings.analysis, echoed_))
{
    const int modes = settings.analysis.modeCount;
    add(ColumnKind::line);
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (echoed_.has(i)) add(ColumnKind::input, 0, i);
    }
    for (int k = 1; k <= modes; ++k) add(ColumnKind::frequency, k);
    if (settings.shapes) {
        for (int k = 1; k <= modes; ++k) {
            for (int j = 1; j <= kElementCount; ++j) add(ColumnKind::deflection, k, j);
        }
    }
    if (settings.analysis.sensitivities) {
        for (int k = 1; k <= modes; ++k) {
            for (const int input : kSlopeOrder) {
                if (echoed_.has(input)) add(ColumnKind::sensitivity, k, input);
            }
        }
    }
    if (analysis_.staticLoad) {
        add(ColumnKind::tipDeflection);
        add(ColumnKind::maxStress);
        add(ColumnKind::maxStressSegment);
    }
    if (settings.mass) add(ColumnKind::mass);
    add(ColumnKind::status);
}

void OutputColumns::add(ColumnKind kind, int mode, int index)
{
    // The array is sized for kMaxModeCount modes with every option on; a column beyond that is not
    // added.
    if (count_ < columns_.size()) {
        columns_[count_++] = OutputColumn{kind, static_cast<std::int8_t>(mode), static_cast<std::int8_t>(index)};
    }
}

std::size_t maxRowBytes(const TableSettings& settings)
{
    constexpr std::size_t kStatusBytes = 32; // "bad-input:too-many-fields" and its comma
    const OutputColumns columns(settings, InputSet::all());
    return columns.size() * (kNumberBytes + 1) + kStatusBytes + 1;
}

void RowText::append(std::string_view text)
{
    // Characters beyond the capacity are dropped one by one without a signal, so room() has to be
    // checked before a row is begun.
    for (const char c : text) append(c);
}

void RowText::appendNumber(double value) { append(ShortestDecimal(value).view()); }

void RowText::appendNumber(std::uint64_t value)
{
    std::array<char, kNumberBytes> digits{};
    // The error code can be ignored: a 64-bit count has at most 20 digits and the array holds 24.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void appendColumnName(const OutputColumn& column, RowText& out)
{
    const auto mode = static_cast<std::uint64_t>(column.mode);
    switch (column.kind) {
    case ColumnKind::line: out.append("line"); return;
    case ColumnKind::input: out.append(beamInput(column.index).column); return;
    case ColumnKind::frequency:
        out.append('f');
        out.appendNumber(mode);
        out.append("_Hz");
        return;
    case ColumnKind::deflection:
        out.append('m');
        out.appendNumber(mode);
        out.append("_w");
        out.appendNumber(static_cast<std::uint64_t>(column.index));
        return;
    case ColumnKind::sensitivity:
        out.append("df");
        out.appendNumber(mode);
        out.append("_d");
        out.append(beamInput(column.index).slope.name);
        return;
    case ColumnKind::tipDeflection: out.append("tip_deflection_mm"); return;
    case ColumnKind::maxStress: out.append("max_stress_MPa"); return;
    case ColumnKind::maxStressSegment: out.append("max_stress_segment"); return;
    case ColumnKind::mass: out.append("mass_kg"); return;
    case ColumnKind::status: out.append("status"); return;
    }
}

std::string columnName(const OutputColumn& column)
{
    std::array<char, 64> name{};
    RowText text(name.data(), name.size());
    appendColumnName(column, text);
    return std::string(text.view());
}

void appendHeaderRow(const OutputColumns& columns, RowText& out)
{
    bool first = true;
    for (const OutputColumn& column : columns.all()) {
        if (!first) out.append(',');
        first = false;
        appendColumnName(column, out);
    }
    out.append('\n');
}

void appendBeamRow(std::uint64_t lineNumber, const BeamInputs& inputs, const BeamAnalysis& analysis,
                   const OutputColumns& columns, RowText& out)
{
    bool first = true;
    for (const OutputColumn& column : columns.all()) {
        if (!first) out.append(',');
        first = false;
        const auto mode = static_cast<std::size_t>(column.mode - 1);
        switch (column.kind) {
        case ColumnKind::line: out.appendNumber(lineNumber); break;
        case ColumnKind::input: out.appendNumber(inputValue(column.index, inputs)); break;
        case ColumnKind::frequency: out.appendNumber(analysis.modes[mode].frequency); break;
        case ColumnKind::deflection:
            out.appendNumber(analysis.modes[mode].shape[static_cast<std::size_t>(column.index - 1)]);
            break;
        case ColumnKind::sensitivity:
            out.appendNumber(beamInput(column.index).slope.of(analysis.sensitivities[mode]));
            break;
        case ColumnKind::tipDeflection: out.appendNumber(analysis.loaded.tipDeflection); break;
        case ColumnKind::maxStress: out.appendNumber(analysis.loaded.maxStress); break;
        case ColumnKind::maxStressSegment:
            out.appendNumber(static_cast<std::uint64_t>(analysis.loaded.maxStressSegment));
            break;
        case ColumnKind::mass: out.appendNumber(analysis.mass); break;
        case ColumnKind::status: out.append(statusWord(analysis.status)); break;
        }
    }
    out.append('\n');
}

void appendBadRow(std::uint64_t lineNumber, LineFault fault, const OutputColumns& columns, RowText& out)
{
    // The line number, every value column empty, the reason last.
    out.appendNumber(lineNumber);
    for (std::size_t i = 2; i < columns.size(); ++i) out.append(',');
    out.append(",bad-input:");
    out.append(lineFaultWord(fault));
    out.append('\n');
}

bool appendBendingNote(std::uint64_t lineNumber, const BeamInputs& inputs, const BeamAnalysis& analysis,
                       AnalysisWorkspace& workspace, BeamAnalysis& shear, RowText& note)
{
    if (inputs.settings.theory != BeamTheory::eulerBernoulli) return false;
    if (modesBeyondBendingModel(inputs.beam, inputs.settings, analysis, workspace) == 0) return false;
    const TheoryDifference difference = checkBendingModel(inputs.beam, inputs.settings, analysis, workspace, shear);
    if (difference.beyond == 0) return false;
    note.append(noteKindByte(NoteKind::bendingModel));
    note.append("line ");
    note.appendNumber(lineNumber);
    note.append(": ");
    note.append(report::bendingModelWords(difference));
    note.append(report::otherTheoryAdvice());
    note.append('\n');
    return true;
}

bool appendOutOfRangeNote(std::uint64_t lineNumber, const BeamInputs& inputs, const BeamAnalysis& analysis,
                          AnalysisWorkspace& workspace, BeamAnalysis& trial, RowText& note)
{
    const int input = failedAnalysisInput(inputs.beam, inputs.settings, analysis, workspace, trial);
    if (input == kNoInput) return false;
    const OutOfRange how = analysis.rangeInput != input      ? OutOfRange::noFrequencies
                           : inputs.settings.sensitivities ? OutOfRange::derivedOrSlopes
                                                           : OutOfRange::derived;
    note.append(noteKindByte(NoteKind::outOfRange));
    note.append("line ");
    note.appendNumber(lineNumber);
    note.append(": ");
    note.append(outOfRangeWords(input, inputs, how));
    note.append('\n');
    return true;
}

bool appendLineRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, const TableLayout& layout,
                   RowWork& work, RowText& out, RowText* note)
{
    if (tooLong) {
        appendBadRow(lineNumber, LineFault{LineFault::tooLong}, layout.output, out);
        return true;
    }
    const TableLine line = readTableLine(text, layout.input, layout.defaults());
    if (line.kind != LineKind::beam) {
        appendBadRow(lineNumber, line.fault, layout.output, out);
        return true;
    }
    analyseBeam(line.inputs.beam, line.inputs.settings, work.workspace, work.analysis);
    appendBeamRow(lineNumber, line.inputs, work.analysis, layout.output, out);
    // One notice at most: a beam without a result is not measured against the other theory.
    if (note != nullptr && !appendOutOfRangeNote(lineNumber, line.inputs, work.analysis, work.workspace, work.shear, *note)) {
        appendBendingNote(lineNumber, line.inputs, work.analysis, work.workspace, work.shear, *note);
    }
    return work.analysis.status != AnalysisStatus::ok;
}

} // namespace beam
