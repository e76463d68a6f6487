/*
 * Turns one input line into one CSV row, and settles which columns that row has. readTableLine
 * picks the fields out of the text through a ColumnMap, and appendLineRow then analyses the beam
 * and writes either its values or a bad-input row. Header and rows walk the same OutputColumns
 * list, which keeps names and values aligned. Fields go by number throughout, 0 to 9 for the
 * dimensions, then 10 and 11 for E and rho, and the name table, the BadField order and the
 * switches must agree on that numbering. Text goes into a RowText whose room the caller has
 * secured beforehand.
 */
#include "table/table_row.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include "io/decimal_text.hpp"
#include "io/typed_number.hpp"

namespace beam {

namespace {

// Indexed by field number, and by badFieldText through the BadField order, so an entry may only
// move together with both.
constexpr std::array<std::string_view, kInputFieldCount> kFieldNames = {
    "L", "b", "H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8", "E_GPa", "rho_kg_m3"};

// The parameters of the slopes, as their column names end: df1_dH1.
constexpr std::array<std::string_view, 12> kSlopeNames = {"H1", "H2", "H3", "H4", "H5", "H6",
                                                          "H7", "H8", "L",  "b",  "E",  "rho"};

// Enough for the shortest form of any double ("-2.2250738585072014e-308")
// and for any 64-bit count.
constexpr std::size_t kNumberBytes = 24;

} // namespace

// The dimensions and the material constants form two separate runs in BadField, with tooManyFields
// and tooLong between them, hence the two offsets. Field 4 gives length + 4, which is h3; field 11
// gives modulus + 1, which is density.
BadField badFieldOf(int field)
{
    if (field >= kFieldCount) return static_cast<BadField>(static_cast<int>(BadField::modulus) + field - kFieldCount);
    return static_cast<BadField>(static_cast<int>(BadField::length) + field);
}

std::string_view badFieldText(BadField field)
{
    switch (field) {
    case BadField::none: return "";
    case BadField::tooManyFields: return "too-many-fields";
    case BadField::tooLong: return "too-long";
    case BadField::modulus: return kFieldNames[kFieldCount];
    case BadField::density: return kFieldNames[kFieldCount + 1];
    default: break;
    }
    // Only length to h8 get here, and they stand in the order of kFieldNames: h3 lies 4 after
    // length and so reads "H3".
    return kFieldNames[static_cast<std::size_t>(static_cast<int>(field) - static_cast<int>(BadField::length))];
}

namespace {

// Stores field `index` of a line; false when the value cannot be that
// field's (a material constant must be a positive finite number).
bool setField(TableLine& line, int index, double value)
{
    if (index == 0) {
        line.beam.length = value;
    } else if (index == 1) {
        line.beam.width = value;
    } else if (index < kFieldCount) {
        line.beam.thickness[static_cast<std::size_t>(index - 2)] = value;
    } else if (index == kFieldCount) {
        // The flag is set even for a value that is then refused. That makes the line bad, and
        // appendLineRow returns before it looks at the flag.
        line.material.hasModulus = true;
        line.material.material.modulusGpa = value;
        return positiveFinite(value);
    } else {
        line.material.hasDensity = true;
        line.material.material.densityKgM3 = value;
        return positiveFinite(value);
    }
    // Dimensions are accepted here whatever their value, zero or negative included; judging them
    // is left to the analysis and its status.
    return true;
}

} // namespace

TableLine readTableLine(std::string_view line, const ColumnMap& columns)
{
    TableLine result;
    std::size_t first = 0;
    while (first < line.size() && FieldCursor::isBlank(line[first])) ++first;
    // The size test comes first so that an empty or blank line is not indexed past its end. The
    // result still has its default kind, skipped.
    if (first == line.size() || line[first] == '#') return result;

    // One pass over the columns: the next field of the beam stands in
    // column columns.column[field]; the columns between are passed over.
    std::uint32_t bad = 0; // bit i: field i missing, empty or not a number
    std::int32_t column = 0;
    int found = 0; // fields met so far, in column order
    FieldCursor cursor(line);
    std::string_view text;
    while (cursor.next(text)) {
        if (found < columns.fieldsPresent) {
            const int field = columns.fieldsInColumnOrder[static_cast<std::size_t>(found)];
            // `found` moves on only when its column comes up, so fieldsInColumnOrder must be
            // sorted by column; a field listed too early would hold up those after it and they
            // would all count as missing.
            if (columns.column[static_cast<std::size_t>(field)] == column) {
                // An empty field, as between two commas, is marked bad here without being handed
                // to convertField.
                const FieldValue value = text.empty() ? FieldValue{0.0, NumberKind::notANumber} : convertField(text);
                if (value.kind != NumberKind::number || !setField(result, field, value.value)) {
                    bad |= std::uint32_t{1} << field;
                }
                ++found;
            }
        }
        // Counts passed-over columns too, since the positions in the map and columnCount refer to
        // the whole line.
        ++column;
    }
    // The fields whose columns the line does not reach are missing.
    for (int k = found; k < columns.fieldsPresent; ++k) {
        bad |= std::uint32_t{1} << columns.fieldsInColumnOrder[static_cast<std::size_t>(k)];
    }

    if (bad != 0) {
        // The lowest set bit is the first bad field in the order L, b, H1 and so on, not in the
        // order of the line. With the default map, "1000,50,,10" sets bit 2 for the empty field
        // and bits 4 to 9 for the missing ones, and H1 is reported.
        result.badField = badFieldOf(std::countr_zero(bad));
    } else if (column > columns.columnCount) {
        // Reported only when every field was good. A comma after the tenth number opens an empty
        // eleventh field, so with the default map that line ends here.
        result.badField = BadField::tooManyFields;
    }
    result.kind = result.badField == BadField::none ? LineKind::beam : LineKind::bad;
    return result;
}

OutputColumns::OutputColumns(const TableSettings& settings, bool materialColumns)
    : material_(settings.material || materialColumns)
{
    const int modes = settings.analysis.modeCount;
    add(ColumnKind::line);
    for (int i = 0; i < kFieldCount; ++i) add(ColumnKind::dimension, 0, i);
    if (material_) {
        add(ColumnKind::modulus);
        add(ColumnKind::density);
    }
    for (int k = 1; k <= modes; ++k) add(ColumnKind::frequency, k);
    if (settings.shapes) {
        for (int k = 1; k <= modes; ++k) {
            for (int j = 1; j <= kElementCount; ++j) add(ColumnKind::deflection, k, j);
        }
    }
    if (settings.analysis.sensitivities) {
        // Slopes are numbered from 0 with E and rho last, so leaving out the material just
        // shortens the loop from 12 to 10.
        const int slopes = material_ ? kSensitivityDensity + 1 : kSensitivityWidth + 1;
        for (int k = 1; k <= modes; ++k) {
            for (int p = 0; p < slopes; ++p) add(ColumnKind::sensitivity, k, p);
        }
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
    // Material columns are assumed present, because a header may bring them in after the caller
    // has sized its buffer. Three modes with no other option make 17 columns: 17 * 25 + 33 = 458
    // bytes.
    const OutputColumns columns(settings, true);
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
    // Modes and deflections are stored 1-based and printed as they are, while slope and dimension
    // indices start at 0: mode 1 with slope index 2 becomes "df1_dH3".
    const auto mode = static_cast<std::uint64_t>(column.mode);
    const auto index = static_cast<std::size_t>(column.index);
    switch (column.kind) {
    case ColumnKind::line: out.append("line"); return;
    case ColumnKind::dimension:
        out.append(kFieldNames[index]);
        out.append("_mm");
        return;
    case ColumnKind::modulus: out.append(kFieldNames[kFieldCount]); return;
    case ColumnKind::density: out.append(kFieldNames[kFieldCount + 1]); return;
    case ColumnKind::frequency:
        out.append('f');
        out.appendNumber(mode);
        out.append("_Hz");
        return;
    case ColumnKind::deflection:
        out.append('m');
        out.appendNumber(mode);
        out.append("_w");
        out.appendNumber(static_cast<std::uint64_t>(index));
        return;
    case ColumnKind::sensitivity:
        out.append("df");
        out.appendNumber(mode);
        out.append("_d");
        out.append(kSlopeNames[index]);
        return;
    case ColumnKind::mass: out.append("mass_kg"); return;
    case ColumnKind::status: out.append("status"); return;
    }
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

namespace {

double dimensionValue(const BeamMillimetres& beam, int index)
{
    if (index == 0) return beam.length;
    if (index == 1) return beam.width;
    return beam.thickness[static_cast<std::size_t>(index - 2)];
}

double slopeValue(const ModeSensitivity& s, int index)
{
    // The order must match kSlopeNames, or a slope would appear under another parameter's name.
    if (index < kElementCount) return s.thickness[static_cast<std::size_t>(index)];
    switch (index) {
    case kSensitivityLength: return s.length;
    case kSensitivityWidth: return s.width;
    case kSensitivityModulus: return s.modulus;
    default: return s.density;
    }
}

} // namespace

void appendBeamRow(std::uint64_t lineNumber, const BeamMillimetres& beam, const Material& material,
                   const BeamAnalysis& analysis, const OutputColumns& columns, RowText& out)
{
    bool first = true;
    for (const OutputColumn& column : columns.all()) {
        if (!first) out.append(',');
        first = false;
        // Columns without a mode store 0, which wraps to a huge value here; only the cases that
        // belong to a mode use it.
        const auto mode = static_cast<std::size_t>(column.mode - 1);
        switch (column.kind) {
        case ColumnKind::line: out.appendNumber(lineNumber); break;
        case ColumnKind::dimension: out.appendNumber(dimensionValue(beam, column.index)); break;
        case ColumnKind::modulus: out.appendNumber(material.modulusGpa); break;
        case ColumnKind::density: out.appendNumber(material.densityKgM3); break;
        case ColumnKind::frequency: out.appendNumber(analysis.modes[mode].frequency); break;
        case ColumnKind::deflection:
            out.appendNumber(analysis.modes[mode].shape[static_cast<std::size_t>(column.index - 1)]);
            break;
        case ColumnKind::sensitivity: out.appendNumber(slopeValue(analysis.sensitivities[mode], column.index)); break;
        case ColumnKind::mass: out.appendNumber(analysis.mass); break;
        case ColumnKind::status: out.append(statusWord(analysis.status)); break;
        }
    }
    out.append('\n');
}

void appendBadRow(std::uint64_t lineNumber, BadField badField, const OutputColumns& columns, RowText& out)
{
    // The line number, every value column empty, the reason last.
    out.appendNumber(lineNumber);
    // A row of n columns needs n - 1 commas, and the last comes with ",bad-input:", so the loop
    // writes n - 2. With 15 columns that is 13 here and 14 in all.
    for (std::size_t i = 2; i < columns.size(); ++i) out.append(',');
    out.append(",bad-input:");
    out.append(badFieldText(badField));
    out.append('\n');
}

bool appendLineRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, const TableLayout& layout,
                   RowWork& work, RowText& out)
{
    if (tooLong) {
        appendBadRow(lineNumber, BadField::tooLong, layout.output, out);
        return true;
    }
    const TableLine line = readTableLine(text, layout.input);
    // A skipped line takes this branch too, with BadField::none, so blank lines and comments have
    // to be dropped before the call.
    if (line.kind != LineKind::beam) {
        appendBadRow(lineNumber, line.badField, layout.output, out);
        return true;
    }
    // Works on a copy, so one row's material does not carry over to the next. The two constants
    // are replaced separately: a table with only an E column keeps the density of the settings.
    AnalysisSettings settings = layout.settings.analysis;
    if (line.material.hasModulus) settings.material.modulusGpa = line.material.material.modulusGpa;
    if (line.material.hasDensity) settings.material.densityKgM3 = line.material.material.densityKgM3;
    analyseBeam(line.beam, settings, work.workspace, work.analysis);
    // Gets the merged material, so that echoed E and rho are the values the analysis used. The row
    // is written even when the analysis failed; the status word and the return value tell.
    appendBeamRow(lineNumber, line.beam, settings.material, work.analysis, layout.output, out);
    return work.analysis.status != AnalysisStatus::ok;
}

} // namespace beam
