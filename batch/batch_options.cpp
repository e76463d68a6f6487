#include "batch/batch_options.hpp"

#include <charconv>
#include <optional>
#include <string_view>

#include "io/command_line.hpp"
#include "io/decimal_text.hpp"
#include "io/typed_number.hpp"

namespace beam {

namespace {

constexpr std::string_view kProgram = "beamvib-batch";

constexpr std::string_view kSynopsis =
    "Usage: beamvib-batch [OPTION]... [FILE]\n"
    "Analyse many cantilever beams, one per line of FILE (standard input when\n"
    "FILE is missing or -), with the same computation and the same numbers as\n"
    "beamvib, and write one CSV row per beam.\n"
    "\n"
    "Each line holds the length L, the width b and the thicknesses H1 .. H8 in\n"
    "millimetres, separated by blanks, tabs or commas. Empty lines and lines\n"
    "beginning with # are skipped. A first line without numbers is a header\n"
    "that names the columns L, b, H1 .. H8 (perhaps with _mm) in any order, and\n"
    "perhaps a row's own material, E_GPa and rho_kg_m3.\n"
    "\n";

std::string number(double value) { return std::string(ShortestDecimal(value).view()); }

std::string epilogue()
{
    std::string text = "\nRow status: ";
    for (const AnalysisStatus status : {AnalysisStatus::ok}) text += std::string(statusWord(status)) + ", ";
    text += "bad-input:FIELD";
    for (const AnalysisStatus status :
         {AnalysisStatus::singularMass, AnalysisStatus::noConvergence, AnalysisStatus::brokenBeam}) {
        text += ", " + std::string(statusWord(status));
    }
    return text + ".\n"
                  "Exit status: 0 every row ok, 8 a row failed, 16 the input or the output\n"
                  "could not be read or written, 2 a usage error.\n"
                  "See beamvib-batch(1).\n";
}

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
    std::string help = "the beam's material (default " + std::string(namedMaterials()[0].name) + "):";
    for (const NamedMaterial& named : namedMaterials()) {
        std::string name(named.name);
        name.resize(10, ' ');
        help += "\n  " + name + number(named.material.modulusGpa) + " GPa, " + number(named.material.densityKgM3) +
                " kg/m^3, " + std::string(named.description);
    }
    return help;
}

// A whole number from `low` to `high`, nothing else around it.
bool wholeNumber(std::string_view text, int low, int high, int& value)
{
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// A material constant: a positive finite number, read as a typed value is.
std::string materialConstant(std::string_view option, std::string_view text, std::optional<double>& value)
{
    const FieldValue field = convertField(text);
    if (field.kind != NumberKind::number || !positiveFinite(field.value)) {
        return "--" + std::string(option) + " needs a positive finite number, not " + quotedArgument(text);
    }
    value = field.value;
    return {};
}

} // namespace

BatchCommandLine readBatchCommandLine(int argc, char** argv, int defaultJobs)
{
    BatchCommandLine line;
    BatchOptions& options = line.options;
    options.jobs = defaultJobs < 1 ? 1 : defaultJobs > kMaxJobs ? kMaxJobs : defaultJobs;
    TableSettings& table = options.table;

    // --modulus and --density stand over --material, wherever they stand.
    const NamedMaterial* named = nullptr;
    std::optional<double> modulus;
    std::optional<double> density;

    const CommandLineOption taken[] = {
        {"output", 'o', "FILE",
         "write the CSV to FILE, replaced only when complete\n(standard output without -o or with -o -)",
         [&options](std::string_view file) -> std::string {
             if (file.empty()) return "the output file name is empty";
             options.output = file == "-" ? std::string() : std::string(file);
             return {};
         }},
        {"modes", 0, "K",
         "report the K lowest modes, 1 .. " + std::to_string(kMaxModeCount) + " (default " +
             std::to_string(kReportedModeCount) + ")",
         [&table](std::string_view count) -> std::string {
             if (wholeNumber(count, 1, kMaxModeCount, table.analysis.modeCount)) return {};
             return "--modes needs a whole number from 1 to " + std::to_string(kMaxModeCount) + ", not " +
                    quotedArgument(count);
         }},
        {"shapes", 0, {}, "add the eight normalised deflections of each mode",
         [&table](std::string_view) -> std::string {
             table.shapes = true;
             return {};
         }},
        {"material", 0, "NAME", materialHelp(),
         [&named](std::string_view name) -> std::string {
             named = findMaterial(name);
             if (named != nullptr) return {};
             return "--material needs one of " + materialNames() + ", not " + quotedArgument(name);
         }},
        {"modulus", 0, "GPA", "Young's modulus E in GPa, over --material's",
         [&modulus](std::string_view text) { return materialConstant("modulus", text, modulus); }},
        {"density", 0, "KG_M3", "density rho in kg/m^3, over --material's",
         [&density](std::string_view text) { return materialConstant("density", text, density); }},
        {"mass", 0, {}, "add the beam's mass in kilograms (mass_kg)",
         [&table](std::string_view) -> std::string {
             table.mass = true;
             return {};
         }},
        {"sensitivities", 0, {},
         "add each mode's slopes dfK_dH1 .. dfK_dH8, dfK_dL,\ndfK_db in Hz/mm (with a material also dfK_dE in\nHz/GPa and dfK_drho in Hz per kg/m^3)",
         [&table](std::string_view) -> std::string {
             table.analysis.sensitivities = true;
             return {};
         }},
        {"jobs", 'j', "N", "analyse on N threads (default: every core)",
         [&options](std::string_view count) -> std::string {
             if (wholeNumber(count, 1, kMaxJobs, options.jobs)) return {};
             return "-j needs a whole number of threads from 1 to " + std::to_string(kMaxJobs) + ", not " +
                    quotedArgument(count);
         }},
        {"shard", 0, "K/N", "analyse only the data lines n with (n - 1) mod N = K - 1",
         [&options](std::string_view shard) -> std::string {
             const std::size_t slash = shard.find('/');
             int index = 0;
             int count = 0;
             if (slash == std::string_view::npos || !wholeNumber(shard.substr(slash + 1), 1, 1'000'000'000, count) ||
                 !wholeNumber(shard.substr(0, slash), 1, count, index)) {
                 return "--shard needs K/N with 1 <= K <= N, not " + quotedArgument(shard);
             }
             options.shardIndex = index;
             options.shardCount = count;
             return {};
         }},
    };
    const std::string after = epilogue();
    const CommandLineForm form{kProgram, kSynopsis, after, 1, taken, "one input file at most, not also"};

    const CommandLineReading reading = readCommandLine(argc, argv, form);
    if (reading.answered) {
        line.answered = true;
        line.exitStatus = reading.exitStatus;
        return line;
    }
    if (named != nullptr) table.analysis.material = named->material;
    if (modulus) table.analysis.material.modulusGpa = *modulus;
    if (density) table.analysis.material.densityKgM3 = *density;
    table.material = named != nullptr || modulus || density;
    if (reading.operandCount == 1) {
        options.input = reading.operands[0];
        if (options.input.empty()) {
            line.answered = true;
            line.exitStatus = reportUsageError(kProgram, "the input file name is empty");
        }
    }
    return line;
}

} // namespace beam
