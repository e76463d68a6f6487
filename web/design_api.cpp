// The design panel's functions: plain C over flat storage that the module
// owns. The script writes a problem as numbers into the problem's storage,
// runs it, and reads the design's numbers and texts back; the search is
// beamvib-design's own (optimise/), the picture beamvib-plot's.
//
// The panel runs one design at a time, so its state lives here, once, for
// the lifetime of the module, beside the page's (page_api.cpp).

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "io/typed_number.hpp"
#include "optimise/design_search.hpp"
#include "optimise/design_words.hpp"
#include "picture/mode_picture.hpp"
#include "report/result_file_reader.hpp"
#include "report/result_records.hpp"
#include "table/table_row.hpp"

#define BEAMVIB_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace beam::web {

namespace {

// The problem as the script writes it, one double each:
//
//    0 L mm, 1 b mm, 2 E GPa, 3 rho kg/m^3,
//    4 objective (0 the lightest profile, 1 the highest f1), 5 mass limit kg,
//    6 monotone (0 or 1), 7 starts (0 the default),
//    8 .. 15 lower bounds, 16 .. 23 upper bounds (mm),
//   24 .. 31 a fixed segment's thickness (0: free),
//   32 .. 39 the start H1 .. H8 (NaN: none),
//   40 the count of limits, then 32 of (mode, 1 at least or 0 at most, Hz;
//      NaN Hz: the start's own frequency of that mode),
//  137 the count of bands, then 8 of (low, high).
constexpr int kLimitsAt = 41;
constexpr int kBandCountAt = kLimitsAt + 3 * kMaxFrequencyLimits;
constexpr int kProblemValues = kBandCountAt + 1 + 2 * kMaxFrequencyBands;

// The design's numbers: H1 .. H8, its mass, the start's mass, f1 .. f3, the
// analyses; NaN where the answer is no design.
constexpr int kResultValues = kElementCount + 2 + kReportedModeCount + 1;

// The texts the script can read after a run.
enum Text : int {
    kStatusText = 0,    // optimal, infeasible, not-converged, or refused (the problem cannot be solved as given)
    kReasonText = 1,    // why the answer is no design, or why the problem is refused
    kActiveText = 2,    // the active constraints, separated by blanks
    kProblemText = 3,   // what was sought, in words
    kPictureText = 4,   // the design's picture, as beamvib-plot draws its result file
    kThicknessText = 5, // H1 .. H8 in their shortest exact form, separated by commas
    kTextCount
};

struct DesignState {
    std::array<double, kProblemValues> problem{};
    std::array<double, kResultValues> result{};
    std::array<std::string, kTextCount> texts;
    std::vector<char> input;
    double converted = 0.0;
    SearchWork work{};
    DesignAnswer answer{};
};

DesignState& state()
{
    static DesignState design;
    return design;
}

// Why a problem cannot be solved as given, in the panel's words.
std::string refusal(const ProblemCheck& check)
{
    switch (check.fault) {
    case ProblemFault::noBounds: return "every segment needs its bounds";
    case ProblemFault::bounds: return "a bound is not a positive number, or the lower one is above the upper";
    case ProblemFault::noLimit: return "the lightest profile needs a target: f1, or a band";
    case ProblemFault::limitValue: return "a target frequency is not a positive number (or the beam above has none)";
    case ProblemFault::band: return "a band's frequencies are not positive, or its low end is above its high end";
    case ProblemFault::dimension: return "the beam's length or width is not a positive number";
    case ProblemFault::startProfile: return "a thickness of the beam is not a positive number";
    default: return "the problem cannot be solved as given";
    }
}

DesignProblem problemOf(const std::array<double, kProblemValues>& v)
{
    DesignProblem p;
    p.length = v[0];
    p.width = v[1];
    p.material = Material{v[2], v[3]};
    p.objective = v[4] == 1.0 ? DesignObjective::maximumFirstFrequency : DesignObjective::minimumMass;
    p.massLimit = v[5];
    p.monotone = v[6] == 1.0;
    p.starts = static_cast<int>(v[7]);
    for (std::size_t s = 0; s < kElementCount; ++s) {
        p.lower[s] = v[8 + s];
        p.upper[s] = v[16 + s];
        p.fixed[s] = v[24 + s] != 0.0;
        p.fixedThickness[s] = v[24 + s];
        p.start[s] = v[32 + s];
    }
    p.hasStart = !std::isnan(v[32]);
    const auto count = [](double value, int most) {
        return value >= 0.0 && value <= most ? static_cast<int>(value) : most + 1;
    };
    p.limitCount = count(v[40], kMaxFrequencyLimits);
    for (int k = 0; k < p.limitCount && k < kMaxFrequencyLimits; ++k) {
        const std::size_t at = kLimitsAt + 3 * static_cast<std::size_t>(k);
        p.limits[static_cast<std::size_t>(k)] = FrequencyLimit{static_cast<int>(v[at]), v[at + 1] == 1.0, v[at + 2]};
    }
    p.bandCount = count(v[kBandCountAt], kMaxFrequencyBands);
    for (int b = 0; b < p.bandCount && b < kMaxFrequencyBands; ++b) {
        const std::size_t at = kBandCountAt + 1 + 2 * static_cast<std::size_t>(b);
        p.bands[static_cast<std::size_t>(b)] = FrequencyBand{v[at], v[at + 1]};
    }
    return p;
}

// A limit without a frequency (NaN) keeps the start's own frequency of its
// mode: "as light as it can be, and no lower than it is". Without a start,
// or when the start has no such result, it stays NaN and the problem is
// refused.
void keepStartFrequencies(DesignProblem& problem, SearchWork& work)
{
    for (int k = 0; k < problem.limitCount && k < kMaxFrequencyLimits; ++k) {
        FrequencyLimit& limit = problem.limits[static_cast<std::size_t>(k)];
        if (!std::isnan(limit.hertz) || !problem.hasStart || limit.mode < 1 || limit.mode > kMaxModeCount) continue;
        const BeamMillimetres start{problem.length, problem.width, problem.start};
        AnalysisSettings settings;
        settings.modeCount = limit.mode;
        settings.material = problem.material;
        analyseBeam(start, settings, work.workspace, work.analysis);
        work.valid = false;
        if (work.analysis.status == AnalysisStatus::ok) {
            limit.hertz = work.analysis.modes[static_cast<std::size_t>(limit.mode - 1)].frequency;
        }
    }
}

// The design's picture: its result file read back, as beamvib-plot draws it.
// The name of a named material of these constants, or none.
std::string_view materialName(const Material& material)
{
    for (const NamedMaterial& named : namedMaterials()) {
        if (named.material.modulusGpa == material.modulusGpa && named.material.densityKgM3 == material.densityKgM3) {
            return named.name;
        }
    }
    return {};
}

std::string pictureOf(const DesignAnswer& answer, const Material& material)
{
    std::array<RecordText, kResultRecordCount> records;
    editResultRecords(answer.beam, answer.analysis, records);
    std::string file;
    for (const RecordText& record : records) {
        file.append(record.view());
        file.append("\r\n");
    }
    const report::ResultReading reading = report::readResultText(file);
    return reading.ok ? picture::drawModePicture(reading.summary, "VERA01.CSV", material, materialName(material))
                      : std::string();
}

} // namespace

} // namespace beam::web

using namespace beam;
using namespace beam::web;

// The problem's storage: kProblemValues doubles (see above).
BEAMVIB_EXPORT("bv_design_problem") double* bv_design_problem() { return state().problem.data(); }

BEAMVIB_EXPORT("bv_design_problem_length") int bv_design_problem_length() { return kProblemValues; }

// The storage as a problem without anything asked yet: steel, the lightest
// profile, no bounds, nothing fixed, no start, no limits and no bands.
BEAMVIB_EXPORT("bv_design_clear") void bv_design_clear()
{
    auto& v = state().problem;
    v.fill(0.0);
    v[2] = kSteel.modulusGpa;
    v[3] = kSteel.densityKgM3;
    for (std::size_t s = 0; s < kElementCount; ++s) v[32 + s] = std::numeric_limits<double>::quiet_NaN();
}

// A buffer of at least `size` bytes for a typed value, valid until the next call.
BEAMVIB_EXPORT("bv_design_input") char* bv_design_input(int size)
{
    auto& input = state().input;
    if (size > 0 && input.size() < static_cast<std::size_t>(size)) input.resize(static_cast<std::size_t>(size));
    return input.data();
}

// Converts the `length` bytes of the input as beamvib converts a typed value
// (strictly: the whole text is one number): 1 and the value in
// bv_design_converted when it is a positive finite number, else 0.
BEAMVIB_EXPORT("bv_design_convert") int bv_design_convert(int length)
{
    auto& design = state();
    if (length < 0 || static_cast<std::size_t>(length) > design.input.size()) return 0;
    const FieldValue field = convertField(std::string_view(design.input.data(), static_cast<std::size_t>(length)));
    if (field.kind != NumberKind::number || !positiveFinite(field.value)) return 0;
    design.converted = field.value;
    return 1;
}

BEAMVIB_EXPORT("bv_design_converted") double bv_design_converted() { return state().converted; }

// Designs the problem of the storage, whose `length` values the script
// wrote (it must be kProblemValues). Returns 1 when a search ran (the status
// text says what came of it), 0 when the problem was refused (the reason
// text says why) or the length is not the storage's.
BEAMVIB_EXPORT("bv_design_run") int bv_design_run(int length)
{
    auto& design = state();
    design.result.fill(std::numeric_limits<double>::quiet_NaN());
    for (std::string& t : design.texts) t.clear();
    if (length != kProblemValues) {
        design.texts[kStatusText] = "refused";
        design.texts[kReasonText] = "the problem holds " + std::to_string(length) + " values, not " +
                                    std::to_string(kProblemValues);
        return 0;
    }
    DesignProblem problem = problemOf(design.problem);
    keepStartFrequencies(problem, design.work);
    const ProblemCheck check = checkDesignProblem(problem);
    if (check.fault != ProblemFault::none) {
        design.texts[kStatusText] = "refused";
        design.texts[kReasonText] = refusal(check);
        return 0;
    }
    DesignAnswer& answer = design.answer;
    designBeam(problem, design.work, answer);

    design.texts[kStatusText] = designStatusWord(answer.status);
    design.texts[kReasonText] = answerText(problem, answer);
    design.texts[kActiveText] = activeWords(answer);
    design.texts[kProblemText] = problemText(problem);
    auto& r = design.result;
    r[kElementCount + 1] = answer.startMass;
    r[kResultValues - 1] = static_cast<double>(answer.analyses);
    if (answer.status == DesignStatus::optimal) {
        std::array<char, 32 * kElementCount> digits{};
        RowText thickness(digits.data(), digits.size());
        for (std::size_t s = 0; s < kElementCount; ++s) {
            r[s] = answer.beam.thickness[s];
            if (s > 0) thickness.append(',');
            thickness.appendNumber(answer.beam.thickness[s]);
        }
        r[kElementCount] = answer.mass;
        for (std::size_t k = 0; k < kReportedModeCount; ++k) r[kElementCount + 2 + k] = answer.analysis.modes[k].frequency;
        design.texts[kThicknessText] = std::string(thickness.view());
        design.texts[kPictureText] = pictureOf(answer, problem.material);
    }
    return 1;
}

// The design's numbers: kResultValues doubles (see above).
BEAMVIB_EXPORT("bv_design_result") const double* bv_design_result() { return state().result.data(); }

BEAMVIB_EXPORT("bv_design_result_length") int bv_design_result_length() { return kResultValues; }

BEAMVIB_EXPORT("bv_design_text") const char* bv_design_text(int which)
{
    if (which < 0 || which >= kTextCount) return nullptr;
    return state().texts[static_cast<std::size_t>(which)].data();
}

BEAMVIB_EXPORT("bv_design_text_length") int bv_design_text_length(int which)
{
    if (which < 0 || which >= kTextCount) return 0;
    return static_cast<int>(state().texts[static_cast<std::size_t>(which)].size());
}
