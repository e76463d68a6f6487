#include "report/result_file_reader.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace beam::report {

namespace {

// What a line of the result file holds, and how its fields are edited.
enum class LineKind { Dimensions, Thicknesses, Frequency, Positions, Deflections };

struct FieldForm {
    int width;
    int decimals; // -1 for an integer field
};

constexpr FieldForm kLengthField{10, 1};    // F10.1
constexpr FieldForm kThicknessField{5, 1};  // F5.1
constexpr FieldForm kOrdinalField{5, -1};   // I5
constexpr FieldForm kFrequencyField{10, 3}; // F10.3
constexpr FieldForm kNodeField{7, 3};       // F7.3

struct LineForm {
    const char* name;
    int fieldCount;
};

LineForm lineForm(LineKind kind)
{
    switch (kind) {
    case LineKind::Dimensions: return {"dimension line", 2};
    case LineKind::Thicknesses: return {"thickness line", kElementCount};
    case LineKind::Frequency: return {"frequency line", 2};
    case LineKind::Positions: return {"position line", kRowNodeCount};
    case LineKind::Deflections: return {"deflection line", kRowNodeCount};
    }
    return {"line", 0};
}

FieldForm fieldForm(LineKind kind, int field)
{
    switch (kind) {
    case LineKind::Dimensions: return kLengthField;
    case LineKind::Thicknesses: return kThicknessField;
    case LineKind::Frequency: return field == 1 ? kOrdinalField : kFrequencyField;
    case LineKind::Positions:
    case LineKind::Deflections: return kNodeField;
    }
    return kNodeField;
}

// The value a field stands for, for the messages: "field 2 (width b)".
std::string fieldName(LineKind kind, int field)
{
    switch (kind) {
    case LineKind::Dimensions: return field == 1 ? "length L" : "width b";
    case LineKind::Thicknesses: return "thickness H" + std::to_string(field);
    case LineKind::Frequency: return field == 1 ? "ordinal" : "frequency";
    case LineKind::Positions:
        return field == 1 ? "clamped node" : "position of node " + std::to_string(field);
    case LineKind::Deflections:
        return field == 1 ? "clamped node" : "deflection of node " + std::to_string(field);
    }
    return "value";
}

// Line k (1-based) of the file.
LineKind lineKind(int line)
{
    if (line == 1) return LineKind::Dimensions;
    if (line == 2) return LineKind::Thicknesses;
    switch ((line - 3) % 3) {
    case 0: return LineKind::Frequency;
    case 1: return LineKind::Positions;
    default: return LineKind::Deflections;
    }
}

// A field's text as it goes into a message: in quotes, with every byte that
// is not printable ASCII shown as \xNN so that the message stays one clean line.
std::string quoted(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "'";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    out += "'";
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

enum class FieldClass {
    Number,        // a right-aligned number of the field's form
    NoValue,       // "NaN", "-NaN", "Inf", "-Inf" left-aligned, or all asterisks
    NotANumber,    // anything else
    WrongDecimals, // a number, but not with the field's count of decimals
};

struct FieldReading {
    FieldClass kind = FieldClass::NotANumber;
    double value = 0.0; // of a NoValue field: NaN, or the infinity its word names
};

// Reads one field of exactly its width. A number is blanks, an optional
// minus, at least one digit and, in a fixed-point field, the point and the
// field's decimals; nothing may follow it. This is stricter than the usual
// string-to-number routines on purpose: no plus sign, no exponent, no hex,
// no trailing text, no blanks inside.
FieldReading readField(std::string_view text, FieldForm form)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    FieldReading reading;
    if (text.find_first_not_of('*') == std::string_view::npos) {
        reading.kind = FieldClass::NoValue;
        reading.value = kNaN;
        return reading;
    }
    struct Word {
        std::string_view text;
        double value;
    };
    for (const Word word : {Word{"NaN", kNaN}, Word{"-NaN", -kNaN}, Word{"Inf", kInf}, Word{"-Inf", -kInf}}) {
        if (text.substr(0, word.text.size()) == word.text
            && text.find_first_not_of(' ', word.text.size()) == std::string_view::npos) {
            reading.kind = FieldClass::NoValue;
            reading.value = word.value;
            return reading;
        }
    }

    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return reading; // all blanks
    const std::string_view number = text.substr(start);
    std::size_t i = 0;
    if (i < number.size() && number[i] == '-') ++i;
    const std::size_t integerStart = i;
    while (i < number.size() && isDigit(number[i])) ++i;
    if (i == integerStart) return reading;
    if (form.decimals >= 0) {
        if (i == number.size() || number[i] != '.') return reading;
        ++i;
        const std::size_t fractionStart = i;
        while (i < number.size() && isDigit(number[i])) ++i;
        if (i != number.size()) return reading;
        if (static_cast<int>(i - fractionStart) != form.decimals) {
            reading.kind = FieldClass::WrongDecimals;
            return reading;
        }
    } else if (i != number.size()) {
        return reading;
    }

    // The text is now plain decimal of a field's width: its digits as one
    // whole number and the power of ten of its decimals, both exact in a
    // double, so that the one division is the decimal value correctly
    // rounded, the double any exact conversion of the text gives. (The
    // WebAssembly build's C++ library has no from_chars for double.)
    double digits = 0.0;
    int digitCount = 0;
    for (std::size_t k = integerStart; k < number.size(); ++k) {
        if (number[k] == '.') continue;
        digits = digits * 10.0 + static_cast<double>(number[k] - '0');
        ++digitCount;
    }
    if (digitCount > 15) return reading; // beyond every field's width; not exact any more
    double scale = 1.0;
    for (int k = 0; k < form.decimals; ++k) scale *= 10.0;
    const double magnitude = digits / scale;
    reading.value = integerStart > 0 ? -magnitude : magnitude;
    reading.kind = FieldClass::Number;
    return reading;
}

// Collects the first fault met; everything after it is not looked at.
class Reader {
public:
    explicit Reader(ResultReading& out) : out_(out) {}

    bool fail(int line, std::string problem)
    {
        out_.ok = false;
        out_.line = line;
        out_.problem = std::move(problem);
        return false;
    }

    // Splits a line into its fields after checking the leading blank, the
    // field count and every field's width.
    bool splitFields(int line, std::string_view text, std::vector<std::string_view>& fields)
    {
        const LineKind kind = lineKind(line);
        const LineForm form = lineForm(kind);
        if (text.empty() || text.front() != ' ')
            return fail(line, "no blank at the start, where every line of a result file has one");
        text.remove_prefix(1);
        fields.clear();
        for (;;) {
            const std::size_t comma = text.find(',');
            fields.push_back(text.substr(0, comma));
            if (comma == std::string_view::npos) break;
            text.remove_prefix(comma + 1);
        }
        if (static_cast<int>(fields.size()) != form.fieldCount) {
            return fail(line, std::to_string(fields.size()) + " fields; a " + form.name + " has "
                                  + std::to_string(form.fieldCount));
        }
        for (int f = 1; f <= form.fieldCount; ++f) {
            const std::string_view field = fields[static_cast<std::size_t>(f - 1)];
            const int width = fieldForm(kind, f).width;
            if (static_cast<int>(field.size()) != width) {
                return fail(line, "field " + std::to_string(f) + " (" + fieldName(kind, f) + ") is "
                                      + std::to_string(field.size()) + " characters wide, not "
                                      + std::to_string(width) + ": " + quoted(field));
            }
        }
        return true;
    }

    // Field f of a line, which must hold a number: nullopt, with the fault
    // recorded, when it does not.
    std::optional<double> requiredNumber(int line, int f, std::string_view field)
    {
        bool noValue = false;
        const auto value = anyNumber(line, f, field, noValue);
        if (value && noValue) {
            fail(line, where(line, f) + " is not a number: " + quoted(field));
            return std::nullopt;
        }
        return value;
    }

    // Field f of a line, which may also hold NaN, infinity or asterisks: then
    // `noValue` is set and the result is NaN or that infinity. nullopt, with
    // the fault recorded, when the field is malformed.
    std::optional<double> anyNumber(int line, int f, std::string_view field, bool& noValue)
    {
        const FieldForm form = fieldForm(lineKind(line), f);
        const FieldReading reading = readField(field, form);
        switch (reading.kind) {
        case FieldClass::Number: return reading.value;
        case FieldClass::NoValue: noValue = true; return reading.value;
        case FieldClass::WrongDecimals:
            fail(line, where(line, f) + " is not a number with " + std::to_string(form.decimals)
                           + " decimals: " + quoted(field));
            return std::nullopt;
        case FieldClass::NotANumber: break;
        }
        fail(line, where(line, f) + " is not a number: " + quoted(field));
        return std::nullopt;
    }

    static std::string where(int line, int f)
    {
        return "field " + std::to_string(f) + " (" + fieldName(lineKind(line), f) + ")";
    }

private:
    ResultReading& out_;
};

// A line of the file without its line end: LF, or CR LF as beamvib writes
// it (an editor or a copy may have dropped the CRs; the records are the same).
struct FileLine {
    std::string_view text;
    bool ended = true; // false for text after the last line feed
};

// Splits the bytes into lines at each line feed, as far as one line past a
// result file's last: the faults of each line are looked at in line order
// (see lineAt), so that the first line at fault is the one named.
std::vector<FileLine> splitLines(std::string_view bytes)
{
    std::vector<FileLine> lines;
    std::size_t start = 0;
    while (start < bytes.size() && static_cast<int>(lines.size()) <= kResultLineCount) {
        const std::size_t feed = bytes.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.push_back({bytes.substr(start), false});
            break;
        }
        std::string_view text = bytes.substr(start, feed - start);
        if (text.ends_with('\r')) text.remove_suffix(1);
        lines.push_back({text, true});
        start = feed + 1;
    }
    return lines;
}

// Line k (1-based) of the file, when it is there and whole.
std::optional<std::string_view> lineAt(const std::vector<FileLine>& lines, int k, Reader& reader)
{
    if (k > static_cast<int>(lines.size())) {
        const std::string after = lines.empty() ? "the file is empty"
                                                : "the file ends after line " + std::to_string(lines.size());
        reader.fail(k, "missing: " + after + "; a result file has " + std::to_string(kResultLineCount) + " lines");
        return std::nullopt;
    }
    const FileLine& line = lines[static_cast<std::size_t>(k - 1)];
    if (line.text.find('\r') != std::string_view::npos) {
        reader.fail(k, "carriage return inside the line");
        return std::nullopt;
    }
    if (!line.ended) {
        reader.fail(k, "no line end at the end: the file ends inside the line");
        return std::nullopt;
    }
    return line.text;
}

} // namespace

ResultReading readResultText(std::string_view bytes)
{
    ResultReading out;
    Reader reader(out);
    const std::vector<FileLine> lines = splitLines(bytes);
    // Each line is split into its fields once it is known to be there and whole.
    const auto splitLine = [&lines, &reader](int k, std::vector<std::string_view>& fields) {
        const std::optional<std::string_view> text = lineAt(lines, k, reader);
        return text && reader.splitFields(k, *text, fields);
    };
    std::vector<std::string_view> fields;
    const auto field = [&fields](int f) { return fields[static_cast<std::size_t>(f - 1)]; };

    // Lines 1 and 2: the dimensions as typed; the picture needs every one of them.
    EchoedBeam& beam = out.summary.beam;
    if (!splitLine(1, fields)) return out;
    const auto length = reader.requiredNumber(1, 1, field(1));
    if (!length) return out;
    const auto width = reader.requiredNumber(1, 2, field(2));
    if (!width) return out;
    beam.length = *length;
    beam.width = *width;
    beam.lengthText = trimmed(field(1));
    beam.widthText = trimmed(field(2));

    if (!splitLine(2, fields)) return out;
    for (int f = 1; f <= kElementCount; ++f) {
        const auto thickness = reader.requiredNumber(2, f, field(f));
        if (!thickness) return out;
        beam.thickness[static_cast<std::size_t>(f - 1)] = *thickness;
        beam.thicknessText[static_cast<std::size_t>(f - 1)] = trimmed(field(f));
    }

    for (int k = 1; k <= kReportedModeCount; ++k) {
        PlottedMode& mode = out.summary.modes[static_cast<std::size_t>(k - 1)];
        const int frequencyLine = 3 * k;
        const int positionLine = frequencyLine + 1;
        const int deflectionLine = frequencyLine + 2;
        bool noResult = false;

        // Ordinal k, then the frequency; a frequency without a value leaves
        // the mode without a result.
        if (!splitLine(frequencyLine, fields)) return out;
        const auto ordinal = reader.requiredNumber(frequencyLine, 1, field(1));
        if (!ordinal) return out;
        if (*ordinal != k) {
            reader.fail(frequencyLine, "field 1 (ordinal) is " + std::string(trimmed(field(1)))
                                           + "; the frequency line of mode " + std::to_string(k)
                                           + " has ordinal " + std::to_string(k));
            return out;
        }
        mode.ordinal = k;
        const auto frequency = reader.anyNumber(frequencyLine, 2, field(2), noResult);
        if (!frequency) return out;
        mode.frequency = *frequency;
        mode.frequencyText = trimmed(field(2));

        // Node positions: 0 at the clamp, then rising from node to node up to at most 1.
        if (!splitLine(positionLine, fields)) return out;
        for (int f = 1; f <= kRowNodeCount; ++f) {
            const auto n = static_cast<std::size_t>(f - 1);
            const auto position = reader.requiredNumber(positionLine, f, field(f));
            if (!position) return out;
            const bool inOrder = f == 1 ? *position == 0.0 : *position > mode.positions[n - 1] && *position <= 1.0;
            if (!inOrder) {
                reader.fail(positionLine, Reader::where(positionLine, f) + " is " + std::string(trimmed(field(f)))
                                              + (f == 1 ? "; the clamped node is always at 0.000"
                                                        : "; positions rise from node to node up to at most 1.000"));
                return out;
            }
            mode.positions[n] = *position;
        }

        // Deflections: 0 at the clamp, then any numbers; a node without a
        // value leaves the mode without a result.
        if (!splitLine(deflectionLine, fields)) return out;
        const auto clamp = reader.requiredNumber(deflectionLine, 1, field(1));
        if (!clamp) return out;
        if (*clamp != 0.0) {
            reader.fail(deflectionLine, "field 1 (clamped node) is " + std::string(trimmed(field(1)))
                                            + "; the clamped node's deflection is always 0.000");
            return out;
        }
        mode.deflections[0] = 0.0;
        for (int f = 2; f <= kRowNodeCount; ++f) {
            const auto deflection = reader.anyNumber(deflectionLine, f, field(f), noResult);
            if (!deflection) return out;
            mode.deflections[static_cast<std::size_t>(f - 1)] = *deflection;
        }
        mode.hasResult = !noResult;
    }
    if (static_cast<int>(lines.size()) > kResultLineCount) {
        reader.fail(kResultLineCount + 1, "one line too many: a result file ends after line "
                                              + std::to_string(kResultLineCount));
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace beam::report
