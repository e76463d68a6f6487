#include "python/beam_arguments.hpp"

#include "io/decimal_text.hpp"
#include "model/material.hpp"

#include <algorithm>
#include <string>
#include <limits>
#include <utility>

namespace beam {

namespace {

std::string shortest(double value) { return std::string(ShortestDecimal(value).view()); }

// `text` in lines of at most `width` characters, broken at single blanks
// (its own leading blanks kept), each line after the first indented by
// `indent` blanks; every line LF-ended.
std::string wrapped(std::string_view text, std::size_t width, std::size_t indent)
{
    const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
    std::string out;
    std::string line(text.substr(0, start));
    bool lineHasWord = false;
    for (std::size_t at = start; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (lineHasWord && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.assign(indent, ' ');
            lineHasWord = false;
        }
        if (lineHasWord) line += ' ';
        line += word;
        lineHasWord = true;
    }
    return out + line + "\n";
}

// The names of the named materials: "steel, aluminium, titanium or brass".
std::string materialNames()
{
    std::string names;
    const auto materials = namedMaterials();
    for (std::size_t m = 0; m < materials.size(); ++m) {
        names += m == 0 ? "" : m + 1 == materials.size() ? " or " : ", ";
        names += materials[m].name;
    }
    return names;
}

// A name in its column of a docstring's list: "  modulus_gpa    ".
std::string listed(std::string_view name)
{
    std::string text = "  " + std::string(name);
    text.resize(std::max<std::size_t>(text.size() + 2, 17), ' ');
    return text;
}

} // namespace

py::arg_v materialArgument()
{
    return py::arg(kMaterialKeyword.data()) = py::str(std::string(namedMaterials()[0].name));
}

Material toMaterial(const MaterialArgument& material)
{
    const std::string names = materialNames();
    const std::string argument(kMaterialKeyword);
    if (!py::isinstance<py::str>(material.value)) {
        throw py::type_error(argument + " must be the name of a material (" + names + "), not " +
                             std::string(py::str(py::type::handle_of(material.value).attr("__name__"))));
    }
    const auto name = material.value.cast<std::string>();
    const NamedMaterial* named = findMaterial(name);
    if (named == nullptr) {
        throw py::value_error(argument + " must be one of " + names + " (beamvib.materials), not " +
                              std::string(py::repr(material.value)));
    }
    return named->material;
}

std::vector<PerBeamInput> keywordInputs(const KeywordArguments& given, const AnalysisSettings& settings)
{
    std::vector<PerBeamInput> inputs;
    inputs.reserve(kBeamKeywords.size());
    const BeamInputs defaults{BeamMillimetres{}, settings};
    for (std::size_t k = 0; k < kBeamKeywords.size(); ++k) {
        const BeamKeyword& keyword = kBeamKeywords[k];
        const bool taken = given[k] != nullptr;
        if (!taken || (keyword.nullable() && given[k]->is_none())) {
            // Not an argument of this binding (NaN for one beam, read by
            // none), or the value of the settings for every beam.
            std::vector<py::ssize_t> shape;
            if (keyword.valueCount > 1) shape.push_back(keyword.valueCount);
            py::array_t<double> values(shape);
            for (int j = 0; j < keyword.valueCount; ++j) {
                values.mutable_data()[j] = taken ? inputValue(keyword.firstInput + j, defaults)
                                                 : std::numeric_limits<double>::quiet_NaN();
            }
            inputs.push_back({keyword.name.data(), std::move(values), keyword.valueCount, true});
            continue;
        }
        inputs.push_back(perBeamInput(*given[k], keyword.name.data(), keyword.valueCount));
    }
    return inputs;
}

InputSet givenInputs(const KeywordArguments& arguments)
{
    InputSet set;
    for (std::size_t k = 0; k < kBeamKeywords.size(); ++k) {
        const BeamKeyword& keyword = kBeamKeywords[k];
        if (arguments[k] == nullptr || (keyword.nullable() && arguments[k]->is_none())) continue;
        for (int j = 0; j < keyword.valueCount; ++j) set.add(keyword.firstInput + j);
    }
    return set;
}

BeamTheory toTheory(const TheoryArgument& theory)
{
    std::string words;
    for (const TheoryName& name : theoryNames()) words += (words.empty() ? "\"" : " or \"") + std::string(name.word) + "\"";
    if (!py::isinstance<py::str>(theory.value)) {
        throw py::type_error("theory must be a str, " + words + ", not " +
                             std::string(py::str(py::type::handle_of(theory.value).attr("__name__"))));
    }
    const TheoryName* found = findTheory(theory.value.cast<std::string>());
    if (found == nullptr) throw py::value_error("theory must be " + words + ", not " + std::string(py::repr(theory.value)));
    return found->theory;
}

void readBeamInputs(const BeamGrid& grid, std::size_t beam, KeywordUse use, BeamInputs& inputs)
{
    for (int i = 0; i < kBeamInputCount; ++i) {
        const InputArgument& argument = kInputArguments[static_cast<std::size_t>(i)];
        const auto k = static_cast<std::size_t>(argument.keyword);
        if (!takes(use, kBeamKeywords[k])) continue;
        setInputValue(i, inputs, grid.value(k, beam, static_cast<std::size_t>(argument.place)));
    }
}

std::string keywordNames(KeywordUse use, bool required)
{
    std::string names;
    for (const BeamKeyword& keyword : kBeamKeywords) {
        if (!takes(use, keyword) || keyword.required != required) continue;
        if (!names.empty()) names += ", ";
        names += keyword.name;
    }
    return names;
}

std::string materialKeywordLine()
{
    return wrapped(listed(kMaterialKeyword) + "a named material of beamvib.materials, as the programs' --material: " +
                       materialNames() + "; " + std::string(namedMaterials()[0].name) + " by default. A value given " +
                       "for one of its constants below stands over the material's.",
                   78, 17);
}

std::string optionalKeywordLines(KeywordUse use)
{
    const std::string defaultMaterial(namedMaterials()[0].name);
    std::string lines = materialKeywordLine();
    for (const BeamKeyword& keyword : kBeamKeywords) {
        if (!takes(use, keyword) || keyword.required) continue;
        const BeamInput& input = beamInput(keyword.firstInput);
        const std::string value = shortest(defaultInputValue(keyword.firstInput));
        const std::string fallback = keyword.grouped ? "None: the " + std::string(input.group) + "'s, " + value +
                                                           " for " + defaultMaterial
                                     : keyword.optIn ? "None: not given, the analysis's " + value
                                                     : value;
        // A ratio (unit 1) has no unit to name.
        const std::string unit = input.unit == "1" ? std::string() : " in " + std::string(input.unit);
        lines += wrapped(listed(keyword.name) + std::string(input.words) + unit + " (default " + fallback + ").",
                         78, 17);
    }
    return lines;
}

std::string slopeFieldLines()
{
    std::string lines;
    for (std::size_t f = 1; f < kSlopeFields.size(); ++f) {
        const SlopeField& field = kSlopeFields[f];
        std::string text = "  " + std::string(field.name) + "  float64 S + (modes, " + std::to_string(field.count) + "):";
        for (int j = 0; j < field.count; ++j) {
            const BeamInput& input = beamInput(field.inputs[static_cast<std::size_t>(j)]);
            text += j == 0 ? " " : j + 1 == field.count ? " and " : ", ";
            text += "df/d" + std::string(input.slope.name) + " in Hz per " + std::string(input.unit);
        }
        lines += wrapped(text + "; None without sensitivities.", 78, 17);
    }
    return lines;
}

void echoKeywords(const BeamGrid& grid, KeywordUse use, Echo echo, InputSet given, py::dict& fields)
{
    for (std::size_t k = 0; k < kBeamKeywords.size(); ++k) {
        const BeamKeyword& keyword = kBeamKeywords[k];
        if (!takes(use, keyword)) continue;
        fields[keyword.name.data()] =
            keyword.optIn && !given.has(keyword.firstInput) ? py::none() : grid.broadcastView(k, echo);
    }
}

} // namespace beam
