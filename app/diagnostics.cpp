#include "app/diagnostics.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace beam {

namespace {

constexpr int kAlwaysShown = std::numeric_limits<int>::max();

// How the placeholders of a row show their details.
enum class DetailForm {
    asGiven,    // the bytes as the caller gives them
    typedValue, // the first detail is a value as the user typed it: letters in
                // lower case, bytes other than printable ASCII as X'hh' so none
                // reaches the terminal raw; the others as given
};

// One row of the diagnostic catalogue. The text is the one shown, already in
// its display case; {0}, {1}, {2} stand for the details in order.
struct CatalogueRow {
    int number;
    char level;
    int levelCode;
    int printLimit; // occurrences shown in one run
    int stopLimit;  // occurrence that ends the run; 0: never
    DetailForm detailForm;
    std::string_view text;
};

constexpr std::array<CatalogueRow, 12> kCatalogue{{
    {kEndOfInput, 's', 12, 1, 1, DetailForm::asGiven,
     "An endfile record was detected in a READ statement (unit=5)."},
    {kInvalidCharacter, 'w', 4, 5, 0, DetailForm::asGiven,
     "Invalid decimal character {0} was detected (unit=5)."},
    {kOutOfRange, 'e', 8, 5, 10, DetailForm::typedValue,
     "Real number ({0}{1})is out of range (unit=5)."},
    {kCharacterConstant, 'w', 4, 1, 0, DetailForm::asGiven,
     "A LIST-DIRECTED input data item for a non-character list item is a character constant (unit=5)."},
    {kInvalidRepeatCount, 'e', 8, 5, 10, DetailForm::asGiven,
     "The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (unit=5)."},
    {kErrorCountExceeded, 'u', 16, kAlwaysShown, 0, DetailForm::asGiven,
     "Error number {0} was detected. maximum error count exceeded."},
    {kResultFileRefused, 'u', 16, kAlwaysShown, 0, DetailForm::asGiven,
     "Result file {0} could not be {1}: {2}. Nothing more was written; check the folder and the file, "
     "then run again."},
    {kMassMatrixSingular, 'e', 8, kAlwaysShown, 0, DetailForm::asGiven, report::kSingularMassSentence},
    {kEigenNoConvergence, 'e', 8, kAlwaysShown, 0, DetailForm::asGiven, report::kNoConvergenceSentence},
    {kConsoleRefused, 'u', 16, kAlwaysShown, 0, DetailForm::asGiven,
     "Standard output could not be written, so the console lines of this run are missing; the results are in "
     "{0}. Check where standard output goes, then run again."},
    {kBrokenBeam, 'e', 8, kAlwaysShown, 0, DetailForm::asGiven, report::kBrokenBeamSentence},
    {kInputUnreadable, 'u', 16, kAlwaysShown, 0, DetailForm::asGiven,
     "Standard input could not be read: {0}. The run was ended before anything was computed; check where "
     "standard input comes from, then run again."},
}};

static_assert(std::is_sorted(kCatalogue.begin(), kCatalogue.end(),
                             [](const CatalogueRow& a, const CatalogueRow& b) { return a.number < b.number; }),
              "the summary lists the rows in catalogue order, which must be ascending");

int rowOf(int number)
{
    for (std::size_t row = 0; row < kCatalogue.size(); ++row) {
        if (kCatalogue[row].number == number) return static_cast<int>(row);
    }
    return -1;
}

// The bytes of a diagnostic line gathered in fixed storage and handed to the
// error stream a buffer at a time: a diagnostic allocates nothing, and a line
// of the usual length reaches the stream in one write.
class LineWriter {
public:
    explicit LineWriter(report::ByteSink& err) : err_(err) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void append(char c)
    {
        if (length_ == buffer_.size()) flush();
        buffer_[length_++] = c;
    }
    void append(std::string_view text)
    {
        for (const char c : text) append(c);
    }
    // `text` right-aligned in a field of `width` characters.
    void appendRightAligned(std::string_view text, std::size_t width)
    {
        for (std::size_t i = text.size(); i < width; ++i) append(' ');
        append(text);
    }
    void flush()
    {
        if (length_ > 0) err_.write(std::string_view(buffer_.data(), length_));
        length_ = 0;
    }

private:
    report::ByteSink& err_;
    std::array<char, 512> buffer_{};
    std::size_t length_ = 0;
};

// A diagnostic number in four digits with leading zeros, in fixed storage.
class Digits {
public:
    static Digits fourDigits(int number)
    {
        Digits d;
        const int written = std::snprintf(d.bytes_.data(), d.bytes_.size(), "%04d", number);
        d.length_ = static_cast<std::size_t>(std::max(written, 0));
        return d;
    }
    std::string_view view() const { return {bytes_.data(), length_}; }

private:
    std::array<char, 24> bytes_{};
    std::size_t length_ = 0;
};

void appendDetail(LineWriter& line, std::string_view detail, DetailForm form)
{
    if (form == DetailForm::asGiven) {
        line.append(detail);
        return;
    }
    for (const char c : detail) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z') {
            line.append(static_cast<char>(byte - 'A' + 'a'));
        } else if (byte >= 0x21 && byte <= 0x7E) {
            line.append(c);
        } else {
            char shown[8];
            std::snprintf(shown, sizeof shown, "X'%02X'", static_cast<unsigned>(byte));
            line.append(std::string_view(shown));
        }
    }
}

void writeLine(report::ByteSink& err, const CatalogueRow& entry, std::initializer_list<std::string_view> details)
{
    LineWriter line(err);
    line.append("qrz");
    line.append(Digits::fourDigits(entry.number).view());
    line.append("i-");
    line.append(entry.level);
    line.append(' ');

    const std::string_view text = entry.text;
    std::size_t i = 0;
    while (i < text.size()) {
        const bool placeholder = text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' &&
                                 text[i + 1] <= '9' && text[i + 2] == '}';
        if (!placeholder) {
            line.append(text[i]);
            ++i;
            continue;
        }
        const auto index = static_cast<std::size_t>(text[i + 1] - '0');
        if (index < details.size()) {
            appendDetail(line, details.begin()[index], index == 0 ? entry.detailForm : DetailForm::asGiven);
        }
        i += 3;
    }
    line.append("\r\n");
    line.flush();
}

} // namespace

std::string_view ShownValue::head() const
{
    return {head_.data(), std::min(static_cast<std::size_t>(length_), kShownLength)};
}

std::string_view ShownValue::rest()
{
    if (length_ <= static_cast<std::int64_t>(kShownLength)) return {};
    const DecimalText count(length_);
    char* at = std::copy_n("...(", 4, rest_.data());
    at = std::copy_n(count.view().data(), count.view().size(), at);
    at = std::copy_n(" characters)", 12, at);
    return {rest_.data(), static_cast<std::size_t>(at - rest_.data())};
}

DiagnosticLog::DiagnosticLog(report::ByteSink& err) : err_(err)
{
    static_assert(kCatalogue.size() == kCatalogueSize, "one count per catalogue row");
}

bool DiagnosticLog::report(int number, std::initializer_list<std::string_view> details)
{
    const int row = rowOf(number);
    if (row < 0) return false; // not a diagnostic of this program
    const CatalogueRow& entry = kCatalogue[static_cast<std::size_t>(row)];
    std::int64_t& count = counts_[static_cast<std::size_t>(row)];

    exitStatus_ = std::max(exitStatus_, entry.levelCode);
    if (count < entry.printLimit) writeLine(err_, entry, details);
    ++count;
    if (entry.stopLimit == 0 || count != entry.stopLimit) return false;

    // The stop limit is reached: 903 names the diagnostic, and the run ends.
    const Digits reached = Digits::fourDigits(number);
    report(kErrorCountExceeded, {reached.view()});
    return true;
}

int DiagnosticLog::exitStatus() const { return exitStatus_; }

bool DiagnosticLog::empty() const
{
    return std::all_of(counts_.begin(), counts_.end(), [](std::int64_t count) { return count == 0; });
}

void DiagnosticLog::writeSummary() const
{
    if (empty()) return;
    LineWriter lines(err_);
    lines.append("error summary\r\n");
    lines.flush();
    lines.append("error number  error level  error count\r\n");
    lines.flush();
    std::int64_t total = 0;
    for (std::size_t row = 0; row < kCatalogue.size(); ++row) {
        const std::int64_t count = counts_[row];
        if (count == 0) continue;
        total += count;
        lines.appendRightAligned(Digits::fourDigits(kCatalogue[row].number).view(), 12);
        lines.append("  ");
        lines.appendRightAligned(std::string_view(&kCatalogue[row].level, 1), 11);
        lines.append("  ");
        lines.appendRightAligned(DecimalText(count).view(), 11);
        lines.append("\r\n");
        lines.flush();
    }
    lines.append("total error count = ");
    lines.append(DecimalText(total).view());
    lines.append("\r\n");
    lines.flush();
}

} // namespace beam
