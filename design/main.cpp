// beamvib-design: the lightest stepped cantilever whose frequencies meet the
// limits, for one beam or for each line of a table.
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "design/design_options.hpp"
#include "design/design_rows.hpp"
#include "design/design_summary.hpp"
#include "io/command_line.hpp"
#include "io/exception_guard.hpp"
#include "io/replaced_file.hpp"
#include "io/usable_cores.hpp"
#include "io/whole_write.hpp"
#include "optimise/design_front.hpp"
#include "optimise/design_search.hpp"
#include "picture/front_picture.hpp"
#include "optimise/design_words.hpp"
#include "report/result_records.hpp"

namespace {

constexpr std::string_view kProgram = "beamvib-design";
constexpr int kNoDesign = 8;
constexpr int kNotWritten = 16;

// "beamvib-design: cannot write 'out.csv': No space left on device"
int notWritten(const std::string& name, int error)
{
    beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": cannot write " + name + ": " + std::strerror(error) + "\n");
    return kNotWritten;
}

// Bytes into a file replaced whole, or onto standard output; 0 or the
// exit status of a refusal, said.
int writeOut(const std::string& path, std::string_view bytes)
{
    if (path.empty()) {
        const int error = beam::writeWhole(STDOUT_FILENO, bytes);
        return error == 0 ? 0 : notWritten("standard output", error);
    }
    beam::ResultFile file;
    if (!file.open(path.c_str()) || !file.write(bytes) || !file.close()) {
        return notWritten(beam::quotedArgument(path), file.failedError());
    }
    return 0;
}

// The design's result file, the records beamvib writes for its beam.
int writeResultFile(const std::string& path, const beam::DesignAnswer& answer)
{
    std::array<beam::report::RecordText, beam::report::kResultRecordCount> records;
    beam::report::editResultRecords(answer.beam, answer.analysis, records);
    beam::ResultFile file;
    if (!file.open(path.c_str()) || !beam::report::writeRecords(file, records) || !file.close()) {
        return notWritten(beam::quotedArgument(path), file.failedError());
    }
    return 0;
}

int designOne(const beam::DesignOptions& options)
{
    const beam::DesignOutputs outputs = beam::designOutputs(options, ::isatty(STDOUT_FILENO) == 1);
    // Two outputs in one file: the second would replace the first.
    if (const std::string fault = beam::sharedOutputFault(options, outputs); !fault.empty()) {
        return beam::reportUsageError(kProgram, fault);
    }
    const beam::DesignProblem& problem = options.problem;
    beam::SearchWork work;
    beam::DesignAnswer answer;
    beam::designBeam(problem, work, answer);
    const bool design = answer.status == beam::DesignStatus::optimal;
    int status = design ? 0 : kNoDesign;
    const int modes = beam::shownModeCount(options);

    if (outputs.csv) {
        const beam::DesignColumns columns(
            beam::DesignColumnSettings{false, options.given, modes, options.optimality, &problem,
                                       problem.shopThicknesses()});
        std::vector<char> bytes(2 * beam::maxDesignRowBytes(columns));
        beam::RowText text(bytes.data(), bytes.size());
        beam::appendDesignHeader(columns, text);
        beam::appendDesignRow(0, problem, answer, columns, text);
        if (const int refused = writeOut(options.output, text.view()); refused != 0) return refused;
    }
    // Where the bending model does not hold for the design: a line of the
    // summary, or on standard error beside the CSV.
    const std::string bendingModel = beam::bendingModelCheck(problem, answer);
    if (outputs.summary) {
        const beam::SummarySettings shown{modes, options.optimality, design ? options.resultFile : std::string(),
                                          bendingModel};
        const int shownOn = outputs.summaryOnStandardError ? STDERR_FILENO : STDOUT_FILENO;
        const int error = beam::writeWhole(shownOn, beam::designSummary(problem, answer, shown));
        if (error != 0) return notWritten(outputs.summaryOnStandardError ? "standard error" : "standard output", error);
    } else {
        // The row says it too; a run that gives no design says so where a
        // person looks.
        if (!design) {
            beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": " + beam::designStatusWord(answer.status) +
                                                ": " + beam::answerText(problem, answer) + "\n");
        }
        if (!bendingModel.empty()) {
            beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": the design: " + bendingModel + "\n");
        }
    }
    if (!options.resultFile.empty()) {
        if (design) {
            if (const int refused = writeResultFile(options.resultFile, answer); refused != 0) return refused;
        } else {
            beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": " + beam::quotedArgument(options.resultFile) +
                                                " is not written: there is no design\n");
        }
    }
    return status;
}

// The mass-frequency front: its CSV (the start, the design, then each
// point), its picture, and the design's summary where a person looks.
int designFront(const beam::DesignOptions& options)
{
    // A front is its rows: the CSV always, into -o's file or onto standard
    // output; the summary beside it as for one design.
    beam::DesignOutputs outputs = beam::designOutputs(options, ::isatty(STDOUT_FILENO) == 1);
    outputs.csv = true;
    outputs.summaryOnStandardError = outputs.summary && options.output.empty();
    if (const std::string fault = beam::sharedOutputFault(options, outputs); !fault.empty()) {
        return beam::reportUsageError(kProgram, fault);
    }
    const beam::DesignProblem& problem = options.problem;
    const int modes = beam::shownModeCount(options);
    const auto work = std::make_unique<beam::SearchWork>();
    const auto design = std::make_unique<beam::DesignAnswer>();
    const auto range = std::make_unique<beam::FrontRange>();
    beam::designBeam(problem, *work, *design);
    beam::frontRange(problem, *work, *range);

    const beam::DesignColumns columns(
        beam::DesignColumnSettings{false, options.given, modes, options.optimality, &problem,
                                   problem.shopThicknesses(), true});
    std::vector<char> bytes(beam::maxDesignRowBytes(columns));
    std::string csv;
    const auto row = [&bytes, &csv](const auto& write) {
        beam::RowText text(bytes.data(), bytes.size());
        write(text);
        csv += text.view();
    };
    row([&](beam::RowText& text) { beam::appendDesignHeader(columns, text); });

    std::vector<beam::picture::FrontPoint> points;
    beam::picture::FrontPicture picture;
    if (problem.hasStart) {
        beam::AnalysisWorkspace workspace;
        beam::BeamAnalysis start;
        beam::AnalysisSettings settings = problem.analysis;
        settings.modeCount = modes;
        beam::analyseBeam(problem.beam, settings, workspace, start);
        row([&](beam::RowText& text) { beam::appendStartRow(problem, start, columns, text); });
        picture.hasStart = start.status == beam::AnalysisStatus::ok;
        picture.start = {start.modes[0].frequency, start.mass};
    }
    const double none = std::numeric_limits<double>::quiet_NaN();
    row([&](beam::RowText& text) { beam::appendDesignRow(0, problem, *design, columns, text, {"design", none}); });
    picture.hasDesign = design->status == beam::DesignStatus::optimal;
    picture.design = {design->analysis.modes[0].frequency, design->mass};

    std::vector<beam::DesignAnswer> answers(2);
    int missed = 0;
    for (int k = 0; k < options.frontCount; ++k) {
        beam::DesignAnswer& answer = answers[static_cast<std::size_t>(k % 2)];
        const beam::DesignAnswer* previous = k > 0 ? &answers[static_cast<std::size_t>((k + 1) % 2)] : nullptr;
        beam::designFrontPoint(problem, *range, k, options.frontCount, previous, *work, answer);
        const std::string point = std::to_string(k + 1);
        const beam::FrontCells cells{point, beam::frontTarget(*range, k, options.frontCount)};
        row([&](beam::RowText& text) { beam::appendDesignRow(0, problem, answer, columns, text, cells); });
        if (answer.status == beam::DesignStatus::optimal) {
            points.push_back({answer.analysis.modes[0].frequency, answer.mass});
        } else {
            ++missed;
        }
    }
    if (const int refused = writeOut(options.output, csv); refused != 0) return refused;

    if (!options.picture.empty()) {
        const std::string sought = beam::problemText(problem);
        const std::string beamWords = beam::beamText(problem);
        picture.front = points;
        picture.problem = sought;
        picture.beam = beamWords;
        if (const int refused = writeOut(options.picture, beam::picture::drawFrontPicture(picture)); refused != 0) {
            return refused;
        }
    }
    if (outputs.summary) {
        const beam::SummarySettings shown{modes, options.optimality, std::string(), std::string()};
        const int shownOn = outputs.summaryOnStandardError ? STDERR_FILENO : STDOUT_FILENO;
        const int error = beam::writeWhole(shownOn, beam::designSummary(problem, *design, shown));
        if (error != 0) return notWritten(outputs.summaryOnStandardError ? "standard error" : "standard output", error);
    }
    const bool optimal = design->status == beam::DesignStatus::optimal;
    if (!optimal && !outputs.summary) {
        beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": " + beam::designStatusWord(design->status) + ": " +
                                            beam::answerText(problem, *design) + "\n");
    }
    if (missed > 0) {
        beam::writeWhole(STDERR_FILENO, std::string(kProgram) + ": " + std::to_string(missed) + " of " +
                                            std::to_string(options.frontCount) +
                                            " points of the front are no design; their rows say why\n");
    }
    return optimal && missed == 0 ? 0 : kNoDesign;
}

} // namespace

int main(int argc, char** argv)
{
    // Memory the system will not give ends the run with a line that says
    // so; a new output file is then removed and an older one stays.
    return beam::runCatchingExceptions(kProgram, "\n", [argc, argv] {
        // A reader that goes away, or a write past the file size limit, is a
        // refused write like any other; a run ended by a signal leaves the
        // older files and no temporary file.
        beam::installSignalHandlers();

        const beam::DesignCommandLine line = beam::readDesignCommandLine(argc, argv, beam::usableCores());
        if (line.answered) return line.exitStatus;
        const beam::DesignOptions& options = line.options;
        if (options.frontCount > 0) return designFront(options);
        if (!options.table) return designOne(options);

        beam::DesignRows rows(options);
        const beam::TableRunSettings settings{kProgram, options.jobs, options.shardIndex, options.shardCount,
                                              "designs"};
        return beam::runTableFiles(options.input, options.output, settings, rows);
    });
}
