// Any bytes as beamvib-design's command line and the lines of its table: the
// arguments separated by NUL bytes up to the first byte 0x01, the table's
// text after it, the default thread count from the first byte. Checks that
// the line is either answered (help or version on standard output, status
// 0; a usage error in two lines on standard error, status 2) or taken, with
// every option within its range, a problem the search accepts and nothing
// said; that the same line read again gives the same; and that each line of
// the table becomes one row of the header's columns whose status is a word
// of the design, with no infinity or NaN in a row that says optimal.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "design/design_options.hpp"
#include "design/design_rows.hpp"
#include "io/command_line.hpp"
#include "table/table_options.hpp"
#include "table/table_rows.hpp"
#include "tests/fuzz/fuzz_answered_line.hpp"
#include "tests/fuzz/fuzz_captured.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using beam::fuzzing::Captured;
using beam::fuzzing::checkAnsweredLine;
using beam::fuzzing::check;

constexpr std::size_t kMostArguments = 24;
// Each row is a search of its own: a few rows, each within a bound of the
// whole design, keep an input to milliseconds.
constexpr int kMostRows = 4;
constexpr std::uint64_t kMostAnalyses = 150;

struct Reading {
    beam::DesignCommandLine line;
    std::string out;
    std::string err;
};

Reading read(std::vector<std::string> arguments, int defaultJobs)
{
    // The reader moves the operands within argv: each reading has its own copy.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    Reading reading;
    std::string out, err;
    {
        const Captured captured;
        reading.line = beam::readDesignCommandLine(static_cast<int>(argv.size()) - 1, argv.data(), defaultJobs);
        out = captured.out();
        err = captured.err();
    }
    reading.out = out;
    reading.err = err;
    return reading;
}

// The problem of a sound table line under the options.
beam::DesignProblem soundLineProblem(const beam::DesignOptions& options)
{
    beam::TableLine line;
    line.kind = beam::LineKind::beam;
    line.inputs = beam::BeamInputs{options.problem.beam, options.problem.analysis};
    line.inputs.beam = {1000.0, 50.0, {12, 12, 10.5, 10, 8.25, 8, 6, 5}};
    int badLimit = -1;
    const beam::DesignProblem problem = beam::lineProblem(options, line, badLimit);
    check(badLimit == -1, "a line without limits of its own has no bad limit");
    return problem;
}

void checkReading(const Reading& r)
{
    const beam::DesignCommandLine& line = r.line;
    if (!line.answered) {
        const beam::DesignOptions& o = line.options;
        check(r.out.empty() && r.err.empty(), "a line that is taken says nothing", r.err);
        check(o.jobs >= 1 && o.jobs <= beam::kMaxJobs, "-j within its range");
        check(o.modeCount >= 0 && o.modeCount <= beam::kMaxModeCount, "--modes within its range");
        check(o.shardIndex >= 1 && o.shardIndex <= o.shardCount, "--shard K/N with 1 <= K <= N");
        check(!o.table || !o.input.empty(), "a table is named");
        check(!o.table || o.resultFile.empty(), "no result file of a table");
        check(o.frontCount == 0 || o.resultFile.empty(), "no result file of a front, which writes none");
        const beam::DesignProblem problem = o.table ? soundLineProblem(o) : o.problem;
        const beam::ProblemCheck fault = beam::checkDesignProblem(problem);
        check(fault.fault == beam::ProblemFault::none, "a problem the search accepts",
              std::to_string(static_cast<int>(fault.fault)) + " at " + std::to_string(fault.index));
        return;
    }
    checkAnsweredLine("beamvib-design", line.exitStatus, r.out, r.err);
}

bool sameReading(const Reading& a, const Reading& b)
{
    const beam::DesignOptions& x = a.line.options;
    const beam::DesignOptions& y = b.line.options;
    const beam::DesignProblem& p = x.problem;
    const beam::DesignProblem& q = y.problem;
    return a.line.answered == b.line.answered && a.line.exitStatus == b.line.exitStatus && a.out == b.out &&
           a.err == b.err && x.table == y.table && x.input == y.input && x.output == y.output &&
           x.resultFile == y.resultFile && x.jobs == y.jobs && x.modeCount == y.modeCount &&
           x.shardIndex == y.shardIndex && x.shardCount == y.shardCount && x.fixAtStart == y.fixAtStart &&
           x.format.summary == y.format.summary && x.format.csv == y.format.csv && p.beam.length == q.beam.length &&
           p.beam.width == q.beam.width && p.beam.thickness == q.beam.thickness && p.lower == q.lower && p.upper == q.upper && p.limitCount == q.limitCount &&
           p.bandCount == q.bandCount && p.starts == q.starts && p.maxEvaluations == q.maxEvaluations &&
           p.maxAnalyses == q.maxAnalyses && p.timeLimit == q.timeLimit && p.fixed == q.fixed &&
           p.monotone == q.monotone && p.objective == q.objective && p.massLimit == q.massLimit &&
           p.analysis.material.modulusGpa == q.analysis.material.modulusGpa &&
           p.analysis.material.densityKgM3 == q.analysis.material.densityKgM3 &&
           p.analysis.modeCount == q.analysis.modeCount && p.analysis.theory == q.analysis.theory;
}

// The cells of a CSV row without its line end; a quoted cell keeps its commas.
std::vector<std::string> cellsOf(std::string_view row)
{
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (const char c : row) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    check(!quoted, "every quote of a row is closed", std::string(row));
    return cells;
}

void checkRow(std::string_view row, const std::vector<std::string>& header, bool failed)
{
    check(!row.empty() && row.back() == '\n' && row.find('\n') == row.size() - 1, "a row is one line",
          std::string(row));
    const std::vector<std::string> cells = cellsOf(row.substr(0, row.size() - 1));
    check(cells.size() == header.size(), "a row has the header's columns", std::string(row));
    const auto status = std::find(header.begin(), header.end(), "status");
    check(status != header.end(), "the header has a status column");
    const std::string& word = cells[static_cast<std::size_t>(status - header.begin())];
    const bool optimal = word == "optimal";
    check(optimal || word == "infeasible" || word == "not-converged" || word.starts_with("bad-input:"),
          "a status word of the design", word);
    check(failed == !optimal, "a row that is no design counts as failed", word);
    if (!optimal) return;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (header[c] == "reason" || header[c] == "active") continue;
        check(cells[c].find("inf") == std::string::npos && cells[c].find("nan") == std::string::npos,
              "no infinity and no NaN in an optimal row", header[c] + " = " + cells[c]);
    }
}

void designTable(beam::DesignOptions options, std::string_view text)
{
    // Bounded and deterministic: the fuzzer's time goes into many inputs.
    beam::DesignProblem& problem = options.problem;
    problem.maxAnalyses = problem.maxAnalyses == 0 ? kMostAnalyses : std::min(problem.maxAnalyses, kMostAnalyses);
    problem.timeLimit = 0.0;
    beam::DesignRows rows(options);
    beam::TableRows table(rows.inputRows());
    table.feed(text);
    table.finish();
    std::unique_ptr<beam::RowThreadWork> work;
    std::vector<std::string> header;
    std::vector<char> bytes;
    for (int written = 0; written < kMostRows;) {
        beam::TableItem item;
        const beam::TableRows::Step step = table.next(item);
        if (step == beam::TableRows::Step::end || step == beam::TableRows::Step::badHeader) return;
        check(step != beam::TableRows::Step::needInput, "the whole table was given");
        if (step == beam::TableRows::Step::header) {
            rows.begin(table.columns());
            work = rows.newWork();
            bytes.assign(rows.maxRowBytes(), '\0');
            beam::RowText out(bytes.data(), bytes.size());
            rows.appendHeader(out);
            check(out.view().ends_with('\n'), "the header is one line");
            header = cellsOf(out.view().substr(0, out.size() - 1));
            continue;
        }
        check(work != nullptr, "the header comes before any row");
        beam::RowText out(bytes.data(), bytes.size());
        std::vector<char> noteBytes(rows.maxNoteBytes() + 1);
        beam::RowText note(noteBytes.data(), noteBytes.size());
        const bool failed = rows.appendRow(item.lineNumber, item.text, item.kind == beam::TableItemKind::tooLong,
                                           *work, out, note);
        check(out.room() > 0, "a row fits the room its maker gives it");
        check(note.size() == 0 || (note.view().ends_with('\n') && note.view().substr(1).starts_with("line ") &&
                                   note.view()[0] == beam::noteKindByte(beam::NoteKind::bendingModel)),
              "a notice is one line of its kind that names the line");
        checkRow(out.view(), header, failed);
        ++written;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int defaultJobs = static_cast<int>(data[0]) * 5 - 20; // below 1 and past 1024 too
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = std::min(bytes.find('\x01'), bytes.size());
    const std::string_view line = bytes.substr(0, split);
    const std::string_view table = bytes.substr(std::min(split + 1, bytes.size()));

    std::vector<std::string> arguments{"beamvib-design"};
    for (std::size_t start = 0; start <= line.size() && arguments.size() <= kMostArguments;) {
        const std::size_t end = std::min(line.find('\0', start), line.size());
        arguments.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    const Reading first = read(arguments, defaultJobs);
    checkReading(first);
    // Nothing of a reading stays behind for the next (getopt keeps its state
    // in globals).
    const Reading again = read(arguments, defaultJobs);
    check(sameReading(first, again), "a second reading of the same line reads the same", first.err + " / " + again.err);
    if (!first.line.answered && !table.empty()) designTable(first.line.options, table);
    return 0;
}
