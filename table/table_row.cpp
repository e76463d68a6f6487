#include "table/table_row.hpp"

#include <array>
#include <charconv>

#include "io/typed_number.hpp"

namespace beam {

namespace {

constexpr std::array<std::string_view, kFieldCount> kFieldNames = {"L", "b", "H1", "H2", "H3",
                                                                   "H4", "H5", "H6", "H7", "H8"};

// Enough for the shortest form of any double ("-2.2250738585072014e-308")
// and for any 64-bit count.
constexpr std::size_t kNumberBytes = 24;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool endsField(char c) { return isBlank(c) || c == ','; }

std::size_t skipBlanks(std::string_view line, std::size_t at)
{
    while (at < line.size() && isBlank(line[at])) ++at;
    return at;
}

BadField fieldAt(int index) { return static_cast<BadField>(static_cast<int>(BadField::length) + index); }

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

TableLine readTableLine(std::string_view line)
{
    TableLine result;
    std::size_t at = skipBlanks(line, 0);
    if (at == line.size() || line[at] == '#') return result;

    int fields = 0;
    int numbers = 0;
    BadField firstBad = BadField::none;
    for (;;) {
        const std::size_t start = at;
        while (at < line.size() && !endsField(line[at])) ++at;
        const std::string_view text = line.substr(start, at - start);

        const FieldValue field = text.empty() ? FieldValue{0.0, NumberKind::notANumber} : convertField(text);
        if (field.kind != NumberKind::notANumber) ++numbers;
        if (fields < kFieldCount) {
            if (field.kind == NumberKind::number) {
                setField(result.beam, fields, field.value);
            } else if (firstBad == BadField::none) {
                firstBad = fieldAt(fields);
            }
        } else if (firstBad == BadField::none) {
            firstBad = BadField::tooManyFields;
        }
        ++fields;

        at = skipBlanks(line, at);
        if (at == line.size()) break;
        if (line[at] == ',') at = skipBlanks(line, at + 1);
    }
    if (firstBad == BadField::none && fields < kFieldCount) firstBad = fieldAt(fields);

    result.noNumbers = numbers == 0;
    result.badField = firstBad;
    result.kind = firstBad == BadField::none ? LineKind::beam : LineKind::bad;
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

void RowText::appendNumber(double value)
{
    std::array<char, kNumberBytes + 8> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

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

std::string_view statusWord(AnalysisStatus status)
{
    switch (status) {
    case AnalysisStatus::ok: return "ok";
    case AnalysisStatus::singularMass: return "singular-mass";
    case AnalysisStatus::noConvergence: return "no-convergence";
    case AnalysisStatus::brokenBeam: return "broken-beam";
    }
    return "";
}

} // namespace beam
