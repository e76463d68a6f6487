#include "app/run_sequence.hpp"

#include <array>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "app/console_texts.hpp"
#include "app/diagnostics.hpp"
#include "app/free_reader.hpp"
#include "app/free_record.hpp"
#include "report/record_editing.hpp"
#include "report/result_records.hpp"
#include "inputs/beam_inputs.hpp"
#include "report/status_words.hpp"
#include "solve/beam_analysis.hpp"

namespace beam {

namespace {

// The beam as typed, in millimetres: kept unchanged for the echo.
struct BeamInput {
    std::array<double, 2> lengthAndWidth{};   // L, b
    std::array<double, kElementCount> thickness{}; // H1 .. H8, element 1 at the clamp
};

// Every value of one run, fixed in size by the mesh.
struct RunValues {
    BeamInput typed;
    AnalysisWorkspace workspace;
    BeamAnalysis analysis;
};

const char* operationWord(ResultFile::Operation op)
{
    switch (op) {
    case ResultFile::Operation::open: return "opened";
    case ResultFile::Operation::write: return "written";
    case ResultFile::Operation::close: return "closed";
    }
    return "used";
}

// Ends the run after the system refused an operation on the result file.
int refusedFileOperation(const ResultFile& file, const char* path, DiagnosticLog& log)
{
    log.report(kResultFileRefused,
               {path, operationWord(file.failedOperation()), std::strerror(file.failedError())});
    log.writeSummary();
    return log.exitStatus();
}

void reportAnalysisStatus(const BeamAnalysis& analysis, DiagnosticLog& log)
{
    switch (analysis.status) {
    case AnalysisStatus::ok: break;
    case AnalysisStatus::singularMass:
        log.report(kMassMatrixSingular, {DecimalText(analysis.luStatus).view()});
        break;
    case AnalysisStatus::noConvergence:
        log.report(kEigenNoConvergence, {DecimalText(analysis.conditionCode).view()});
        break;
    case AnalysisStatus::brokenBeam:
        log.report(kBrokenBeam, {report::ModeListText(analysis.brokenModes).view(),
                                 report::BrokenCauseText(analysis.brokenCause == BrokenCause::dimension,
                                                         analysis.rangeInput == kNoInput
                                                             ? std::string_view()
                                                             : beamInput(analysis.rangeInput).words)
                                     .view()});
        break;
    }
}

int endOfRun(DiagnosticLog& log)
{
    log.writeSummary();
    return log.exitStatus();
}

} // namespace

int runBeamvib(ByteSource& in, report::ByteSink& out, report::ByteSink& err, const RunOptions& options)
{
    // Start-up: every floating-point exception masked, rounding to nearest,
    // so NaN and infinity pass through the run without stopping it.
    std::fenv_t environment;
    std::feholdexcept(&environment);
    std::fesetround(FE_TONEAREST);

    RunValues run;
    ConsoleOutput console(out);
    TiedSink diagnostics(err, console);
    DiagnosticLog log(diagnostics);
    ConsoleInput input(in, &console);

    // Dialogue.
    const bool utf8 = options.encoding == ConsoleEncoding::utf8;
    writeFreeRecord(console, {utf8 ? kTitleUtf8 : kTitle});
    writeFreeRecord(console, {utf8 ? kFirstPromptUtf8 : kFirstPrompt});
    if (readFreeValues(input, run.typed.lengthAndWidth, log) == ReadOutcome::endOfRun) return endOfRun(log);
    writeFreeRecord(console, {utf8 ? kSecondPromptUtf8 : kSecondPrompt});
    if (readFreeValues(input, run.typed.thickness, log) == ReadOutcome::endOfRun) return endOfRun(log);

    // The records of the file go out in groups, one write each: the echo,
    // then each mode's three records, after that mode's console line. A
    // refusal is thus said at the same place among the console's lines as
    // if every record had its own write.
    ResultFile file;
    const auto refused = [&] { return refusedFileOperation(file, options.resultPath, log); };
    if (!file.open(options.resultPath)) return refused();

    // Echo of the dimensions as typed, in millimetres.
    const BeamMillimetres beam{run.typed.lengthAndWidth[0], run.typed.lengthAndWidth[1], run.typed.thickness};
    {
        std::array<report::RecordText, report::kEchoRecordCount> echo;
        report::editEchoRecords(beam, echo);
        if (!report::writeRecords(file, echo)) return refused();
    }

    writeFreeRecord(console, {kElementCountLabel, std::int32_t{kElementCount}});

    // The analysis, from the millimetres to the three lowest modes; a failure
    // is said in one line, and the records keep their form with the values
    // as computed.
    analyseBeam(beam, AnalysisSettings{}, run.workspace, run.analysis);
    reportAnalysisStatus(run.analysis, log);

    const std::span<const ModeResult> modes(run.analysis.modes.data(), kReportedModeCount);
    for (const ModeResult& mode : modes) {
        report::writeRecord(console, report::editConsoleFrequency(mode));
        std::array<report::RecordText, report::kModeRecordCount> records;
        report::editModeRecords(mode, records);
        if (!report::writeRecords(file, records)) return refused();
    }

    if (!file.close()) return refused();

    // The console lines are written without a check on the way; a console
    // that refused them (a full disk, a closed descriptor) sends nothing
    // more, and the run says so once the result file is safe.
    console.flush();
    if (console.refused()) log.report(kConsoleRefused, {options.resultPath});
    return endOfRun(log);
}

} // namespace beam
