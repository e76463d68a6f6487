#include "app/diagnostics.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>

namespace beam {

namespace {

constexpr int kAlwaysShown = std::numeric_limits<int>::max();

// How the placeholders of a row show their details.
enum class DetailForm {
    asGiven,    // the bytes as the caller gives them
    typedValue, // a value as the user typed it: letters in lower case, bytes
                // other than printable ASCII as X'hh' so none reaches the terminal raw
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

constexpr std::array<CatalogueRow, 9> kCatalogue{{
    {kEndOfInput, 's', 12, 1, 1, DetailForm::asGiven,
     "An endfile record was detected in a READ statement (unit=5)."},
    {kInvalidCharacter, 'w', 4, 5, 0, DetailForm::asGiven,
     "Invalid decimal character {0} was detected (unit=5)."},
    {kOutOfRange, 'e', 8, 5, 10, DetailForm::typedValue,
     "Real number ({0})is out of range (unit=5)."},
    {kCharacterConstant, 'w', 4, 1, 0, DetailForm::asGiven,
     "A LIST-DIRECTED input data item for a non-character list item is a character constant (unit=5)."},
    {kInvalidRepeatCount, 'e', 8, 5, 10, DetailForm::asGiven,
     "The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (unit=5)."},
    {kErrorCountExceeded, 'u', 16, kAlwaysShown, 0, DetailForm::asGiven,
     "Error number {0} was detected. maximum error count exceeded."},
    {kResultFileRefused, 'u', 16, kAlwaysShown, 0, DetailForm::asGiven,
     "Result file {0} could not be {1}: {2}. Nothing more was written; check the folder and the file, "
     "then run again."},
    {kMassMatrixSingular, 'e', 8, kAlwaysShown, 0, DetailForm::asGiven,
     "The mass matrix is singular at elimination step {0}, so no frequencies were computed (a segment of "
     "zero or nearly zero thickness does this). Check the thicknesses and run again."},
    {kEigenNoConvergence, 'e', 8, kAlwaysShown, 0, DetailForm::asGiven,
     "The eigenvalues of the dynamic matrix did not converge (condition code {0}), so no frequencies were "
     "computed. Check the dimensions and run again."},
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

// A diagnostic number in four digits with leading zeros.
std::string fourDigits(int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return digits;
}

std::string rightAligned(std::string_view text, std::size_t width)
{
    std::string field;
    if (text.size() < width) field.assign(width - text.size(), ' ');
    field.append(text);
    return field;
}

void appendDetail(std::string& line, std::string_view detail, DetailForm form)
{
    if (form == DetailForm::asGiven) {
        line.append(detail);
        return;
    }
    for (const char c : detail) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z') {
            line.push_back(static_cast<char>(byte - 'A' + 'a'));
        } else if (byte >= 0x21 && byte <= 0x7E) {
            line.push_back(c);
        } else {
            char shown[8];
            std::snprintf(shown, sizeof shown, "X'%02X'", static_cast<unsigned>(byte));
            line.append(shown);
        }
    }
}

void writeLine(std::ostream& err, const CatalogueRow& entry, std::initializer_list<std::string_view> details)
{
    std::string line = "qrz";
    line.append(fourDigits(entry.number));
    line.append("i-");
    line.push_back(entry.level);
    line.push_back(' ');

    const std::string_view text = entry.text;
    std::size_t i = 0;
    while (i < text.size()) {
        const bool placeholder = text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' &&
                                 text[i + 1] <= '9' && text[i + 2] == '}';
        if (!placeholder) {
            line.push_back(text[i]);
            ++i;
            continue;
        }
        const auto index = static_cast<std::size_t>(text[i + 1] - '0');
        if (index < details.size()) appendDetail(line, details.begin()[index], entry.detailForm);
        i += 3;
    }
    line.append("\r\n");
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void writeText(std::ostream& err, const std::string& line)
{
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
}

} // namespace

DiagnosticLog::DiagnosticLog(std::ostream& err) : err_(err)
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
    const std::string reached = fourDigits(number);
    report(kErrorCountExceeded, {reached});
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
    writeText(err_, "error summary\r\n");
    writeText(err_, "error number  error level  error count\r\n");
    std::int64_t total = 0;
    for (std::size_t row = 0; row < kCatalogue.size(); ++row) {
        const std::int64_t count = counts_[row];
        if (count == 0) continue;
        total += count;
        std::string line = rightAligned(fourDigits(kCatalogue[row].number), 12);
        line.append("  ");
        line.append(rightAligned(std::string_view(&kCatalogue[row].level, 1), 11));
        line.append("  ");
        line.append(rightAligned(std::to_string(count), 11));
        line.append("\r\n");
        writeText(err_, line);
    }
    writeText(err_, "total error count = " + std::to_string(total) + "\r\n");
}

} // namespace beam
