// Any bytes as the design panel's calls, one a line:
//
//   c TEXT             a typed value: bv_design_convert of TEXT
//   p TEXT             a position: bv_design_position of the name TEXT
//   r NAME[+K]=VALUE.. a problem: the module's empty problem with value K of
//                      each NAME set (VALUE as beamvib converts it, NaN when
//                      it is no number), run once
//
// Checks that every export refuses a length other than the one just written,
// and a second read of the same bytes or values; that a typed value converts
// as beamvib converts it; that a position is one of the storage's; and that
// an answer that is no design shows no number, text or picture of one, while
// a design lies within its bounds and its texts are its own numbers.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/decimal_text.hpp"
#include "io/typed_number.hpp"
#include "model/material.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "web/design_api.hpp"

namespace {

using beam::fuzzing::check;
using beam::web::kRefused;

// A search stays short enough for the fuzzer: at most these starts, these
// evaluations a search and these bands (more of each runs the same code
// longer); a count out of range is left as it is, for the module to refuse.
constexpr double kMostStarts = 2;
constexpr double kMostEvaluations = 40;
constexpr double kMostBands = 2;
// and at most this many points of a front, and analyses of a design (the
// shop's thicknesses, each a branch and bound, stay short too).
constexpr double kMostFrontPoints = 2;
constexpr double kMostAnalyses = 3000;

int put(std::string_view bytes)
{
    char* room = bv_input(static_cast<int>(bytes.size()));
    check(room != nullptr, "room for a text");
    if (!bytes.empty()) std::memcpy(room, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

// The export `read` of `bytes` as the script calls it, after the refusals
// of a longer length and of a second read.
template <typename Read>
int readOnce(std::string_view bytes, Read read)
{
    check(read(put(bytes) + 1) == kRefused, "a longer length refused");
    const int length = put(bytes);
    const int got = read(length);
    check(read(length) == kRefused, "a text is read once");
    return got;
}

int position(std::string_view name) { return readOnce(name, bv_design_position); }

std::string text(std::string_view name)
{
    const int which = position("text." + std::string(name));
    check(which >= 0, "a text the module has", std::string(name));
    return std::string(bv_design_text(which), static_cast<std::size_t>(bv_design_text_length(which)));
}

double number(const std::string& name, int k = 0) { return bv_design_result()[position("result." + name) + k]; }

void convert(std::string_view typed)
{
    const int got = readOnce(typed, bv_design_convert);
    const beam::FieldValue field = beam::convertField(typed);
    const bool positive = field.kind == beam::NumberKind::number && beam::positiveFinite(field.value);
    // 2 and 3: a number beyond the range of a double, too large or too small.
    const int expected = field.kind == beam::NumberKind::tooLarge ? 2
                         : field.kind == beam::NumberKind::tooSmall ? 3
                         : positive                                 ? 1
                                                                    : 0;
    check(got == expected, "a value converts as beamvib converts it", std::string(typed));
    if (positive) {
        check(std::bit_cast<std::uint64_t>(bv_design_converted()) == std::bit_cast<std::uint64_t>(field.value),
              "the value is beamvib's", std::string(typed));
    }
}

void findPosition(std::string_view name)
{
    const int at = position(name);
    const int most = std::max(bv_design_problem_length(), bv_design_result_length());
    check(at == kRefused || (at >= 0 && at < most), "a position within the storage", std::string(name));
}

// The values of "NAME[+K]=VALUE ..." into the problem; a name that is none
// of the problem's, or a K beyond its storage, is passed over.
void setValues(std::string_view assignments, double* values)
{
    while (!assignments.empty()) {
        const std::size_t end = std::min(assignments.find(' '), assignments.size());
        const std::string_view item = assignments.substr(0, end);
        assignments.remove_prefix(std::min(end + 1, assignments.size()));
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view name = item.substr(0, equals);
        int offset = 0;
        if (const std::size_t plus = name.find('+'); plus != std::string_view::npos) {
            for (const char c : name.substr(plus + 1)) {
                offset = c >= '0' && c <= '9' && offset < 1000 ? offset * 10 + (c - '0') : 1000;
            }
            name = name.substr(0, plus);
        }
        const int at = position("problem." + std::string(name));
        if (at < 0 || offset >= 100 || at + offset >= bv_design_problem_length()) continue;
        const beam::FieldValue field = beam::convertField(item.substr(equals + 1));
        values[at + offset] = field.kind == beam::NumberKind::notANumber ? std::nan("") : field.value;
    }
}

// Counts in range held short (see above).
void holdShort(double* values)
{
    const auto hold = [values](const char* name, double most) {
        double& value = values[position(name)];
        if (value > most && value <= 1.0e5 && value == std::floor(value)) value = most;
    };
    hold("problem.starts", kMostStarts);
    hold("problem.evaluations", kMostEvaluations);
    hold("problem.band-count", kMostBands);
    hold("problem.front-points", kMostFrontPoints);
    hold("problem.max-analyses", kMostAnalyses);
    double& analyses = values[position("problem.max-analyses")];
    if (analyses == 0.0) analyses = kMostAnalyses; // no bound, at the module's default
    double& evaluations = values[position("problem.evaluations")];
    if (evaluations == 0.0) evaluations = kMostEvaluations; // the module's default is 400
}

void runProblem(std::string_view assignments)
{
    const int count = bv_design_problem_length();
    check(bv_design_problem(count + 1) == nullptr, "room for more values refused");
    double* values = bv_design_problem(count);
    check(values != nullptr, "room for the problem");
    setValues(assignments, values);
    holdShort(values);
    std::array<double, 3 * 8> bounds{};
    for (int s = 0; s < 8; ++s) {
        bounds[static_cast<std::size_t>(s)] = values[position("problem.lower") + s];
        bounds[static_cast<std::size_t>(8 + s)] = values[position("problem.upper") + s];
        bounds[static_cast<std::size_t>(16 + s)] = values[position("problem.fixed") + s];
    }
    check(bv_design_run(count - 1) == kRefused, "a shorter count refused");
    check(bv_design_run(count) == kRefused, "a refused run ends the hand-out");

    values = bv_design_problem(count);
    setValues(assignments, values);
    holdShort(values);
    const int ran = bv_design_run(count);
    const std::string status = text("status");
    const std::string reason = text("reason");
    const std::string thickness = text("thickness");
    const bool design = status == "optimal";
    if (ran == 0) {
        check(status == "refused" && !reason.empty(), "a refused problem says why");
    } else {
        check(ran == 1, "a run ran or was refused", status);
        check(design || status == "infeasible" || status == "not-converged", "a status word", status);
        check(design == reason.empty(), "a reason for every answer but a design", reason);
    }
    check(design != thickness.empty() && design != text("picture").empty(), "texts of a design only");
    check(design || text("active").empty(), "no active constraint without a design");
    check(design != text("standing").empty(), "each limit's standing of a design only");

    std::string shown;
    for (int s = 0; s < 8; ++s) {
        const double h = number("thickness", s);
        const std::size_t index = static_cast<std::size_t>(s);
        if (!design) {
            check(std::isnan(h), "no thickness without a design");
            continue;
        }
        const bool fixed = bounds[16 + index] != 0.0;
        check(fixed ? h == bounds[16 + index] : h >= bounds[index] && h <= bounds[8 + index],
              "a design within its bounds", thickness);
        if (s > 0) shown += ',';
        shown += beam::ShortestDecimal(h).view();
    }
    check(!design || shown == thickness, "the thickness text is the design's numbers", thickness + " / " + shown);
    check(design != std::isnan(number("mass")) && design != std::isnan(number("frequency")),
          "a mass and frequencies of a design only");
    check(bv_design_run(count) == kRefused, "a problem is run once");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = std::min(input.find('\n'), input.size());
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(std::min(end + 1, input.size()));
        if (line.size() < 2 || line[1] != ' ') continue;
        const std::string_view rest = line.substr(2);
        switch (line[0]) {
        case 'c': convert(rest); break;
        case 'p': findPosition(rest); break;
        case 'r': runProblem(rest); break;
        default: break;
        }
    }
    return 0;
}
