// beamvib-batch: many beams, one per line, analysed as beamvib analyses one.
#include "batch/batch_options.hpp"
#include "batch/batch_run.hpp"
#include "io/exception_guard.hpp"
#include "io/replaced_file.hpp"
#include "io/usable_cores.hpp"

namespace {

constexpr const char* kProgram = "beamvib-batch";

} // namespace

int main(int argc, char** argv)
{
    // Memory the system will not give ends the run with a line that says
    // so; the new output file is then removed and an older one stays.
    return beam::runCatchingExceptions(kProgram, "\n", [argc, argv] {
        // A reader that goes away, or a write past the file size limit, is a
        // refused write like any other; a run ended by a signal leaves the
        // older output and no temporary file.
        beam::installSignalHandlers();

        const beam::BatchCommandLine line = beam::readBatchCommandLine(argc, argv, beam::usableCores());
        if (line.answered) return line.exitStatus;
        return beam::runBatchFiles(line.options);
    });
}
