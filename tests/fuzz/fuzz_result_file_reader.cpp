// Any bytes as a result file, for the reader that beamvib-plot, the page and
// the Python module share. Checks that a file that is not one names a line
// of the file (or the one after its last) and says why in one clean line of
// printable ASCII; that a file that is one reads the same with CR LF line
// ends as with LF alone; and that what it reads is what a result file holds:
// ordinals 1, 2, 3, the clamp at 0, positions rising up to 1, and texts taken
// from the file as they stand in it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/result_file_reader.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using beam::fuzzing::check;
namespace report = beam::report;

// Every line end of `bytes` in the other form: CR LF to LF, or LF to CR LF.
std::string withLineEnds(std::string_view bytes, bool crLf)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!crLf && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        if (crLf && bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
        out += bytes[i];
    }
    return out;
}

bool sameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

bool sameSummary(const report::ResultSummary& a, const report::ResultSummary& b)
{
    if (a.beam.lengthText != b.beam.lengthText || a.beam.widthText != b.beam.widthText ||
        a.beam.thicknessText != b.beam.thicknessText || !sameValue(a.beam.length, b.beam.length) ||
        !sameValue(a.beam.width, b.beam.width)) {
        return false;
    }
    for (std::size_t k = 0; k < a.modes.size(); ++k) {
        const report::PlottedMode& x = a.modes[k];
        const report::PlottedMode& y = b.modes[k];
        if (x.ordinal != y.ordinal || x.hasResult != y.hasResult || x.frequencyText != y.frequencyText) return false;
        for (std::size_t n = 0; n < x.positions.size(); ++n) {
            if (!sameValue(x.positions[n], y.positions[n]) || !sameValue(x.deflections[n], y.deflections[n])) {
                return false;
            }
        }
    }
    return true;
}

void checkProblem(const report::ResultReading& reading)
{
    check(reading.line >= 1 && reading.line <= report::kResultLineCount + 1, "the line at fault is in the file",
          std::to_string(reading.line));
    check(!reading.problem.empty(), "a fault is said");
    for (const char c : reading.problem) {
        check(c >= 0x20 && c < 0x7f, "the problem is one line of printable ASCII", reading.problem);
    }
}

void checkSummary(const report::ResultSummary& summary, std::string_view bytes)
{
    const auto inFile = [bytes](const std::string& text) { return !text.empty() && bytes.find(text) != bytes.npos; };
    check(inFile(summary.beam.lengthText) && inFile(summary.beam.widthText), "the dimensions as the file holds them");
    for (const std::string& text : summary.beam.thicknessText) check(inFile(text), "a thickness as the file holds it");
    for (std::size_t k = 0; k < summary.modes.size(); ++k) {
        const report::PlottedMode& mode = summary.modes[k];
        check(mode.ordinal == static_cast<int>(k) + 1, "ordinals 1, 2, 3");
        check(inFile(mode.frequencyText), "a frequency as the file holds it");
        check(mode.positions[0] == 0.0 && mode.deflections[0] == 0.0, "the clamp at 0");
        for (std::size_t n = 1; n < mode.positions.size(); ++n) {
            check(mode.positions[n] > mode.positions[n - 1] && mode.positions[n] <= 1.0, "positions rise up to 1");
        }
        if (mode.hasResult) {
            for (const double d : mode.deflections) check(std::isfinite(d), "a mode with a result has numbers");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const report::ResultReading reading = report::readResultText(bytes);
    if (!reading.ok) {
        checkProblem(reading);
        return 0;
    }
    checkSummary(reading.summary, bytes);
    // The same records with the other line ends read the same.
    for (const bool crLf : {false, true}) {
        const report::ResultReading again = report::readResultText(withLineEnds(bytes, crLf));
        check(again.ok, "a result file reads with either line ends", again.problem);
        check(sameSummary(reading.summary, again.summary), "either line ends give the same values");
    }
    return 0;
}
