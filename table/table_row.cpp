#include "table/table_row.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include "io/decimal_text.hpp"
#include "io/typed_number.hpp"

namespace beam {

namespace {

constexpr std::array<std::string_view, kFieldCount> kFieldNames = {"L", "b", "H1", "H2", "H3",
                                                                   "H4", "H5", "H6", "H7", "H8"};

// Enough for the shortest form of any double ("-2.2250738585072014e-308")
// and for any 64-bit count.
constexpr std::size_t kNumberBytes = 24;

BadField fieldAt(int index) { return static_cast<BadField>(static_cast<int>(BadField::length) + index); }

} // namespace

std::string_view badFieldText(BadField field)
{
    switch (field) {
    case BadField::none: return "";
    case BadField::tooManyFields: return "too-many-fields";
    case BadField::tooLong: return "too-long";
    default: break;
    }
    return kFieldNames[static_cast<std::size_t>(static_cast<int>(field) - static_cast<int>(BadField::length))];
}

namespace {

void setField(BeamMillimetres& beam, int index, double value)
{
    if (index == 0) {
        beam.length = value;
    } else if (index == 1) {
        beam.width = value;
    } else {
        beam.thickness[static_cast<std::size_t>(index - 2)] = value;
    }
}

// The columns of a row between its line number and its status: the ten
// dimensions, each mode's frequency and, with shapes, its deflections.
std::size_t valueColumns(const RowShape& shape)
{
    return kFieldCount + static_cast<std::size_t>(shape.modeCount) * (shape.shapes ? 1 + kElementCount : 1);
}

} // namespace

TableLine readTableLine(std::string_view line, const ColumnMap& columns)
{
    TableLine result;
    std::size_t first = 0;
    while (first < line.size() && FieldCursor::isBlank(line[first])) ++first;
    if (first == line.size() || line[first] == '#') return result;

    // One pass over the columns: the next field of the beam stands in
    // column columns.column[field]; the columns between are passed over.
    std::uint32_t bad = 0; // bit i: field i missing, empty or not a number
    std::int32_t column = 0;
    int found = 0; // fields met so far, in column order
    FieldCursor cursor(line);
    std::string_view text;
    while (cursor.next(text)) {
        if (found < kFieldCount) {
            const int field = columns.fieldsInColumnOrder[static_cast<std::size_t>(found)];
            if (columns.column[static_cast<std::size_t>(field)] == column) {
                const FieldValue value = text.empty() ? FieldValue{0.0, NumberKind::notANumber} : convertField(text);
                if (value.kind == NumberKind::number) {
                    setField(result.beam, field, value.value);
                } else {
                    bad |= std::uint32_t{1} << field;
                }
                ++found;
            }
        }
        ++column;
    }
    // The fields whose columns the line does not reach are missing.
    for (int k = found; k < kFieldCount; ++k) bad |= std::uint32_t{1} << columns.fieldsInColumnOrder[static_cast<std::size_t>(k)];

    if (bad != 0) {
        result.badField = fieldAt(std::countr_zero(bad));
    } else if (column > columns.columnCount) {
        result.badField = BadField::tooManyFields;
    }
    result.kind = result.badField == BadField::none ? LineKind::beam : LineKind::bad;
    return result;
}

std::size_t maxRowBytes(const RowShape& shape)
{
    constexpr std::size_t kStatusBytes = 32; // "bad-input:too-many-fields" and its comma
    return kNumberBytes + 1 + valueColumns(shape) * (kNumberBytes + 1) + kStatusBytes + 1;
}

void RowText::append(std::string_view text)
{
    for (const char c : text) append(c);
}

void RowText::appendNumber(double value) { append(ShortestDecimal(value).view()); }

void RowText::appendNumber(std::uint64_t value)
{
    std::array<char, kNumberBytes> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void appendHeaderRow(const RowShape& shape, RowText& out)
{
    out.append("line");
    for (const std::string_view name : kFieldNames) {
        out.append(',');
        out.append(name);
        out.append("_mm");
    }
    for (int k = 1; k <= shape.modeCount; ++k) {
        out.append(",f");
        out.appendNumber(static_cast<std::uint64_t>(k));
        out.append("_Hz");
    }
    if (shape.shapes) {
        for (int k = 1; k <= shape.modeCount; ++k) {
            for (int j = 1; j <= kElementCount; ++j) {
                out.append(",m");
                out.appendNumber(static_cast<std::uint64_t>(k));
                out.append("_w");
                out.appendNumber(static_cast<std::uint64_t>(j));
            }
        }
    }
    out.append(",status\n");
}

void appendBeamRow(std::uint64_t lineNumber, const BeamMillimetres& beam, const BeamAnalysis& analysis,
                   const RowShape& shape, RowText& out)
{
    out.appendNumber(lineNumber);
    out.append(',');
    out.appendNumber(beam.length);
    out.append(',');
    out.appendNumber(beam.width);
    for (const double h : beam.thickness) {
        out.append(',');
        out.appendNumber(h);
    }
    for (int k = 0; k < shape.modeCount; ++k) {
        out.append(',');
        out.appendNumber(analysis.modes[static_cast<std::size_t>(k)].frequency);
    }
    if (shape.shapes) {
        for (int k = 0; k < shape.modeCount; ++k) {
            for (const double w : analysis.modes[static_cast<std::size_t>(k)].shape) {
                out.append(',');
                out.appendNumber(w);
            }
        }
    }
    out.append(',');
    out.append(statusWord(analysis.status));
    out.append('\n');
}

void appendBadRow(std::uint64_t lineNumber, BadField badField, const RowShape& shape, RowText& out)
{
    out.appendNumber(lineNumber);
    for (std::size_t i = 0; i < valueColumns(shape); ++i) out.append(',');
    out.append(",bad-input:");
    out.append(badFieldText(badField));
    out.append('\n');
}

bool appendLineRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, const ColumnMap& columns,
                   const RowShape& shape, AnalysisWorkspace& workspace, BeamAnalysis& analysis, RowText& out)
{
    if (tooLong) {
        appendBadRow(lineNumber, BadField::tooLong, shape, out);
        return true;
    }
    const TableLine line = readTableLine(text, columns);
    if (line.kind != LineKind::beam) {
        appendBadRow(lineNumber, line.badField, shape, out);
        return true;
    }
    analyseBeam(line.beam, AnalysisSettings{.modeCount = shape.modeCount}, workspace, analysis);
    appendBeamRow(lineNumber, line.beam, analysis, shape, out);
    return analysis.status != AnalysisStatus::ok;
}

} // namespace beam
