#include "inputs/beam_inputs.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "io/decimal_text.hpp"

namespace beam {

namespace {

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNameInAnyCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerCase(a[i]) != lowerCase(b[i])) return false;
    }
    return true;
}

} // namespace

double inputValue(int input, const BeamInputs& inputs)
{
    // `place` only names where the value stands; nothing is written here.
    return beamInput(input).place(const_cast<BeamInputs&>(inputs));
}

void setInputValue(int input, BeamInputs& inputs, double value) { beamInput(input).place(inputs) = value; }

double defaultInputValue(int input) { return inputValue(input, BeamInputs{}); }

bool meetsRule(InputRule rule, double value)
{
    // Written so that NaN fails each.
    switch (rule) {
    case InputRule::nonNegative: return value >= 0.0 && value <= std::numeric_limits<double>::max();
    case InputRule::poissonRatio: return poissonRatioIsSound(value);
    case InputRule::dimension:
    case InputRule::positive: break;
    }
    return positiveFinite(value);
}

int ruleBreakingInput(const BeamInputs& inputs)
{
    for (int i = 0; i < kBeamInputCount; ++i) {
        const InputRule rule = beamInput(i).rule;
        if (rule != InputRule::dimension && !meetsRule(rule, inputValue(i, inputs))) return i;
    }
    return kNoInput;
}

bool breaksARule(const BeamInputs& inputs) { return ruleBreakingInput(inputs) != kNoInput; }

void noBeam(const AnalysisSettings& settings, BeamAnalysis& analysis)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    analysis.status = AnalysisStatus::brokenBeam;
    analysis.brokenCause = BrokenCause::dimension;
    analysis.rangeInput = kNoInput;
    analysis.modeCount = settings.modeCount;
    analysis.brokenModes = 0;
    for (int k = 0; k < analysis.modeCount; ++k) {
        analysis.brokenModes |= std::uint32_t{1} << k;
        analysis.modes[static_cast<std::size_t>(k)] = unavailableMode(k + 1);
        analysis.sensitivities[static_cast<std::size_t>(k)] = unavailableSensitivity();
    }
    analysis.loaded = StaticResponse{};
    analysis.loaded.tipDeflection = kNaN;
    analysis.loaded.maxStress = kNaN;
    analysis.mass = kNaN;
}

std::string_view ruleWords(InputRule rule)
{
    switch (rule) {
    case InputRule::nonNegative: return "a non-negative finite number";
    case InputRule::poissonRatio: return "a number above -1 and at most 0.5";
    case InputRule::dimension:
    case InputRule::positive: break;
    }
    return "a positive finite number";
}

int askingInput(bool AnalysisSettings::*setting)
{
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (beamInput(i).asks == setting) return i;
    }
    return -1;
}

AnalysisSettings askedSettings(AnalysisSettings settings, InputSet given)
{
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (given.has(i) && beamInput(i).asks != nullptr) settings.*(beamInput(i).asks) = true;
    }
    return settings;
}

std::string outOfRangeWords(int input, const BeamInputs& inputs, OutOfRange how, std::string_view name)
{
    const BeamInput& row = beamInput(input);
    std::string text(name.empty() ? row.names[0] : name);
    text += " = ";
    text += ShortestDecimal(inputValue(input, inputs)).view();
    text += ' ';
    text += row.unit;
    if (how == OutOfRange::noFrequencies) return text + " is out of range: the analysis finds no frequencies of the beam with it";
    // The tip load makes no matrix: its response leaves the range.
    text += row.asks == &AnalysisSettings::staticLoad  ? " puts the beam's static response"
            : how == OutOfRange::derivedOrSlopes          ? " puts the beam's mass, matrices or slopes"
                                                          : " puts the beam's mass or matrices";
    return text + " beyond the range of a double";
}

int namedInput(std::string_view name, int rows)
{
    for (int i = 0; i < rows && i < kInputRowCount; ++i) {
        const BeamInput& input = beamInput(i);
        if (sameNameInAnyCase(name, input.column)) return i;
        for (const std::string_view other : input.names) {
            if (!other.empty() && sameNameInAnyCase(name, other)) return i;
        }
    }
    return -1;
}

} // namespace beam
