#pragma once

// The inputs of one analysis in one table: each value a beam is made of (its
// length, width and eight thicknesses) and each setting of the analysis that
// may differ from beam to beam (the material's modulus and density, ...) is
// one row, with everything that is true of it: its column, the other names a
// header may give it, its unit, its rule, its word in a bad row, where it
// goes, its argument in the Python module, its field in the page, the option
// that sets it for lines without its column, and its slope column. The
// batch's and the design's readers, the header and a bad row, --help, the
// module's arguments and frame columns and the page's form are all made from
// this table; a new input is one row here and its use in the analysis.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "solve/beam_analysis.hpp"

namespace beam {

// The limits of a design that a line of beamvib-design's table may carry,
// each 0 where the line leaves it to the options.
struct RowLimits {
    double f1Min = 0.0;    // Hz: f1 at least
    double f1Max = 0.0;    // Hz: f1 at most
    double bandLow = 0.0;  // Hz: no mode from bandLow
    double bandHigh = 0.0; //     to bandHigh
    double lower = 0.0;    // mm: the bounds of every free segment
    double upper = 0.0;
};

// Everything one analysis is made of: the beam and the settings; and for a
// design, the limits of its line.
struct BeamInputs {
    BeamMillimetres beam{};
    AnalysisSettings settings{};
    RowLimits limits{};
};

// What a value of an input must be.
enum class InputRule : std::uint8_t {
    // Any number: a dimension that is not a positive finite number is read
    // as it is, and the analysis calls that beam broken (as beamvib does).
    dimension,
    positive,    // a positive finite number; any other value is refused where it is read
    nonNegative, // zero or a positive finite number; any other value is refused where it is read
    poissonRatio, // above -1 and at most 0.5, Poisson's ratio of a stable solid; refused where it is read otherwise
};

// The option that sets an input's value for the lines without its column.
struct InputOption {
    std::string_view name{};  // "modulus" for --modulus
    std::string_view value{}; // "GPA" in --modulus=GPA
    std::string_view help{};  // its --help
};

// An input's slope under --sensitivities.
struct InputSlope {
    std::string_view name{}; // the end of its columns' names: "E" in df1_dE
    double (*of)(const ModeSensitivity& sensitivity) = nullptr;
    // The Python module's result field that holds it along its last axis,
    // with the other slopes of that field in the order of their columns.
    std::string_view field{};
};

// How the page shows an input: its field and the words of its messages.
struct InputPage {
    std::string_view field{};     // the id of the page's field: L, E
    std::string_view symbol{};    // its short name: "L", "E", "ρ"
    std::string_view words{};     // in a sentence: "length L", "density ρ"
    std::string_view unit{};      // beside the field: "mm", "kg/m³"
    std::string_view unitWords{}; // in a sentence: "millimetres", "kg/m³"
    // The theory (its word) whose analysis alone reads the input: the page
    // shows its field with that theory only. Empty: every analysis reads it.
    std::string_view theory{};
};

// One row of the table. Each row gives every member: an empty one says
// that the input has none (no group, no option, no slope).
struct BeamInput {
    std::string_view column{};               // the CSV column, a header's name for it too: L_mm
    std::array<std::string_view, 2> names{}; // the other names a header gives it, in any case ("L", "length_mm")
    std::string_view word{};                 // after bad-input: and in a header's problem: L, E_GPa
    std::string_view words{};                // in a sentence: "length L", "Young's modulus E"
    std::string_view unit{};                 // in the programs and the module: "mm", "GPa", "kg/m^3"
    InputRule rule = InputRule::dimension;
    // Every line gives it (a header must name its column); the other inputs
    // take the settings' value where a line has no column for them.
    bool required = false;
    int segment = 0; // 1 .. 8 for the thickness of that segment, 0 for any other input
    // Inputs that come together: an option of the group or a column of one
    // of them brings the columns of all ("material": E and rho); empty: alone.
    std::string_view group{};
    // Where the value goes, in the beam or the settings.
    double& (*place)(BeamInputs& inputs) = nullptr;
    // The Python module's argument and result field ("length_mm"); the eight
    // thicknesses share "thickness_mm", an array whose last axis holds them.
    std::string_view keyword{};
    InputPage page{};             // its field in the page
    InputOption option{};         // --modulus=GPA; empty for none
    InputSlope slope{};           // df1_dE; empty for none
    // A limit of a design, not an input of the analysis: its rows stand
    // after every input of the analysis, and only beamvib-design's table
    // reads them (kBeamInputCount counts the others).
    bool designLimit = false;
    // Given only when asked for: by its option, a column, or the module's
    // argument (None there, its default, is not given). Only then is it
    // echoed, in the module's result too, and the setting `asks` (if any)
    // turned on, so that a run without it is what it was.
    bool optIn = false;
    bool AnalysisSettings::*asks = nullptr; // the tip load: the static response
};

// The group of the material's constants, which --material and the page's
// list of materials give together.
inline constexpr std::string_view kMaterialGroup = "material";

namespace detail {

// The row of segment kSegment's thickness, 1 .. 8.
template <int kSegment>
constexpr BeamInput thicknessInput(std::string_view column, std::string_view name, std::string_view words)
{
    return {.column = column,
            .names = {name},
            .word = name,
            .words = words,
            .unit = "mm",
            .rule = InputRule::dimension,
            .required = true,
            .segment = kSegment,
            .group = {},
            .place = [](BeamInputs& in) -> double& { return in.beam.thickness[kSegment - 1]; },
            .keyword = "thickness_mm",
            .page = {name, name, words, "mm", "millimetres", {}},
            .option = {},
            .slope = {name, [](const ModeSensitivity& s) { return s.thickness[kSegment - 1]; }, "sensitivity"}};
}

// The row of one of a design line's limits (RowLimits): 0 leaves it to
// the options.
constexpr BeamInput limitInput(std::string_view column, std::string_view name, std::string_view words,
                               std::string_view unit, double& (*place)(BeamInputs&))
{
    return {.column = column,
            .names = {name},
            .word = column,
            .words = words,
            .unit = unit,
            .rule = InputRule::nonNegative,
            .required = false,
            .segment = 0,
            .group = {},
            .place = place,
            .keyword = {},
            .page = {},
            .option = {},
            .slope = {},
            .designLimit = true};
}

} // namespace detail

// The table, in the order of a line's columns without a header, of the
// echoes in a CSV row and of the module's arguments.
inline constexpr std::array kBeamInputs{
    BeamInput{.column = "L_mm",
              .names = {"L", "length_mm"},
              .word = "L",
              .words = "length L",
              .unit = "mm",
              .rule = InputRule::dimension,
              .required = true,
              .segment = 0,
              .group = {},
              .place = [](BeamInputs& in) -> double& { return in.beam.length; },
              .keyword = "length_mm",
              .page = {"L", "L", "length L", "mm", "millimetres", {}},
              .option = {},
              .slope = {"L", [](const ModeSensitivity& s) { return s.length; }, "sensitivity"}},
    BeamInput{.column = "b_mm",
              .names = {"b", "width_mm"},
              .word = "b",
              .words = "width b",
              .unit = "mm",
              .rule = InputRule::dimension,
              .required = true,
              .segment = 0,
              .group = {},
              .place = [](BeamInputs& in) -> double& { return in.beam.width; },
              .keyword = "width_mm",
              .page = {"b", "b", "width b", "mm", "millimetres", {}},
              .option = {},
              .slope = {"b", [](const ModeSensitivity& s) { return s.width; }, "sensitivity"}},
    detail::thicknessInput<1>("H1_mm", "H1", "thickness H1"),
    detail::thicknessInput<2>("H2_mm", "H2", "thickness H2"),
    detail::thicknessInput<3>("H3_mm", "H3", "thickness H3"),
    detail::thicknessInput<4>("H4_mm", "H4", "thickness H4"),
    detail::thicknessInput<5>("H5_mm", "H5", "thickness H5"),
    detail::thicknessInput<6>("H6_mm", "H6", "thickness H6"),
    detail::thicknessInput<7>("H7_mm", "H7", "thickness H7"),
    detail::thicknessInput<8>("H8_mm", "H8", "thickness H8"),
    BeamInput{.column = "E_GPa",
              .names = {"E", "modulus_gpa"},
              .word = "E_GPa",
              .words = "Young's modulus E",
              .unit = "GPa",
              .rule = InputRule::positive,
              .required = false,
              .segment = 0,
              .group = kMaterialGroup,
              .place = [](BeamInputs& in) -> double& { return in.settings.material.modulusGpa; },
              .keyword = "modulus_gpa",
              .page = {"E", "E", "Young's modulus E", "GPa", "GPa", {}},
              .option = {"modulus", "GPA", "Young's modulus E in GPa, over --material's"},
              .slope = {"E", [](const ModeSensitivity& s) { return s.modulus; }, "material_sensitivity"}},
    BeamInput{.column = "rho_kg_m3",
              .names = {"rho", "density_kg_m3"},
              .word = "rho_kg_m3",
              .words = "density rho",
              .unit = "kg/m^3",
              .rule = InputRule::positive,
              .required = false,
              .segment = 0,
              .group = kMaterialGroup,
              .place = [](BeamInputs& in) -> double& { return in.settings.material.densityKgM3; },
              .keyword = "density_kg_m3",
              .page = {"rho", "\u03C1", "density \u03C1", "kg/m\u00B3", "kg/m\u00B3", {}},
              .option = {"density", "KG_M3", "density rho in kg/m^3, over --material's"},
              .slope = {"rho", [](const ModeSensitivity& s) { return s.density; }, "material_sensitivity"}},
    BeamInput{.column = "tip_mass_kg",
              .names = {"m_tip", "tip_mass"},
              .word = "tip_mass_kg",
              .words = "tip mass m_tip",
              .unit = "kg",
              .rule = InputRule::nonNegative,
              .required = false,
              .segment = 0,
              .group = {},
              .place = [](BeamInputs& in) -> double& { return in.settings.tipMass; },
              .keyword = "tip_mass_kg",
              .page = {"m_tip", "m_tip", "tip mass m_tip", "kg", "kg", {}},
              .option = {"tip-mass", "KG",
                         "a point mass of KG kg at the free end (default 0): it moves the\n"
                         "frequencies, not the beam's mass_kg"},
              .slope = {"m_tip", [](const ModeSensitivity& s) { return s.tipMass; }, "tip_mass_sensitivity"}},
    BeamInput{.column = "nu",
              .names = {"poisson_ratio", "poisson"},
              .word = "nu",
              .words = "Poisson's ratio nu",
              .unit = "1",
              .rule = InputRule::poissonRatio,
              .required = false,
              .segment = 0,
              .group = {},
              .place = [](BeamInputs& in) -> double& { return in.settings.material.poissonRatio; },
              .keyword = "poisson_ratio",
              .page = {"nu", "\u03BD", "Poisson's ratio \u03BD", "1", "1", "timoshenko"},
              .option = {"poisson", "NU",
                         "Poisson's ratio nu, over --material's (steel's 0.3),\n"
                         "for the shear-deformable theory"},
              .slope = {},
              .optIn = true},
    BeamInput{.column = "tip_load_N",
              .names = {"P", "tip_load"},
              .word = "tip_load_N",
              .words = "tip load P",
              .unit = "N",
              .rule = InputRule::nonNegative,
              .required = false,
              .segment = 0,
              .group = {},
              .place = [](BeamInputs& in) -> double& { return in.settings.tipLoad; },
              .keyword = "tip_load_n",
              .page = {"P", "P", "tip load P", "N", "newtons", {}},
              .option = {"tip-load", "N",
                         "a static load of N newtons across the free end, for\n"
                         "the tip deflection and the largest bending stress it causes"},
              .slope = {},
              .optIn = true,
              .asks = &AnalysisSettings::staticLoad},
    // The limits of a design that a line of its table may carry.
    detail::limitInput("f1_min_Hz", "f1_min", "f1 at least", "Hz",
                       [](BeamInputs& in) -> double& { return in.limits.f1Min; }),
    detail::limitInput("f1_max_Hz", "f1_max", "f1 at most", "Hz",
                       [](BeamInputs& in) -> double& { return in.limits.f1Max; }),
    detail::limitInput("band_lo_Hz", "band_lo", "the band's low end", "Hz",
                       [](BeamInputs& in) -> double& { return in.limits.bandLow; }),
    detail::limitInput("band_hi_Hz", "band_hi", "the band's high end", "Hz",
                       [](BeamInputs& in) -> double& { return in.limits.bandHigh; }),
    detail::limitInput("H_min_mm", "H_min", "every free segment's lower bound", "mm",
                       [](BeamInputs& in) -> double& { return in.limits.lower; }),
    detail::limitInput("H_max_mm", "H_max", "every free segment's upper bound", "mm",
                       [](BeamInputs& in) -> double& { return in.limits.upper; }),
};

// Every row of the table, and the inputs of the analysis: the rows before
// the first limit of a design, the only ones every other reader and front
// end knows.
inline constexpr int kInputRowCount = static_cast<int>(kBeamInputs.size());
inline constexpr int kBeamInputCount = [] {
    int count = 0;
    while (count < kInputRowCount && !kBeamInputs[static_cast<std::size_t>(count)].designLimit) ++count;
    return count;
}();
static_assert([] {
    for (int i = kBeamInputCount; i < kInputRowCount; ++i) {
        if (!kBeamInputs[static_cast<std::size_t>(i)].designLimit) return false;
    }
    return true;
}(), "the limits of a design stand after every input of the analysis");

// The analysis names an input by its number (BeamAnalysis::rangeInput): the
// numbers of the rows here.
static_assert(kBeamInputs[kLengthInput].column == "L_mm" && kBeamInputs[kWidthInput].column == "b_mm" &&
                  kBeamInputs[kFirstThicknessInput].column == "H1_mm" &&
                  kBeamInputs[kFirstThicknessInput + kElementCount - 1].column == "H8_mm" &&
                  kBeamInputs[kModulusInput].column == "E_GPa" && kBeamInputs[kDensityInput].column == "rho_kg_m3" &&
                  kBeamInputs[kTipMassInput].column == "tip_mass_kg" && kBeamInputs[kPoissonInput].column == "nu" &&
                  kBeamInputs[kTipLoadInput].column == "tip_load_N",
              "the analysis's input numbers are the rows of the table");

// The row of input `input` (0 .. kInputRowCount - 1).
constexpr const BeamInput& beamInput(int input) { return kBeamInputs[static_cast<std::size_t>(input)]; }

// A set of inputs, by their rows.
class InputSet {
public:
    constexpr InputSet() = default;
    // Every input.
    static constexpr InputSet all()
    {
        InputSet set;
        for (int i = 0; i < kBeamInputCount; ++i) set.add(i);
        return set;
    }
    constexpr bool has(int input) const { return (bits_ >> input & 1U) != 0; }
    constexpr void add(int input) { bits_ |= std::uint32_t{1} << input; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr InputSet operator|(InputSet other) const
    {
        InputSet set;
        set.bits_ = bits_ | other.bits_;
        return set;
    }
    constexpr InputSet operator&(InputSet other) const
    {
        InputSet set;
        set.bits_ = bits_ & other.bits_;
        return set;
    }
    constexpr bool operator==(const InputSet&) const = default;

private:
    std::uint32_t bits_ = 0;
};

static_assert(kInputRowCount <= 32, "an InputSet holds 32 inputs");

// The inputs every line gives: L, b, H1 .. H8.
constexpr InputSet requiredInputs()
{
    InputSet set;
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (beamInput(i).required) set.add(i);
    }
    return set;
}

// The inputs whose columns a CSV row echoes when `given` were given (by an
// option or a column): every required one, and each of a group one of whose
// inputs was given.
constexpr InputSet echoedInputs(InputSet given)
{
    InputSet set = requiredInputs() | given;
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (!given.has(i) || beamInput(i).group.empty()) continue;
        for (int j = 0; j < kBeamInputCount; ++j) {
            if (beamInput(j).group == beamInput(i).group) set.add(j);
        }
    }
    return set;
}

// The inputs of a group ("material").
constexpr InputSet groupInputs(std::string_view group)
{
    InputSet set;
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (!group.empty() && beamInput(i).group == group) set.add(i);
    }
    return set;
}

// The row of segment `segment`'s thickness (1 .. 8), -1 for none.
constexpr int segmentInput(int segment)
{
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (beamInput(i).segment == segment && segment != 0) return i;
    }
    return -1;
}

// The inputs that have a slope, in the order of the slope columns: the eight
// thicknesses first, then the others in the table's order (df1_dH1 ..
// df1_dH8, df1_dL, df1_db, df1_dE, df1_drho).
inline constexpr int kSlopeCount = [] {
    int count = 0;
    for (const BeamInput& input : kBeamInputs) count += !input.slope.name.empty() ? 1 : 0;
    return count;
}();

inline constexpr std::array<int, kSlopeCount> kSlopeOrder = [] {
    std::array<int, kSlopeCount> order{};
    int at = 0;
    for (const bool segments : {true, false}) {
        for (int i = 0; i < kBeamInputCount; ++i) {
            if (!beamInput(i).slope.name.empty() && (beamInput(i).segment != 0) == segments) order[at++] = i;
        }
    }
    return order;
}();

// The value of input `input` in `inputs`.
double inputValue(int input, const BeamInputs& inputs);
void setInputValue(int input, BeamInputs& inputs, double value);

// Its value where nothing gives it: that of the default settings (steel's
// modulus and density).
double defaultInputValue(int input);

// Whether a value meets a rule; a dimension is only a positive finite number
// here, although a line may carry any number of millimetres.
bool meetsRule(InputRule rule, double value);

// Whether a beam's inputs hold one beyond its rule in the table of inputs (a
// tip load below 0 or NaN, Poisson's ratio of 0.7): a row the batch refuses,
// a problem the design calls bad-input. The analysis would take the value as
// it is, with no word: a load it gives no response to, or the check of the
// bending model with a ratio that no solid has. (A dimension is analysed
// whatever it is, and calls its beam broken itself.)
bool breaksARule(const BeamInputs& inputs);
// The first such input, in the table's order; kNoInput for none.
int ruleBreakingInput(const BeamInputs& inputs);

// Fills `analysis` as that of a beam broken by an input beyond its rule
// (breaksARule): no mode, slope, mass or static response of it is a
// result, as of a beam broken by a dimension; settings.modeCount modes.
void noBeam(const AnalysisSettings& settings, BeamAnalysis& analysis);

// "a positive finite number", "a non-negative finite number", "a number
// above -1 and at most 0.5".
std::string_view ruleWords(InputRule rule);

// `settings` with the setting that each input of `given` asks for turned on.
AnalysisSettings askedSettings(AnalysisSettings settings, InputSet given);

// The input that asks for `setting` (the tip load for the static response), -1 for none.
int askingInput(bool AnalysisSettings::*setting);

// How an input of sound value leaves its beam without a result
// (failedAnalysisInput): a quantity derived from it beyond the range of a
// double, or no frequencies that the analysis computes or tells from zero.
// With sensitivities a slope may be the quantity beyond the range.
enum class OutOfRange : std::uint8_t { derived, derivedOrSlopes, noFrequencies };

// What every front end says of such an input, after its name (names[0], or
// `name` when given: the module's keyword) and value: "b = 1e+308 mm puts the
// beam's mass or matrices beyond the range of a double", "P = 1e+308 N puts
// the beam's static response beyond the range of a double", "m_tip = 1e+30 kg
// is out of range: the analysis finds no frequencies of the beam with it".
std::string outOfRangeWords(int input, const BeamInputs& inputs, OutOfRange how, std::string_view name = {});

// The input a header's column name stands for among the table's first
// `rows` rows (the analysis's; with kInputRowCount a design's limits too):
// its column or one of its names, in any case ("l", "L_MM", "e_gpa"); -1
// for none.
int namedInput(std::string_view name, int rows = kBeamInputCount);

} // namespace beam
