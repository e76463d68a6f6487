#include "table/table_options.hpp"

#include <charconv>

#include "io/decimal_text.hpp"
#include "io/typed_number.hpp"
#include "solve/beam_analysis.hpp"

namespace beam {

namespace {

std::string number(double value) { return std::string(ShortestDecimal(value).view()); }

// "steel, aluminium, titanium, brass"
std::string materialNames()
{
    std::string names;
    for (const NamedMaterial& named : namedMaterials()) {
        if (!names.empty()) names += ", ";
        names += named.name;
    }
    return names;
}

// The --material entry of --help: one line a material, with its numbers.
std::string materialHelp()
{
    // The default shown is the table's first entry, while material() falls back to kSteel, so the
    // two must remain the same material.
    std::string help = "the beam's material (default " + std::string(namedMaterials()[0].name) + "):";
    for (const NamedMaterial& named : namedMaterials()) {
        std::string name(named.name);
        // Pads the name to ten characters so that the numbers line up.
        name.resize(10, ' ');
        help += "\n  " + name + number(named.material.modulusGpa) + " GPa, " + number(named.material.densityKgM3) +
                " kg/m^3, " + std::string(named.description);
    }
    return help;
}

// "a positive finite number" and the like, for an input's value.
std::string readInputValue(const BeamInput& input, std::string_view text, std::optional<double>& value)
{
    const FieldValue field = convertField(text);
    if (field.kind != NumberKind::number || !meetsRule(input.rule, field.value)) {
        return "--" + std::string(input.option.name) + " needs " + std::string(ruleWords(input.rule)) + ", not " +
               quotedArgument(text);
    }
    value = field.value;
    return {};
}

} // namespace

// from_chars skips no leading space and accepts no plus sign, and it reports overflow as an error.
// Comparing end with the end of the text refuses a tail, as in "12x". On failure value is left as
// it was, which the option handlers rely on.
bool wholeNumber(std::string_view text, int low, int high, int& value)
{
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Goes through the table's own field conversion, so an option and a table field accept the same
// spellings. Zero, negative and non-finite results are refused, and value is written only on
// success.
bool positiveNumber(std::string_view text, double& value)
{
    const FieldValue field = convertField(text);
    if (field.kind != NumberKind::number || !positiveFinite(field.value)) return false;
    value = field.value;
    return true;
}

CommandLineOption outputOption(std::string& output)
{
    return {"output", 'o', "FILE",
            "write the CSV to FILE, replaced only when complete\n(standard output without -o or with -o -)",
            [&output](std::string_view file) -> std::string {
                // An empty output already means standard output, so an empty name must be refused
                // here or it would silently select that.
                if (file.empty()) return "the output file name is empty";
                output = file == "-" ? std::string() : std::string(file);
                return {};
            }};
}

CommandLineOption modesOption(int& modeCount)
{
    return {"modes", 0, "K",
            "report the K lowest modes, 1 .. " + std::to_string(kMaxModeCount) + " (default " +
                std::to_string(kReportedModeCount) + ")",
            [&modeCount](std::string_view count) -> std::string {
                if (wholeNumber(count, 1, kMaxModeCount, modeCount)) return {};
                return "--modes needs a whole number from 1 to " + std::to_string(kMaxModeCount) + ", not " +
                       quotedArgument(count);
            }};
}

CommandLineOption theoryOption(BeamTheory& theory)
{
    std::string help = "the beam theory of the elements:";
    std::string words;
    // Each theory's word, then its description in lines beside it.
    constexpr std::size_t kIndent = 2 + 16;
    for (const TheoryName& name : theoryNames()) {
        std::string word(name.word);
        word.resize(16, ' ');
        help += "\n  " + word;
        for (const char c : wrappedText(name.description, kHelpWidth - kIndent)) {
            help += c;
            if (c == '\n') help.append(kIndent, ' ');
        }
        if (!words.empty()) words += " or ";
        words += name.word;
    }
    help += "\n(default " + std::string(theoryNames()[0].word) + ")";
    return {"theory", 0, "NAME", help, [&theory, words](std::string_view word) -> std::string {
                const TheoryName* found = findTheory(word);
                if (found == nullptr) return "--theory needs " + words + ", not " + quotedArgument(word);
                theory = found->theory;
                return {};
            }};
}

CommandLineOption jobsOption(int& jobs)
{
    // The default is not set here: without the option, jobs keeps the value its owner gave it.
    return {"jobs", 'j', "N", "analyse on N threads (default: every core)",
            [&jobs](std::string_view count) -> std::string {
                if (wholeNumber(count, 1, kMaxJobs, jobs)) return {};
                return "-j needs a whole number of threads from 1 to " + std::to_string(kMaxJobs) + ", not " +
                       quotedArgument(count);
            }};
}

CommandLineOption shardOption(int& index, int& count)
{
    return {"shard", 0, "K/N", "analyse only the data lines n with (n - 1) mod N = K - 1",
            [&index, &count](std::string_view shard) -> std::string {
                const std::size_t slash = shard.find('/');
                int k = 0;
                int n = 0;
                // N is read first because it is the upper limit for K: "3/4" passes and "5/4" does
                // not. A second slash ends up in the text for N and fails there.
                if (slash == std::string_view::npos || !wholeNumber(shard.substr(slash + 1), 1, 1'000'000'000, n) ||
                    !wholeNumber(shard.substr(0, slash), 1, n, k)) {
                    return "--shard needs K/N with 1 <= K <= N, not " + quotedArgument(shard);
                }
                index = k;
                count = n;
                return {};
            }};
}

std::vector<CommandLineOption> InputOptions::options(InputSet which)
{
    std::vector<CommandLineOption> taken;
    if (!(which & groupInputs(kMaterialGroup)).empty()) {
        taken.push_back({"material", 0, "NAME", materialHelp(), [this](std::string_view name) -> std::string {
                             named_ = findMaterial(name);
                             if (named_ != nullptr) return {};
                             return "--material needs one of " + materialNames() + ", not " + quotedArgument(name);
                         }});
    }
    for (int i = 0; i < kBeamInputCount; ++i) {
        const BeamInput& input = beamInput(i);
        if (input.option.name.empty() || !which.has(i)) continue;
        std::optional<double>& value = values_[static_cast<std::size_t>(i)];
        taken.push_back({input.option.name, 0, input.option.value, wrappedText(input.option.help),
                         [&input, &value](std::string_view text) { return readInputValue(input, text, value); }});
    }
    return taken;
}

InputSet InputOptions::given() const
{
    InputSet set = named_ != nullptr ? groupInputs(kMaterialGroup) : InputSet{};
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (values_[static_cast<std::size_t>(i)]) set.add(i);
    }
    return set;
}

AnalysisSettings InputOptions::applied(AnalysisSettings settings) const
{
    BeamInputs inputs{BeamMillimetres{}, settings};
    if (named_ != nullptr) inputs.settings.material = named_->material;
    for (int i = 0; i < kBeamInputCount; ++i) {
        if (const std::optional<double>& value = values_[static_cast<std::size_t>(i)]) setInputValue(i, inputs, *value);
    }
    return inputs.settings;
}

std::string optionalColumnsText()
{
    // Each group, or input alone, once: "a row's own material, E_GPa and rho_kg_m3".
    std::string text;
    InputSet said;
    for (int i = 0; i < kBeamInputCount; ++i) {
        const BeamInput& input = beamInput(i);
        if (input.required || said.has(i)) continue;
        const InputSet together = input.group.empty() ? InputSet{} : groupInputs(input.group);
        std::vector<std::string_view> columns;
        for (int j = i; j < kBeamInputCount; ++j) {
            if (j == i || together.has(j)) {
                columns.push_back(beamInput(j).column);
                said.add(j);
            }
        }
        // "Poisson's ratio nu" before its column nu says the name once.
        std::string_view words = input.group.empty() ? input.words : input.group;
        const std::size_t symbol = input.column.size() + 1; // " nu"
        if (words.size() > symbol && words.ends_with(input.column) && words[words.size() - symbol] == ' ') {
            words.remove_suffix(symbol);
        }
        if (!text.empty()) text += ", and ";
        text += "a row's own " + std::string(words) + ", ";
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (k > 0) text += k + 1 == columns.size() ? " and " : ", ";
            text += columns[k];
        }
    }
    return text;
}

} // namespace beam
