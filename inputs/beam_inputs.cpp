#include "inputs/beam_inputs.hpp"

#include <limits>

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
    // Written so that NaN fails both.
    return rule == InputRule::nonNegative ? value >= 0.0 && value <= std::numeric_limits<double>::max()
                                          : positiveFinite(value);
}

std::string_view ruleWords(InputRule rule)
{
    return rule == InputRule::nonNegative ? "a non-negative finite number" : "a positive finite number";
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
