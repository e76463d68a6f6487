#include "design/design_options.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "io/command_line.hpp"
#include "io/decimal_text.hpp"
#include "io/replaced_file.hpp"
#include "optimise/design_front.hpp"
#include "optimise/design_search.hpp"
#include "optimise/design_words.hpp"
#include "optimise/shop_search.hpp"
#include "table/table_options.hpp"

namespace beam {

namespace {

constexpr std::string_view kProgram = "beamvib-design";

constexpr std::string_view kSynopsis =
    "Usage: beamvib-design [OPTION]... L B [H1 .. H8]\n"
    "  or:  beamvib-design [OPTION]... --table=FILE\n"
    "Find the lightest stepped cantilever of length L and width B (mm) whose\n"
    "natural frequencies meet the limits, with thicknesses H1 .. H8 within the\n"
    "bounds; or, with --max-f1, the highest first frequency for a mass. The\n"
    "frequencies are beamvib's; H1 .. H8 after L B are the start, and the\n"
    "mass saved is measured against it. With --table each line of FILE is a\n"
    "beam (L, b, H1 .. H8 as beamvib-batch reads them) with the same limits,\n"
    "and the designs are CSV rows.\n";

// What a table's header may give each line of its own: the limits of the
// table of inputs, by their columns.
std::string lineLimitsText()
{
    std::string columns;
    for (int i = kBeamInputCount; i < kInputRowCount; ++i) {
        columns += i == kBeamInputCount ? "" : i + 1 == kInputRowCount ? " and " : ", ";
        columns += beamInput(i).column;
    }
    return "A table's header may give each line its own limits (0: the options'),\n"
           "in place of the options' f1 limits, bands and bounds:\n  " +
           columns + ".\n\n";
}

// The status words as the answers spell them.
std::string epilogue()
{
    return "\nStatus: " + std::string(designStatusWord(DesignStatus::optimal)) + ", " +
           designStatusWord(DesignStatus::infeasible) +
           " (the limit that cannot be met and the best\n"
           "value within the bounds), " +
           designStatusWord(DesignStatus::notConverged) +
           " (also a design\n"
           "stopped by --max-analyses or --time-limit, with the best profile so\n"
           "far); a table's bad line: bad-input:FIELD.\n"
           "Exit status: 0 every design optimal, 8 one infeasible, not converged or\n"
           "bad, 16 a file could not be read or written, 2 a usage error.\n"
           "See beamvib-design(1).\n";
}

constexpr int kNoSegment = -1;

// "H3" or "h3": segment 3, as 0 .. 7; kNoSegment otherwise.
int segmentOf(std::string_view name)
{
    // Exactly two characters are required, so "H", "H12" and a bare "3" all give kNoSegment.
    if (name.size() != 2 || (name[0] != 'H' && name[0] != 'h')) return kNoSegment;
    const int digit = name[1] - '0';
    // The result counts from 0 while the user counts from 1: "H3" gives digit 3 and returns 2, and
    // "H0" and "H9" fall outside 1 .. 8.
    return digit >= 1 && digit <= kElementCount ? digit - 1 : kNoSegment;
}

// "LO:HI" as two positive finite numbers with LO <= HI.
bool numberPair(std::string_view text, double& low, double& high)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    // The order is tested only after both halves have parsed, so "5:5" passes and "8:2" fails. On
    // failure low and high may already be overwritten, and the caller must not use them.
    return positiveNumber(text.substr(0, colon), low) && positiveNumber(text.substr(colon + 1), high) && low <= high;
}

// "f2=40" or "2=40": f_2 and 40 Hz.
bool modeLimit(std::string_view text, FrequencyLimit& limit)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return false;
    std::string_view mode = text.substr(0, equals);
    // The letter is optional and at most one is removed: "f2=40", "F2=40" and "2=40" all leave "2"
    // as the mode. The empty test protects the look at mode[0] for a text such as "=40".
    if (!mode.empty() && (mode[0] == 'f' || mode[0] == 'F')) mode.remove_prefix(1);
    return wholeNumber(mode, 1, kMaxModeCount, limit.mode) && positiveNumber(text.substr(equals + 1), limit.hertz);
}

// What the options gather before the problem is put together.
struct Gathered {
    // Stays empty until --min-mass or --max-f1 is seen, which lets the handlers tell a repeated
    // choice from a contradictory one.
    std::optional<DesignObjective> objective;
    // Records that --mass was given at all, which wholeLineFault needs in order to refuse it
    // without --max-f1 and to demand it with it.
    bool massGiven = false;
    bool limitsFull = false;
    bool bandsFull = false;
    // Kept apart from segmentBounds so that a segment's own bounds win whatever the order of the
    // options.
    std::optional<std::pair<double, double>> allBounds;
    std::array<std::optional<std::pair<double, double>>, kElementCount> segmentBounds{};
};

// Shared by --f1-min, --fk-min and --fk-max, so the three draw on one allowance. Repeating a limit
// takes another slot, as nothing here looks for duplicates. Returns the usage message when there
// is no room, otherwise an empty string.
std::string addLimit(DesignProblem& problem, Gathered& gathered, const FrequencyLimit& limit)
{
    // The test must come before the store below, which uses the count as the index.
    if (problem.limitCount == kMaxFrequencyLimits) {
        return "at most " + std::to_string(kMaxFrequencyLimits) + " frequency limits";
    }
    problem.limits[static_cast<std::size_t>(problem.limitCount++)] = limit;
    gathered.limitsFull = problem.limitCount == kMaxFrequencyLimits;
    return {};
}

// The problem's faults that only the whole line shows, as usage errors.
std::string wholeLineFault(const DesignOptions& options, const Gathered& gathered)
{
    const DesignProblem& p = options.problem;
    if (gathered.massGiven && p.objective != DesignObjective::maximumFirstFrequency) {
        return "--mass is the mass of --max-f1; with --min-mass there is none";
    }
    if (p.objective == DesignObjective::maximumFirstFrequency && !gathered.massGiven) return "--max-f1 needs --mass KG";
    if (p.objective == DesignObjective::minimumMass && p.limitCount == 0 && p.bandCount == 0 &&
        p.deflectionMax == 0.0 && p.stressMax == 0.0) {
        // Under a load the limits of the load count too.
        return p.analysis.staticLoad
                   ? "a lightest profile needs a limit: --f1-min, --fk-min, --fk-max, --band, --deflection-max or "
                     "--stress-max"
                   : "a lightest profile needs a limit: --f1-min, --fk-min, --fk-max or --band";
    }
    // A table's lines may carry their own load; one problem needs the option.
    const bool loaded = options.table || (p.analysis.staticLoad && p.analysis.tipLoad > 0.0);
    if ((p.deflectionMax > 0.0 || p.stressMax > 0.0) && !loaded) {
        return std::string(p.deflectionMax > 0.0 ? "--deflection-max" : "--stress-max") +
               " is a limit under the tip load: give --tip-load=N (above 0)";
    }
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (p.fixed[s] || options.fixAtStart[s]) continue;
        if (p.upper[s] == 0.0) {
            return "no bounds for H" + std::to_string(j + 1) +
                   ": give --bounds MIN:MAX for every segment, --bounds H" + std::to_string(j + 1) +
                   "=MIN:MAX, or --fix H" + std::to_string(j + 1) + "=MM";
        }
    }
    if (p.shopThicknessCount > 0 && p.thicknessStep > 0.0) {
        return "--thicknesses and --thickness-step exclude each other: give the shop's list or its step";
    }
    for (int j = 0; j < kElementCount && p.thicknessStep > 0.0; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (p.fixed[s] || options.fixAtStart[s] || stepLevelsFit(p.thicknessStep, p.lower[s], p.upper[s])) continue;
        return "--thickness-step=" + std::string(ShortestDecimal(p.thicknessStep).view()) + " gives H" +
               std::to_string(j + 1) + " more than " + std::to_string(kMaxShopLevels) +
               " thicknesses within its bounds: give a coarser step";
    }
    const bool fixesAtStart = std::any_of(options.fixAtStart.begin(), options.fixAtStart.end(), [](bool b) { return b; });
    if (!options.table && fixesAtStart && !p.hasStart) {
        return "--fix without a thickness keeps the start's, which needs H1 .. H8 after L B";
    }
    if (options.table && !options.resultFile.empty()) return "--result-file takes one design, not a table";
    // A front writes its CSV and its picture, never the records of one beam:
    // a result file asked for would be left unwritten without a word.
    if (options.frontCount > 0 && !options.resultFile.empty()) return "--result-file takes one design, not a front";
    if (options.table && options.frontCount > 0) return "--front takes one beam, not a table";
    if (!options.picture.empty() && options.frontCount == 0) return "--picture draws the front: give --front=N too";
    return {};
}

} // namespace

DesignOutputs designOutputs(const DesignOptions& options, bool terminal)
{
    DesignOutputs outputs;
    outputs.summary = options.format.summary || (!options.format.csv && terminal);
    outputs.csv = options.format.csv || !options.output.empty() || !outputs.summary;
    outputs.summaryOnStandardError = outputs.summary && outputs.csv && options.output.empty();
    return outputs;
}

std::string sharedOutputFault(const DesignOptions& options, const DesignOutputs& outputs)
{
    const std::string overwritten = ": one would replace the other; name another file";
    const std::array<std::pair<const char*, const std::string*>, 3> files{
        {{"-o", &options.output}, {"--result-file", &options.resultFile}, {"--picture", &options.picture}}};
    for (std::size_t a = 0; a < files.size(); ++a) {
        for (std::size_t b = a + 1; b < files.size(); ++b) {
            const std::string& first = *files[a].second;
            const std::string& second = *files[b].second;
            if (!first.empty() && !second.empty() && oneRegularFile(first.c_str(), second.c_str())) {
                return std::string(files[a].first) + " " + quotedArgument(first) + " and " + files[b].first + " " +
                       quotedArgument(second) + " are one file" + overwritten;
            }
        }
    }
    const bool standardOutput =
        (outputs.csv && options.output.empty()) || (outputs.summary && !outputs.summaryOnStandardError);
    for (const auto& [name, path] : files) {
        if (standardOutput && !path->empty() && oneRegularFile(STDOUT_FILENO, path->c_str())) {
            return std::string(name) + " " + quotedArgument(*path) + " is the file standard output goes to" +
                   overwritten;
        }
        if (outputs.summaryOnStandardError && !path->empty() && oneRegularFile(STDERR_FILENO, path->c_str())) {
            return std::string(name) + " " + quotedArgument(*path) +
                   " is the file standard error goes to, with the summary" + overwritten;
        }
    }
    return {};
}

int shownModeCount(const DesignOptions& options)
{
    // A count of 0 means --modes was not given. The call then goes to the overload for a
    // DesignProblem, not back to this function.
    return options.modeCount > 0 ? options.modeCount : shownModeCount(options.problem);
}

DesignCommandLine readDesignCommandLine(int argc, char** argv, int defaultJobs)
{
    DesignCommandLine line;
    DesignOptions& options = line.options;
    DesignProblem& problem = options.problem;
    options.jobs = defaultJobs < 1 ? 1 : defaultJobs > kMaxJobs ? kMaxJobs : defaultJobs;
    Gathered gathered;
    InputOptions inputs;

    const auto objective = [&gathered](DesignObjective chosen) -> std::string {
        if (gathered.objective && *gathered.objective != chosen) return "--min-mass and --max-f1 exclude each other";
        gathered.objective = chosen;
        return {};
    };

    CommandLineOption modes = modesOption(options.modeCount);
    modes.help = "show the K lowest modes, 1 .. " + std::to_string(kMaxModeCount) + " (default " +
                 std::to_string(kReportedModeCount) + ",\nor the highest mode a limit names)";

    // --fk-min and --fk-max: f_K at least or at most HZ.
    const auto modeLimitOption = [&problem, &gathered](std::string_view name, bool atLeast, std::string help) {
        return CommandLineOption{name, 0, "K=HZ", std::move(help),
                                 [&problem, &gathered, name, atLeast](std::string_view text) -> std::string {
                                     FrequencyLimit limit{1, atLeast, 0.0};
                                     if (!modeLimit(text, limit)) {
                                         return "--" + std::string(name) +
                                                " needs K=HZ, a mode from 1 to 16 and a positive finite number "
                                                "of hertz, not " +
                                                quotedArgument(text);
                                     }
                                     return addLimit(problem, gathered, limit);
                                 }};
    };

    std::vector<CommandLineOption> taken = {
        {"min-mass", 0, {}, "find the lightest profile that meets the limits\n(the default)",
         [&objective](std::string_view) { return objective(DesignObjective::minimumMass); }},
        {"max-f1", 0, {}, "find the profile with the highest f1 for --mass",
         [&objective](std::string_view) { return objective(DesignObjective::maximumFirstFrequency); }},
        {"deflection-max", 0, "MM", "the tip deflection under --tip-load at most MM mm",
         [&problem](std::string_view text) -> std::string {
             if (positiveNumber(text, problem.deflectionMax)) return {};
             return "--deflection-max needs a positive finite number of millimetres, not " + quotedArgument(text);
         }},
        {"stress-max", 0, "MPA",
         "the bending stress under --tip-load at most MPA\nMPa in every segment (6 M / (b H^2) at its\nclamped end)",
         [&problem](std::string_view text) -> std::string {
             if (positiveNumber(text, problem.stressMax)) return {};
             return "--stress-max needs a positive finite number of MPa, not " + quotedArgument(text);
         }},
        {"mass", 0, "KG", "the most mass in kilograms for --max-f1",
         [&problem, &gathered](std::string_view text) -> std::string {
             gathered.massGiven = true;
             if (positiveNumber(text, problem.massLimit)) return {};
             return "--mass needs a positive finite number of kilograms, not " + quotedArgument(text);
         }},
        {"f1-min", 0, "HZ", "f1 at least HZ hertz",
         [&problem, &gathered](std::string_view text) -> std::string {
             FrequencyLimit limit{1, true, 0.0};
             if (!positiveNumber(text, limit.hertz)) {
                 return "--f1-min needs a positive finite number of hertz, not " + quotedArgument(text);
             }
             return addLimit(problem, gathered, limit);
         }},
        modeLimitOption("fk-min", true, "mode K (1 .. 16) at least HZ hertz, as f2=40;\nrepeatable, as are --fk-max and --band"),
        modeLimitOption("fk-max", false, "mode K (1 .. 16) at most HZ hertz"),
        {"fk", 0, "K=HZ", "mode K (1 .. 16) at HZ hertz exactly, as f1=12.274\n(as --fk-min and --fk-max at one value)",
         [&problem, &gathered](std::string_view text) -> std::string {
             FrequencyLimit limit{1, true, 0.0, true};
             if (!modeLimit(text, limit)) {
                 return "--fk needs K=HZ, a mode from 1 to 16 and a positive finite number of hertz, not " +
                        quotedArgument(text);
             }
             return addLimit(problem, gathered, limit);
         }},
        {"band", 0, "LO:HI", "no mode from LO to HI hertz",
         [&problem](std::string_view text) -> std::string {
             FrequencyBand band;
             if (!numberPair(text, band.low, band.high)) {
                 return "--band needs LO:HI, positive finite hertz with LO <= HI, not " + quotedArgument(text);
             }
             if (problem.bandCount == kMaxFrequencyBands) return "at most " + std::to_string(kMaxFrequencyBands) + " bands";
             problem.bands[static_cast<std::size_t>(problem.bandCount++)] = band;
             return {};
         }},
        {"bounds", 0, "MIN:MAX", "every thickness from MIN to MAX mm; Hj=MIN:MAX\nfor segment j alone (over the bounds of all)",
         [&gathered](std::string_view text) -> std::string {
             const std::size_t equals = text.find('=');
             const int segment = equals == std::string_view::npos ? kNoSegment : segmentOf(text.substr(0, equals));
             const std::string_view pair = equals == std::string_view::npos ? text : text.substr(equals + 1);
             std::pair<double, double> bounds;
             if ((equals != std::string_view::npos && segment == kNoSegment) ||
                 !numberPair(pair, bounds.first, bounds.second)) {
                 return "--bounds needs MIN:MAX or Hj=MIN:MAX, positive finite millimetres with MIN <= MAX, not " +
                        quotedArgument(text);
             }
             if (segment == kNoSegment) {
                 gathered.allBounds = bounds;
             } else {
                 gathered.segmentBounds[static_cast<std::size_t>(segment)] = bounds;
             }
             return {};
         }},
        {"monotone", 0, {}, "no segment thicker than the one before it",
         [&problem](std::string_view) -> std::string {
             problem.monotone = true;
             return {};
         }},
        {"step-ratio", 0, "R", "each segment within R times its neighbours\n(R >= 1), the step a shop can machine",
         [&problem](std::string_view text) -> std::string {
             if (positiveNumber(text, problem.stepRatio) && problem.stepRatio >= 1.0) return {};
             return "--step-ratio needs a finite number of at least 1, not " + quotedArgument(text);
         }},
        {"thicknesses", 0, "LIST", "every free segment one of the shop's thicknesses,\nas 2,2.5,3,4,5,6,8,10,12 (mm)",
         [&problem](std::string_view text) -> std::string {
             problem.shopThicknessCount = 0;
             std::size_t begin = 0;
             for (;;) {
                 const std::size_t comma = text.find(',', begin);
                 const std::string_view item = text.substr(begin, comma == std::string_view::npos ? comma : comma - begin);
                 double thickness = 0.0;
                 if (problem.shopThicknessCount == kMaxShopThicknesses || !positiveNumber(item, thickness)) {
                     return "--thicknesses needs at most " + std::to_string(kMaxShopThicknesses) +
                            " positive finite millimetres separated by commas, not " + quotedArgument(text);
                 }
                 problem.shopThickness[static_cast<std::size_t>(problem.shopThicknessCount++)] = thickness;
                 if (comma == std::string_view::npos) return {};
                 begin = comma + 1;
             }
         }},
        {"thickness-step", 0, "MM", "every free segment a whole multiple of MM mm",
         [&problem](std::string_view text) -> std::string {
             if (positiveNumber(text, problem.thicknessStep)) return {};
             return "--thickness-step needs a positive finite number of millimetres, not " + quotedArgument(text);
         }},
        {"fix", 0, "Hj[=MM]", "keep segment j at MM mm (without =MM: at the start's)",
         [&problem, &options](std::string_view text) -> std::string {
             const std::size_t equals = text.find('=');
             const int segment = segmentOf(text.substr(0, equals));
             double thickness = 0.0;
             if (segment == kNoSegment ||
                 (equals != std::string_view::npos && !positiveNumber(text.substr(equals + 1), thickness))) {
                 return "--fix needs Hj=MM or Hj, a segment from H1 to H8 and positive finite millimetres, not " +
                        quotedArgument(text);
             }
             const auto s = static_cast<std::size_t>(segment);
             problem.fixed[s] = equals != std::string_view::npos;
             problem.fixedThickness[s] = thickness;
             options.fixAtStart[s] = equals == std::string_view::npos;
             return {};
         }},
        {"starts", 0, "N",
         "local searches from N starts for each smooth\nproblem (default " + std::to_string(kDefaultLimitStarts) +
             ", " + std::to_string(kDefaultModeStarts) + " with a limit on a higher mode\nor one below the lightest profile's, with a band " +
             std::to_string(kDefaultBandStarts) + "\nfor each gap between modes)",
         [&problem](std::string_view text) -> std::string {
             if (wholeNumber(text, 1, kMaxDesignStarts, problem.starts)) return {};
             return "--starts needs a whole number from 1 to " + std::to_string(kMaxDesignStarts) + ", not " +
                    quotedArgument(text);
         }},
        {"max-evaluations", 0, "N",
         "stop each local search after N evaluations of\nthe beam (default " +
             std::to_string(kDefaultMaxEvaluations) + "): it has not converged",
         [&problem](std::string_view text) -> std::string {
             if (wholeNumber(text, 1, kMaxDesignEvaluations, problem.maxEvaluations)) return {};
             return "--max-evaluations needs a whole number from 1 to " + std::to_string(kMaxDesignEvaluations) +
                    ", not " + quotedArgument(text);
         }},
        {"max-analyses", 0, "N",
         "stop the whole design after N analyses of the\nbeam, all of its searches together (default: no\nbound): not-converged, with the best profile so far",
         [&problem](std::string_view text) -> std::string {
             int analyses = 0;
             if (wholeNumber(text, 1, static_cast<int>(kMaxDesignAnalyses), analyses)) {
                 problem.maxAnalyses = static_cast<std::uint64_t>(analyses);
                 return {};
             }
             return "--max-analyses needs a whole number from 1 to " + std::to_string(kMaxDesignAnalyses) + ", not " +
                    quotedArgument(text);
         }},
        {"time-limit", 0, "SECONDS",
         "stop the whole design after SECONDS (default: no\nbound): not-converged, with the best profile so far;\nin a table, each line's design",
         [&problem](std::string_view text) -> std::string {
             if (positiveNumber(text, problem.timeLimit)) return {};
             return "--time-limit needs a positive finite number of seconds, not " + quotedArgument(text);
         }},
    };
    taken.push_back(theoryOption(problem.analysis.theory));
    for (CommandLineOption& option : inputs.options()) taken.push_back(std::move(option));
    taken.insert(taken.end(), {
        modes,
        {"table", 't', "FILE", "one beam a line of FILE (- for standard input),\nthe designs as CSV rows",
         [&options](std::string_view file) -> std::string {
             if (file.empty()) return "the table file name is empty";
             options.table = true;
             options.input = std::string(file);
             return {};
         }},
        outputOption(options.output),
        {"result-file", 0, "FILE", "write the design's result file, as beamvib writes\nVERA01.CSV, for beamvib-plot",
         [&options](std::string_view file) -> std::string {
             if (file.empty()) return "the result file name is empty";
             options.resultFile = std::string(file);
             return {};
         }},
        {"front", 0, "N",
         "the mass-frequency front as CSV rows: the lightest\nprofile for N values of f1 from --f1-min (or the\n"
         "lightest profile's) to the highest within the bounds",
         [&options](std::string_view text) -> std::string {
             if (wholeNumber(text, kMinFrontPoints, kMaxFrontPoints, options.frontCount)) return {};
             return "--front needs a whole number from " + std::to_string(kMinFrontPoints) + " to " +
                    std::to_string(kMaxFrontPoints) + ", not " + quotedArgument(text);
         }},
        {"picture", 0, "FILE", "draw the front (mass against f1, the start and the\ndesign marked) as SVG into FILE",
         [&options](std::string_view file) -> std::string {
             if (file.empty()) return "the picture's file name is empty";
             options.picture = std::string(file);
             return {};
         }},
        {"optimality", 0, {}, "show the first-order optimality check: the KKT\nresidual and each limit's margin and multiplier\n(kkt_residual, NAME_margin_UNIT, NAME_multiplier_UNIT)",
         [&options](std::string_view) -> std::string {
             options.optimality = true;
             return {};
         }},
        {"summary", 0, {}, "show the summary, also when standard output is\nno terminal (with --csv on standard output too:\nthe summary on standard error)",
         [&options](std::string_view) -> std::string {
             options.format.summary = true;
             return {};
         }},
        {"csv", 0, {}, "write the CSV, also on a terminal",
         [&options](std::string_view) -> std::string {
             options.format.csv = true;
             return {};
         }},
        jobsOption(options.jobs),
        shardOption(options.shardIndex, options.shardCount),
    });
    const std::string after = epilogue();
    const std::string synopsis = std::string(kSynopsis) + lineLimitsText();
    const CommandLineForm form{kProgram, synopsis, after, kElementCount + 2, taken,
                               "the beam is L B or L B H1 .. H8, not also"};

    const CommandLineReading reading = readCommandLine(argc, argv, form);
    if (reading.answered) {
        line.answered = true;
        line.exitStatus = reading.exitStatus;
        return line;
    }
    const auto usage = [&line](const std::string& problemText) {
        line.answered = true;
        line.exitStatus = reportUsageError(kProgram, problemText);
        return line;
    };

    problem.objective = gathered.objective.value_or(DesignObjective::minimumMass);
    problem.analysis = inputs.applied(problem.analysis);
    options.given = inputs.given();
    problem.analysis = askedSettings(problem.analysis, options.given);
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        const auto& bounds = gathered.segmentBounds[s] ? gathered.segmentBounds[s] : gathered.allBounds;
        if (bounds) {
            problem.lower[s] = bounds->first;
            problem.upper[s] = bounds->second;
        }
    }

    // The beam: L B, or L B H1 .. H8, in one-problem mode only.
    if (options.table && reading.operandCount > 0) {
        return usage("a table's beams are its lines, not also " + quotedArgument(reading.operands[0]));
    }
    if (!options.table) {
        if (reading.operandCount != 2 && reading.operandCount != kElementCount + 2) {
            return usage("give the beam as L B or L B H1 .. H8 in millimetres (or --table FILE), not " +
                         std::to_string(reading.operandCount) + " values");
        }
        std::array<double, kElementCount + 2> values{};
        for (int i = 0; i < reading.operandCount; ++i) {
            if (!positiveNumber(reading.operands[i], values[static_cast<std::size_t>(i)])) {
                const std::string name = i == 0 ? "L" : i == 1 ? "B" : "H" + std::to_string(i - 1);
                return usage(name + " needs a positive finite number of millimetres, not " +
                             quotedArgument(reading.operands[i]));
            }
        }
        problem.beam.length = values[0];
        problem.beam.width = values[1];
        problem.hasStart = reading.operandCount == kElementCount + 2;
        for (int j = 0; j < kElementCount && problem.hasStart; ++j) {
            const auto s = static_cast<std::size_t>(j);
            problem.beam.thickness[s] = values[s + 2];
            if (options.fixAtStart[s]) {
                problem.fixed[s] = true;
                problem.fixedThickness[s] = problem.beam.thickness[s];
            }
        }
    }
    if (const std::string fault = wholeLineFault(options, gathered); !fault.empty()) return usage(fault);
    problem.analysis.modeCount = shownModeCount(options);
    // A beam of the problem whose mass or matrices leave the range of a
    // double (a width of 1e308 mm) cannot be designed: the value is named.
    if (!options.table && checkDesignProblem(problem).fault == ProblemFault::none) {
        const auto work = std::make_unique<SearchWork>();
        const ProblemCheck check = checkDesignBeams(problem, *work);
        if (check.fault != ProblemFault::none) return usage(outOfRangeText(problem, check));
    }
    return line;
}

} // namespace beam
