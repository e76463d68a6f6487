// The functions the page's script calls (web/page_api.hpp): everything it
// shows is computed here, by the code the executables run: the conversion of
// a typed value (beamvib's), the analysis, the result records (beamvib's
// VERA01.CSV), the picture of that file read back (beamvib-plot's
// VERA01.SVG), the words of a failed analysis (beamvib's diagnostics) and
// the table rows (beamvib-batch's).
//
// One page runs one analysis at a time, so the state lives here, once, for
// the lifetime of the module; the worker of the many-beams panel has a
// module of its own.

#include "web/page_api.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "io/decimal_text.hpp"
#include "io/typed_number.hpp"
#include "model/material.hpp"
#include "picture/mode_picture.hpp"
#include "report/record_editing.hpp"
#include "report/result_file_reader.hpp"
#include "report/result_records.hpp"
#include "report/bending_model_words.hpp"
#include "report/status_words.hpp"
#include "inputs/beam_inputs.hpp"
#include "solve/beam_analysis.hpp"
#include "solve/slenderness.hpp"
#include "web/sensitivity_bars.hpp"
#include "web/table_stream.hpp"

namespace beam::web {

namespace {

// beamvib-plot names the file it read in the caption: VERA01.CSV, read from
// the current folder.
constexpr std::string_view kResultFileName = "VERA01.CSV";

// The values of the form: one for each input of the table, in its order.
constexpr int kValueCount = kBeamInputCount;
// One below the first valid index, so the range check in bv_use_material admits it as its lower
// bound, and materialName must test for it before indexing.
constexpr int kOtherMaterial = -1;

// The codes by the names the script asks bv_code for.
struct NamedCode {
    std::string_view name;
    int code;
};

constexpr std::array<NamedCode, kTextCount + 9> kCodes = {{
    {"text.theories", kTheoriesText},
    {"text.load", kLoadText},
    {"text.result-file", kResultFileText},
    {"text.picture", kPictureText},
    {"text.console", kConsoleText},
    {"text.full-values", kFullValueText},
    {"text.shown-values", kShownValueText},
    {"text.read-problem", kReadProblemText},
    {"text.status-word", kStatusWordText},
    {"text.status-sentence", kStatusSentenceText},
    {"text.fault", kFaultText},
    {"text.slenderness", kSlendernessText},
    {"text.mass", kMassText},
    {"text.materials", kMaterialsText},
    {"text.material", kMaterialText},
    {"text.bars", kBarsText},
    {"text.bars-words", kBarsWordsText},
    {"text.header-column", kHeaderColumnText},
    {"text.undrawn", kUndrawnText},
    {"text.inputs", kInputsText},
    {"text.bending-model", kBendingModelText},
    {"text.static", kStaticText},
    {"theory.euler-bernoulli", kEulerBernoulliTheory},
    {"theory.timoshenko", kTimoshenkoTheory},
    {"field.number", kFieldNumber},
    {"field.too-large", kFieldTooLarge},
    {"field.too-small", kFieldTooSmall},
    {"field.not-a-number", kFieldNotANumber},
    {"header.read", kHeaderRead},
    {"header.lacks-column", kHeaderLacksColumn},
    {"header.repeats-column", kHeaderRepeatsColumn},
}};

// Each input's default (steel's constants), 0 for a dimension.
std::array<double, kValueCount> defaultValues()
{
    std::array<double, kValueCount> values{};
    for (int i = 0; i < kValueCount; ++i) values[static_cast<std::size_t>(i)] = defaultInputValue(i);
    return values;
}

struct PageState {
    std::array<double, kValueCount> values = defaultValues();
    int materialIndex = 0; // of namedMaterials(), or kOtherMaterial
    BeamTheory theory = BeamTheory::eulerBernoulli;
    BeamMillimetres beam{};
    AnalysisWorkspace workspace{};
    BeamAnalysis analysis{};
    // The check of the bending model: the shear-deformable theory's analysis.
    AnalysisWorkspace checkWorkspace{};
    BeamAnalysis shear{};
    std::array<double, kElementCount> segmentSensitivity{};
    std::array<std::string, kTextCount> texts;
    TableStream table;
};

PageState& state()
{
    // Built on the first call, so no exported function depends on the order in which globals are
    // initialised.
    static PageState page;
    return page;
}

// The beam and the settings of the page's values and theory.
BeamInputs inputsOf(const PageState& page)
{
    BeamInputs inputs;
    for (int i = 0; i < kValueCount; ++i) setInputValue(i, inputs, page.values[static_cast<std::size_t>(i)]);
    inputs.settings.theory = page.theory;
    return inputs;
}

// Whether a named material gives input `input` its value (E, rho, and nu
// beside them): setting the input changes the material.
bool ofMaterial(int input)
{
    BeamInputs inputs;
    setInputValue(input, inputs, -1.0);
    const Material& material = inputs.settings.material;
    return material.modulusGpa != kSteel.modulusGpa || material.densityKgM3 != kSteel.densityKgM3 ||
           material.poissonRatio != kSteel.poissonRatio;
}

std::string_view materialName(int index)
{
    // The test comes before the conversion because -1 as a size_t would be a huge index. The empty
    // name stands for a material that is not in the list.
    return index == kOtherMaterial ? std::string_view() : namedMaterials()[static_cast<std::size_t>(index)].name;
}

void appendRecord(std::string& out, const report::RecordText& record)
{
    // bv_wide_modes splits the console text at this same line end, so the two must change
    // together.
    out.append(record.view());
    out.append("\r\n");
}

std::string shortest(double value) { return std::string(ShortestDecimal(value).view()); }

// `sentence` with {0}, {1} replaced by the details in order.
std::string withDetails(std::string_view sentence, std::initializer_list<std::string_view> details)
{
    std::string out;
    for (std::size_t i = 0; i < sentence.size(); ++i) {
        // A slot is exactly three characters: a brace, one digit, a brace. A character below '0'
        // gives a negative difference, which becomes a huge size_t and fails the test below, so
        // such text is copied as it stands, as is a digit with no matching detail.
        const std::size_t slot = i + 2 < sentence.size() && sentence[i] == '{' && sentence[i + 2] == '}'
                                     ? static_cast<std::size_t>(sentence[i + 1] - '0')
                                     : details.size();
        if (slot < details.size()) {
            out.append(*(details.begin() + slot));
            // Skips the digit and closing brace, and the loop's own step passes the opening one.
            // With the detail "7", "a {0} b" matches at i = 2, goes on at i = 5 and gives "a 7 b".
            i += 2;
        } else {
            out.push_back(sentence[i]);
        }
    }
    return out;
}

// beamvib's diagnostic of a failed analysis, with its details.
std::string statusSentence(const BeamAnalysis& analysis)
{
    switch (analysis.status) {
    case AnalysisStatus::ok: return std::string();
    case AnalysisStatus::singularMass:
        return withDetails(report::kSingularMassSentence, {DecimalText(analysis.luStatus).view()});
    case AnalysisStatus::noConvergence:
        return withDetails(report::kNoConvergenceSentence, {DecimalText(analysis.conditionCode).view()});
    case AnalysisStatus::brokenBeam:
        return withDetails(report::kBrokenBeamSentence,
                           {report::ModeListText(analysis.brokenModes).view(),
                            report::BrokenCauseText(analysis.brokenCause == BrokenCause::dimension,
                                                    analysis.rangeInput == kNoInput
                                                        ? std::string_view()
                                                        : beamInput(analysis.rangeInput).words,
                                                    analysis.rangeInput == kTipLoadInput ? report::kBrokenResponseCause
                                                                                         : report::kBrokenRangeCause)
                                .view()});
    }
    return std::string();
}

// "P is -50 N", "ν is 0.6": an input's symbol and a value of it with its unit.
std::string valueWords(const BeamInput& input, double value)
{
    std::string words(input.page.symbol);
    words.append(" is ").append(shortest(value));
    // A ratio (its unit 1) is a number of nothing.
    if (input.page.unit != "1") words.append(" ").append(input.page.unit);
    return words;
}

// The values that make a beam broken, as the analysis judges them: a
// dimension whose metre value is not a positive finite number or that
// stands for a number beyond the range of a double, a material constant
// that is not a positive finite number, and the one to blame alone
// (`rangeInput`: failedAnalysisInput). "H1 is 0 mm;
// E is -3 GPa", "b is 1e+308 mm (out of range)".
std::string faultWords(const std::array<double, kValueCount>& values, int rangeInput)
{
    std::string words;
    for (int i = 0; i < kValueCount; ++i) {
        const BeamInput& input = beamInput(i);
        const double value = values[static_cast<std::size_t>(i)];
        const bool dimension = input.rule == InputRule::dimension;
        const bool beyond = std::fabs(value) == std::numeric_limits<double>::max();
        const bool sound = dimension ? positiveFinite(value / 1000.0) && !beyond : meetsRule(input.rule, value);
        if (i == rangeInput) {
            if (!words.empty()) words += "; ";
            words += valueWords(input, value) + " (out of range)";
            continue;
        }
        if (sound) continue;
        if (!words.empty()) words += "; ";
        if (beyond) {
            words.append(input.page.symbol).append(" is too large (beyond 1.8e308)");
        } else {
            words += valueWords(input, value);
        }
    }
    return words;
}

// Empty for a slender beam, so the script can take an empty text to mean that there is nothing to
// warn of.
std::string slendernessWords(const BeamMillimetres& beam)
{
    const Slenderness s = slenderness(beam);
    if (s.slender) return std::string();
    return "L / H = " + significantText(s.ratio, 3, false) + ", under " + shortest(kSlenderRatio) + ": " +
           std::string(kShortBeamWords) + ".";
}

// Where the bending model does not hold for the beam, as beamvib-batch
// says it: its reported modes more than 1 % from the shear-deformable
// theory's, with the page's advice. Empty for a beam where it holds, and
// with that theory.
std::string bendingModelNotice(PageState& page, const AnalysisSettings& settings)
{
    if (settings.theory != BeamTheory::eulerBernoulli ||
        modesBeyondBendingModel(page.beam, settings, page.analysis, page.checkWorkspace) == 0) {
        return std::string();
    }
    const TheoryDifference difference =
        checkBendingModel(page.beam, settings, page.analysis, page.checkWorkspace, page.shear);
    if (difference.beyond == 0) return std::string();
    return report::bendingModelWords(difference) + "; the Timoshenko theory includes them";
}

// The static response to the tip load (kLoadText).
std::string loadText(const StaticResponse& loaded)
{
    return significantText(loaded.tipDeflection, 4, false) + "\n" + shortest(loaded.tipDeflection) + "\n" +
           significantText(loaded.maxStress, 4, false) + "\n" + shortest(loaded.maxStress) + "\n" +
           std::string(DecimalText(loaded.maxStressSegment).view());
}

std::string materialsText()
{
    std::string text;
    for (const NamedMaterial& named : namedMaterials()) {
        BeamInputs inputs;
        inputs.settings.material = named.material;
        text += std::string(named.name) + "\t" + std::string(named.description);
        for (int i = 0; i < kBeamInputCount; ++i) {
            if (!ofMaterial(i)) continue;
            text += '\t';
            text += shortest(inputValue(i, inputs));
        }
        text += "\n";
    }
    return text;
}

// The table of a beam's inputs as the page's form reads it (kInputsText).
std::string inputsText()
{
    std::string text;
    for (int i = 0; i < kBeamInputCount; ++i) {
        const BeamInput& input = beamInput(i);
        const InputPage& page = input.page;
        // (Appended a part at a time: GCC 12 warns falsely about a literal
        // added to a temporary string.)
        for (const std::string_view part : {page.field, page.symbol, page.words, page.unit, page.unitWords, input.group}) {
            text += part;
            text += '\t';
        }
        text += input.required ? "1\t" : "0\t";
        text += DecimalText(input.segment).view();
        text += '\t';
        if (!input.required) text += shortest(defaultInputValue(i));
        text += ofMaterial(i) ? "\t1\t" : "\t0\t";
        text += page.theory;
        text += input.asks != nullptr ? "\t1\n" : "\t0\n";
    }
    return text;
}

// The texts of the frequencies: the console lines, the shortest forms, and
// each as F10.3 shows it or, where that field overflows, its shortest form.
void editFrequencyTexts(PageState& page)
{
    // Each of the three texts gets one line per reported mode, in the same order, so line k of one
    // belongs to line k of the others.
    std::string& console = page.texts[kConsoleText];
    std::string& full = page.texts[kFullValueText];
    std::string& shown = page.texts[kShownValueText];
    console.clear();
    full.clear();
    shown.clear();
    for (int k = 0; k < kReportedModeCount; ++k) {
        const ModeResult& mode = page.analysis.modes[static_cast<std::size_t>(k)];
        appendRecord(console, report::editConsoleFrequency(mode));
        const std::string exact = shortest(mode.frequency);
        full += exact + "\n";
        // Exactly the ten characters of the field with no NUL after them, which is why the view
        // below is given its size.
        std::array<char, 10> field{};
        report::editFixed(mode.frequency, static_cast<int>(field.size()), 3, field.data());
        std::string_view fixed(field.data(), field.size());
        while (!fixed.empty() && fixed.front() == ' ') fixed.remove_prefix(1);
        while (!fixed.empty() && fixed.back() == ' ') fixed.remove_suffix(1);
        // 12.5 is edited as four blanks and 12.500, and shown as 12.500. 1234567.5 would need
        // eleven characters, so the field holds asterisks and the shortest form is shown instead.
        shown += (fixed.find('*') == std::string_view::npos ? std::string(fixed) : exact) + "\n";
    }
}

// The words for the status line about the modes that the analysis calls
// results but the picture, which has only VERA01.CSV, draws no curve of:
// "Mode 3 is too wide for ...". Empty when it draws every mode. `wide` is
// bv_wide_modes's bits.
std::string undrawnWords(const report::ResultReading& reading, unsigned wide)
{
    if (!reading.ok) return "The picture cannot be drawn from VERA01.CSV: " + reading.problem + ".";
    const picture::FileVerdict verdict = picture::judgeResultFile(reading.summary);
    // Three masks, with bit k for mode k + 1. A mode without a curve goes into exactly one of
    // them, so no mode is explained twice.
    std::uint32_t tooWide = 0;
    std::uint32_t zero = 0;
    std::uint32_t other = 0;
    for (int k = 0; k < kReportedModeCount; ++k) {
        const report::PlottedMode& mode = reading.summary.modes[static_cast<std::size_t>(k)];
        const std::uint32_t bit = std::uint32_t{1} << k;
        if (verdict.drawn[static_cast<std::size_t>(k)]) continue;
        // Tested first because asterisks already explain the absent curve, whatever was read back
        // from that field.
        if ((wide & bit) != 0) {
            tooWide |= bit;
        } else if (mode.hasResult && mode.frequency == 0.0) {
            // A small frequency such as 0.0004 Hz is written as 0.000 and comes back as exactly 0,
            // although the analysis did find a result.
            zero |= bit;
        } else {
            other |= bit;
        }
    }
    std::string words;
    const auto sentence = [&words](std::uint32_t modes, std::string_view one, std::string_view many,
                                   std::string_view rest) {
        if (modes == 0) return;
        std::string list(report::ModeListText(modes).view());
        // Capitalises the list for the start of a sentence. The return above for an empty mask
        // keeps this from being applied to a list of no modes.
        list.front() = 'M';
        // Clearing the lowest set bit leaves 0 only when one mode is in the mask: 4 & 3 is 0,
        // while 6 & 5 is 4.
        const bool single = (modes & (modes - 1)) == 0;
        if (!words.empty()) words += " ";
        words += list + " " + std::string(single ? one : many) + std::string(rest) +
                 ", so the picture draws no curve of " + (single ? "it." : "them.");
    };
    sentence(tooWide, "is", "are",
             " too wide for the console's and VERA01.CSV's F10.3 field, which hold asterisks there");
    sentence(zero, "reads", "read",
             " 0.000 in the console's and VERA01.CSV's F10.3 field, which beamvib-plot takes for no result");
    if (other != 0) {
        if (!words.empty()) words += " ";
        // Modes with neither cause share one sentence, which ends with the verdict's own note when
        // there is one.
        words += "The picture, which has only VERA01.CSV, draws no curve of " +
                 std::string(report::ModeListText(other).view()) +
                 (verdict.note.empty() ? std::string() : ": " + verdict.note) + ".";
    }
    return words;
}

} // namespace

} // namespace beam::web

using namespace beam;
using namespace beam::web;

// The script may write through this pointer as well as through bv_convert_field. Nothing is
// checked on the way in; the values are judged when an analysis runs. The address holds for the
// lifetime of the module.
BEAMVIB_EXPORT("bv_values") double* bv_values() { return state().values.data(); }

BEAMVIB_EXPORT("bv_value_count") int bv_value_count() { return kValueCount; }

BEAMVIB_EXPORT("bv_convert_field") int bv_convert_field(int length, int index)
{
    std::string_view bytes;
    if (!takeInput(length, bytes) || index < 0 || index >= kValueCount) return kRefused;
    const FieldValue field = convertField(bytes);
    double& value = state().values[static_cast<std::size_t>(index)];
    switch (field.kind) {
    case NumberKind::number: value = field.value; return kFieldNumber;
    // Numbers out of range are stored too, so that the next analysis judges what was typed and not
    // the entry before it.
    case NumberKind::tooLarge: value = field.value; return kFieldTooLarge;
    case NumberKind::tooSmall: value = field.value; return kFieldTooSmall;
    // Text that is no number leaves the stored value as it was; only the returned code tells the
    // script.
    case NumberKind::notANumber: break;
    }
    return kFieldNotANumber;
}

BEAMVIB_EXPORT("bv_material_count") int bv_material_count() { return static_cast<int>(namedMaterials().size()); }

BEAMVIB_EXPORT("bv_use_material") int bv_use_material(int index)
{
    PageState& page = state();
    if (index < kOtherMaterial || index >= bv_material_count()) return kRefused;
    page.materialIndex = index;
    if (index != kOtherMaterial) {
        // The material's inputs take the named material's values (E, rho
        // and nu, which the script converts over it where it is typed).
        BeamInputs named;
        named.settings.material = namedMaterials()[static_cast<std::size_t>(index)].material;
        for (int i = 0; i < kValueCount; ++i) {
            if (ofMaterial(i)) page.values[static_cast<std::size_t>(i)] = inputValue(i, named);
        }
    }
    page.texts[kMaterialText] = picture::materialCaption(inputsOf(page).settings.material, materialName(index));
    return 0;
}

BEAMVIB_EXPORT("bv_analyse") int bv_analyse()
{
    PageState& page = state();
    const BeamInputs inputs = inputsOf(page);
    page.beam = inputs.beam;
    const Material material = inputs.settings.material;
    AnalysisSettings settings = inputs.settings;
    settings.sensitivities = true;
    // A load typed above 0 asks for the static response.
    const int load = askingInput(&AnalysisSettings::staticLoad);
    if (load >= 0 && page.values[static_cast<std::size_t>(load)] > 0.0) {
        InputSet loaded;
        loaded.add(load);
        settings = askedSettings(settings, loaded);
    }
    // An input beyond its rule (a tip load below 0) is no beam's, as the
    // module and the batch take it, not a beam with no static response.
    if (breaksARule(inputs)) {
        noBeam(settings, page.analysis);
    } else {
        analyseBeam(page.beam, settings, page.workspace, page.analysis);
    }
    const BeamAnalysis& analysis = page.analysis;
    page.texts[kStaticText] =
        settings.staticLoad && analysis.loaded.maxStressSegment > 0
            ? "tip deflection " + significantText(analysis.loaded.tipDeflection, 4, false) + " mm, stress " +
                  significantText(analysis.loaded.maxStress, 4, false) + " MPa at H" +
                  std::string(DecimalText(analysis.loaded.maxStressSegment).view())
            : std::string();
    page.texts[kBendingModelText] =
        analysis.status == AnalysisStatus::ok ? bendingModelNotice(page, settings) : std::string();

    std::array<report::RecordText, report::kResultRecordCount> records;
    report::editResultRecords(page.beam, analysis, records);
    std::string& file = page.texts[kResultFileText];
    file.clear();
    for (const report::RecordText& record : records) appendRecord(file, record);
    editFrequencyTexts(page);

    page.texts[kStatusWordText] = std::string(statusWord(analysis.status));
    page.texts[kStatusSentenceText] = statusSentence(analysis);
    // The input to blame names itself, also one of extreme value with which
    // the analysis finds no frequencies (a tip mass of 1e30 kg).
    page.texts[kFaultText] =
        analysis.status == AnalysisStatus::ok
            ? std::string()
            : faultWords(page.values, failedAnalysisInput(page.beam, settings, analysis, page.checkWorkspace, page.shear));
    page.texts[kSlendernessText] = analysis.status == AnalysisStatus::ok ? slendernessWords(page.beam) : std::string();
    page.texts[kLoadText] =
        analysis.status == AnalysisStatus::ok && !page.texts[kStaticText].empty() ? loadText(analysis.loaded) : std::string();
    page.texts[kMassText] = significantText(analysis.mass, 4, false) + "\n" + shortest(analysis.mass);
    page.texts[kMaterialText] = picture::materialCaption(material, materialName(page.materialIndex));

    // The picture from the file read back, as beamvib-plot draws it. A
    // failed analysis has no mode to draw, not even one whose numbers pass:
    // they belong to a beam that is not held together.
    const report::ResultReading reading = report::readResultText(file);
    page.texts[kReadProblemText] = reading.ok ? std::string() : reading.problem;
    page.texts[kPictureText].clear();
    if (reading.ok) {
        report::ResultSummary shown = reading.summary;
        if (analysis.status != AnalysisStatus::ok) {
            for (report::PlottedMode& mode : shown.modes) mode.hasResult = false;
        }
        page.texts[kPictureText] =
            picture::drawModePicture(shown, kResultFileName, material, materialName(page.materialIndex));
    }
    page.texts[kUndrawnText] =
        analysis.status == AnalysisStatus::ok ? undrawnWords(reading, bv_wide_modes()) : std::string();
    return 0;
}

BEAMVIB_EXPORT("bv_set_theory") int bv_set_theory(int code)
{
    if (code != kEulerBernoulliTheory && code != kTimoshenkoTheory) return kRefused;
    state().theory = code == kTimoshenkoTheory ? BeamTheory::timoshenko : BeamTheory::eulerBernoulli;
    return 0;
}

BEAMVIB_EXPORT("bv_analyse_only") int bv_analyse_only()
{
    PageState& page = state();
    const BeamInputs inputs = inputsOf(page);
    analyseBeam(inputs.beam, inputs.settings, page.workspace, page.analysis);
    return 0;
}

// Finds the overflowed fields by their asterisks in the console text of the last bv_analyse, one
// line per mode. Modes 1 and 3 too wide give 1 + 4 = 5; before the first analysis the text is
// empty and the result is 0.
BEAMVIB_EXPORT("bv_wide_modes") unsigned bv_wide_modes()
{
    const std::string& console = state().texts[kConsoleText];
    unsigned bits = 0;
    std::size_t start = 0;
    for (int k = 0; k < kReportedModeCount && start < console.size(); ++k) {
        const std::size_t end = console.find("\r\n", start);
        if (console.substr(start, end - start).find('*') != std::string::npos) bits |= 1U << k;
        // Steps over the two characters of the line end that appendRecord put after each record.
        start = end + 2;
    }
    return bits;
}

BEAMVIB_EXPORT("bv_mass") double bv_mass() { return state().analysis.mass; }

BEAMVIB_EXPORT("bv_segment_sensitivity") const double* bv_segment_sensitivity(int mode)
{
    PageState& page = state();
    // Both texts are emptied before the checks, so a refused mode or a failed analysis leaves no
    // bars of an earlier one.
    page.texts[kBarsText].clear();
    page.texts[kBarsWordsText].clear();
    if (mode < 1 || mode > kReportedModeCount || page.analysis.status != AnalysisStatus::ok) return nullptr;
    // Modes count from 1 for the script and from 0 in the array. The next successful call
    // overwrites this copy, so the script must read the numbers before asking for another mode.
    page.segmentSensitivity = page.analysis.sensitivities[static_cast<std::size_t>(mode - 1)].segmentMass;
    page.texts[kBarsText] = drawSensitivityBars(page.segmentSensitivity, mode);
    page.texts[kBarsWordsText] = sensitivityWords(page.segmentSensitivity, mode);
    return page.segmentSensitivity.data();
}

BEAMVIB_EXPORT("bv_code") int bv_code(int length)
{
    std::string_view name;
    if (!takeInput(length, name)) return kRefused;
    for (const NamedCode& named : kCodes) {
        if (named.name == name) return named.code;
    }
    return kRefused;
}

BEAMVIB_EXPORT("bv_text") const char* bv_text(int which)
{
    if (which < 0 || which >= kTextCount) return nullptr;
    PageState& page = state();
    if (which == kMaterialsText && page.texts[kMaterialsText].empty()) page.texts[kMaterialsText] = materialsText();
    if (which == kInputsText && page.texts[kInputsText].empty()) page.texts[kInputsText] = inputsText();
    if (which == kTheoriesText && page.texts[kTheoriesText].empty()) {
        for (const TheoryName& name : theoryNames()) {
            page.texts[kTheoriesText] += std::string(name.word) + "\t" + std::string(name.description) + "\n";
        }
    }
    return page.texts[static_cast<std::size_t>(which)].data();
}

BEAMVIB_EXPORT("bv_text_length") int bv_text_length(int which)
{
    if (which < 0 || which >= kTextCount) return 0;
    // Called for its effect: if the script asks for the length of the materials text before its
    // bytes, the text must already have been built.
    bv_text(which);
    return static_cast<int>(state().texts[static_cast<std::size_t>(which)].size());
}

BEAMVIB_EXPORT("bv_table_begin") int bv_table_begin(unsigned given)
{
    const PageState& page = state();
    TableSettings settings;
    settings.analysis = inputsOf(page).settings;
    if (kBeamInputCount < 32 && (given >> kBeamInputCount) != 0) return kRefused;
    for (int i = 0; i < kBeamInputCount; ++i) {
        const BeamInput& input = beamInput(i);
        const bool chosen = (given >> i & 1U) != 0;
        if (input.required) {
            if (chosen) return kRefused;
            continue;
        }
        const double value = page.values[static_cast<std::size_t>(i)];
        if (!meetsRule(input.rule, value)) {
            // In the fault's words, for the script to say why there are no rows.
            state().texts[kFaultText] = valueWords(input, value);
            return kRefused;
        }
        if (chosen) settings.given.add(i);
    }
    state().table.begin(settings);
    return 0;
}

BEAMVIB_EXPORT("bv_table_feed") int bv_table_feed(int length, int last)
{
    std::string_view bytes;
    if (!takeInput(length, bytes)) return kRefused;
    PageState& page = state();
    page.table.feed(bytes, last != 0);
    const int column = page.table.headerColumn();
    page.texts[kHeaderColumnText] = column < 0 ? std::string() : std::string(beamInput(column).word);
    return 0;
}

// Points into a string the stream owns, so pointer and length should be fetched again after each
// piece.
BEAMVIB_EXPORT("bv_table_output") const char* bv_table_output() { return state().table.output().data(); }

BEAMVIB_EXPORT("bv_table_output_length") int bv_table_output_length()
{
    return static_cast<int>(state().table.output().size());
}

// A double holds whole numbers exactly up to 2^53, so the count may pass the range of int and
// still reach the script as a plain number.
BEAMVIB_EXPORT("bv_table_rows") double bv_table_rows() { return static_cast<double>(state().table.rows()); }

BEAMVIB_EXPORT("bv_table_failed_rows") double bv_table_failed_rows()
{
    return static_cast<double>(state().table.failedRows());
}

// Translates the stream's enumerators into the codes that bv_code names, so the script does not
// depend on how the enumeration is numbered.
BEAMVIB_EXPORT("bv_table_header_problem") int bv_table_header_problem()
{
    switch (state().table.headerProblem()) {
    case HeaderProblem::none: return kHeaderRead;
    case HeaderProblem::missingColumn: return kHeaderLacksColumn;
    case HeaderProblem::repeatedColumn: return kHeaderRepeatsColumn;
    }
    return kHeaderRead;
}

BEAMVIB_EXPORT("bv_table_header_line") double bv_table_header_line()
{
    return static_cast<double>(state().table.headerLine());
}
