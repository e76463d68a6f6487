#pragma once

// The module's arguments of a beam's inputs, made from the table of inputs
// (inputs/beam_inputs.hpp): one argument for each keyword of the table (the
// eight thicknesses share theirs, an array whose last axis holds them), the
// required ones positional, the others keyword-only with the input's default.
// A binding's signature, its conversion of those arguments, the beam and the
// settings of each beam, and the result's echo of them are all made here,
// in one loop each: a new input of the table is a new argument of analyse and
// design without a line of the bindings.

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "inputs/beam_inputs.hpp"
#include "python/module_support.hpp"

namespace beam {

// A keyword of the table: the argument of one input, or of the eight
// thicknesses together.
struct BeamKeyword {
    std::string_view name{}; // length_mm, thickness_mm
    int firstInput = 0;      // its first input's row of kBeamInputs
    int valueCount = 1;      // the inputs it holds (along its last axis when more than one)
    bool required = false;   // every beam gives it: a positional argument
    bool segments = false;   // the thicknesses, which a design chooses
    // Its inputs are of a group (the material's), whose own keyword gives
    // them too: its default is None, the group's value.
    bool grouped = false;
    // Given only when not None (its default, the settings' value), and only
    // then echoed (a tip mass, Poisson's ratio, a tip load).
    bool optIn = false;
    // None stands for the settings' value: a grouped or opt-in keyword.
    constexpr bool nullable() const { return grouped || optIn; }
};

// The keyword that gives the inputs of the material's group together, by a
// name of beamvib.materials (material="aluminium"), as --material does in
// the programs: the group's own name.
inline constexpr std::string_view kMaterialKeyword = kMaterialGroup;

inline constexpr int kBeamKeywordCount = [] {
    int count = 0;
    for (int i = 0; i < kBeamInputCount; ++i) count += i == 0 || beamInput(i).keyword != beamInput(i - 1).keyword;
    return count;
}();

// The keywords in the table's order.
inline constexpr std::array<BeamKeyword, kBeamKeywordCount> kBeamKeywords = [] {
    std::array<BeamKeyword, kBeamKeywordCount> keywords{};
    int k = -1;
    for (int i = 0; i < kBeamInputCount; ++i) {
        const BeamInput& input = beamInput(i);
        if (k >= 0 && input.keyword == keywords[static_cast<std::size_t>(k)].name) {
            ++keywords[static_cast<std::size_t>(k)].valueCount;
            continue;
        }
        keywords[static_cast<std::size_t>(++k)] = {input.keyword, i, 1, input.required, input.segment != 0,
                                                   !input.group.empty(), input.optIn};
    }
    return keywords;
}();

// The keyword of each input, and the input's place along the keyword's axis.
struct InputArgument {
    int keyword = 0;
    int place = 0;
};

inline constexpr std::array<InputArgument, kBeamInputCount> kInputArguments = [] {
    std::array<InputArgument, kBeamInputCount> arguments{};
    for (int k = 0; k < kBeamKeywordCount; ++k) {
        const BeamKeyword& keyword = kBeamKeywords[static_cast<std::size_t>(k)];
        for (int j = 0; j < keyword.valueCount; ++j) {
            arguments[static_cast<std::size_t>(keyword.firstInput + j)] = {k, j};
        }
    }
    return arguments;
}();

// Which keywords a binding takes: an analysis every one; a design all but
// the thicknesses, which it chooses.
enum class KeywordUse { analysis, design };

constexpr bool takes(KeywordUse use, const BeamKeyword& keyword)
{
    return use == KeywordUse::analysis || !keyword.segments;
}

// How many keywords a binding takes before its `*` (the required ones) or
// after it.
constexpr std::size_t keywordCount(KeywordUse use, bool required)
{
    std::size_t count = 0;
    for (const BeamKeyword& keyword : kBeamKeywords) count += takes(use, keyword) && keyword.required == required;
    return count;
}

// Those keywords, by their index in kBeamKeywords, in the table's order.
template <KeywordUse kUse, bool kRequired>
inline constexpr auto kKeywordsTaken = [] {
    std::array<int, keywordCount(kUse, kRequired)> taken{};
    std::size_t at = 0;
    for (int k = 0; k < kBeamKeywordCount; ++k) {
        const BeamKeyword& keyword = kBeamKeywords[static_cast<std::size_t>(k)];
        if (takes(kUse, keyword) && keyword.required == kRequired) taken[at++] = k;
    }
    return taken;
}();

// The index sequences of a binding's keywords before and after its `*`.
template <KeywordUse kUse>
using RequiredKeywords = std::make_index_sequence<keywordCount(kUse, true)>;
template <KeywordUse kUse>
using OptionalKeywords = std::make_index_sequence<keywordCount(kUse, false)>;

// A per-beam argument in a parameter pack over the keywords: before the
// `*`, a number or array; after it, one of a group may also be None.
template <std::size_t>
using PerBeamArgument = const ArrayLikeArgument&;

template <KeywordUse kUse, std::size_t kAt>
using OptionalPerBeamArgument =
    const std::conditional_t<kBeamKeywords[static_cast<std::size_t>(kKeywordsTaken<kUse, false>[kAt])].nullable(),
                             OptionalArrayLikeArgument, ArrayLikeArgument>&;

// The per-beam arguments of one call, by keyword, as given; null for a
// keyword the binding does not take.
using KeywordArguments = std::array<const py::object*, kBeamKeywordCount>;

// The inputs of the keywords given: every one the binding takes, but a
// nullable one that is None.
InputSet givenInputs(const KeywordArguments& arguments);

// pybind11's arguments of the keywords before the `*` (length_mm) and after
// it, each with its input's default, or None for an input of a group
// (modulus_gpa = None: the material's).
template <KeywordUse kUse, std::size_t kAt>
pybind11::arg requiredArgument()
{
    return pybind11::arg(kBeamKeywords[static_cast<std::size_t>(kKeywordsTaken<kUse, true>[kAt])].name.data());
}

template <KeywordUse kUse, std::size_t kAt>
pybind11::arg_v optionalArgument()
{
    const BeamKeyword& keyword = kBeamKeywords[static_cast<std::size_t>(kKeywordsTaken<kUse, false>[kAt])];
    if (keyword.nullable()) return pybind11::arg(keyword.name.data()) = pybind11::none();
    return pybind11::arg(keyword.name.data()) = defaultInputValue(keyword.firstInput);
}

// The argument `material`: a name of beamvib.materials, steel by default.
using MaterialArgument = GivenObjectOf<"str">;
pybind11::arg_v materialArgument();

// The named material of the argument `material`; TypeError for what is no
// str, ValueError naming the materials for a name that is none of them.
Material toMaterial(const MaterialArgument& material);

// The per-beam inputs of a call, in the order of kBeamKeywords (a keyword
// the binding does not take is one value that no beam reads), each
// converted once; a keyword of a group given as None takes the value of
// `settings` (its material). A binding's own per-beam arguments follow them
// in the grid.
std::vector<PerBeamInput> keywordInputs(const KeywordArguments& given, const AnalysisSettings& settings);

// Beam `beam`'s inputs from the grid of keywordInputs: each taken input's
// value over those of `inputs`.
void readBeamInputs(const BeamGrid& grid, std::size_t beam, KeywordUse use, BeamInputs& inputs);

// The echo of each keyword a binding takes, by its name, into `fields`: an
// opt-in one only when `given` has it, None otherwise.
void echoKeywords(const BeamGrid& grid, KeywordUse use, Echo echo, InputSet given, pybind11::dict& fields);

// The beam theory of a "theory" argument: TypeError for anything but a
// str, ValueError naming the words for any other word.
BeamTheory toTheory(const TheoryArgument& theory);

// For a docstring, from the table: the names of the keywords a binding
// takes before its `*` or after it ("length_mm, width_mm"); the line of the
// keyword `material`; that line and one for each keyword after the `*`
// ("  modulus_gpa    Young's modulus E in GPa (default None: the
// material's, 206 for steel)."); and the slope fields after the first, each
// as the analyse docstring describes them.
std::string keywordNames(KeywordUse use, bool required);
std::string materialKeywordLine();
std::string optionalKeywordLines(KeywordUse use);
std::string slopeFieldLines();

// A slope array of the module's result (sensitivity, material_sensitivity):
// its field, and the inputs whose slopes it holds along its last axis, in
// the order of the slope columns.
struct SlopeField {
    std::string_view name{};
    std::array<int, kSlopeCount> inputs{};
    int count = 0;
};

inline constexpr int kSlopeFieldCount = [] {
    int count = 0;
    for (std::size_t s = 0; s < kSlopeOrder.size(); ++s) {
        bool seen = false;
        for (std::size_t t = 0; t < s; ++t) {
            seen = seen || beamInput(kSlopeOrder[t]).slope.field == beamInput(kSlopeOrder[s]).slope.field;
        }
        count += seen ? 0 : 1;
    }
    return count;
}();

inline constexpr std::array<SlopeField, kSlopeFieldCount> kSlopeFields = [] {
    std::array<SlopeField, kSlopeFieldCount> fields{};
    int count = 0;
    for (const int input : kSlopeOrder) {
        const std::string_view name = beamInput(input).slope.field;
        int f = 0;
        while (f < count && fields[static_cast<std::size_t>(f)].name != name) ++f;
        if (f == count) fields[static_cast<std::size_t>(count++)].name = name;
        SlopeField& field = fields[static_cast<std::size_t>(f)];
        field.inputs[static_cast<std::size_t>(field.count++)] = input;
    }
    return fields;
}();

} // namespace beam
