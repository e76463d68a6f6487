// Any bytes as beamvib-batch's command line: the arguments separated by NUL
// bytes, the default thread count from the first byte. Checks that the line
// is either answered (help or version on standard output, status 0; a usage
// error in two lines on standard error, status 2) or taken, with every
// option within its range and nothing said; that no message brings a
// control byte or a byte outside well-formed UTF-8 to the terminal; and that
// the same line read again gives the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_options.hpp"
#include "io/command_line.hpp"
#include "tests/fuzz/fuzz_answered_line.hpp"
#include "tests/fuzz/fuzz_captured.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using beam::fuzzing::Captured;
using beam::fuzzing::checkAnsweredLine;
using beam::fuzzing::check;

constexpr std::size_t kMostArguments = 24;

// What a reading said and gave.
struct Reading {
    beam::BatchCommandLine line;
    std::string out;
    std::string err;
};

Reading read(std::vector<char*>& argv, int defaultJobs)
{
    Reading reading;
    std::string out, err;
    {
        const Captured captured;
        reading.line = beam::readBatchCommandLine(static_cast<int>(argv.size()) - 1, argv.data(), defaultJobs);
        out = captured.out();
        err = captured.err();
    }
    reading.out = out;
    reading.err = err;
    return reading;
}

void checkReading(const Reading& r)
{
    const beam::BatchCommandLine& line = r.line;
    if (!line.answered) {
        const beam::BatchOptions& o = line.options;
        check(r.out.empty() && r.err.empty(), "a line that is taken says nothing", r.err);
        check(o.jobs >= 1 && o.jobs <= beam::kMaxJobs, "-j within its range");
        check(o.table.analysis.modeCount >= 1 && o.table.analysis.modeCount <= beam::kMaxModeCount,
              "--modes within its range");
        check(o.table.analysis.material.modulusGpa > 0.0 && o.table.analysis.material.densityKgM3 > 0.0,
              "a material of positive constants");
        check(o.shardIndex >= 1 && o.shardIndex <= o.shardCount, "--shard K/N with 1 <= K <= N");
        check(!o.input.empty(), "an input is named");
        return;
    }
    checkAnsweredLine("beamvib-batch", line.exitStatus, r.out, r.err);
}

bool sameReading(const Reading& a, const Reading& b)
{
    const beam::BatchOptions& x = a.line.options;
    const beam::BatchOptions& y = b.line.options;
    return a.line.answered == b.line.answered && a.line.exitStatus == b.line.exitStatus && a.out == b.out &&
           a.err == b.err && x.input == y.input && x.output == y.output && x.jobs == y.jobs &&
           x.table.analysis.modeCount == y.table.analysis.modeCount &&
           x.table.analysis.sensitivities == y.table.analysis.sensitivities &&
           x.table.analysis.material.modulusGpa == y.table.analysis.material.modulusGpa &&
           x.table.analysis.material.densityKgM3 == y.table.analysis.material.densityKgM3 &&
           x.table.shapes == y.table.shapes && x.table.mass == y.table.mass && x.table.given == y.table.given &&
           x.shardIndex == y.shardIndex && x.shardCount == y.shardCount;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int defaultJobs = static_cast<int>(data[0]) * 5 - 20; // below 1 and past 1024 too
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<std::string> arguments{"beamvib-batch"};
    for (std::size_t start = 0; start <= bytes.size() && arguments.size() <= kMostArguments;) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        arguments.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    // Each reading gets its own copy: the reader moves the operands within argv.
    const auto readCopy = [&arguments, defaultJobs] {
        std::vector<std::string> copy = arguments;
        std::vector<char*> argv;
        for (std::string& argument : copy) argv.push_back(argument.data());
        argv.push_back(nullptr);
        return read(argv, defaultJobs);
    };
    const Reading first = readCopy();
    checkReading(first);
    // Nothing of a reading stays behind for the next (getopt keeps its state
    // in globals).
    const Reading again = readCopy();
    check(sameReading(first, again), "a second reading of the same line reads the same", first.err + " / " + again.err);
    return 0;
}
