// beamvib-batch: many beams, one per line, analysed as beamvib analyses one.
#include <thread>

#include "batch/batch_options.hpp"
#include "batch/batch_run.hpp"
#include "io/replaced_file.hpp"

int main(int argc, char** argv)
{
    // A reader that goes away, or a write past the file size limit, is a
    // refused write like any other; a run ended by a signal leaves the older
    // output and no temporary file.
    beam::installSignalHandlers();

    const unsigned cores = std::thread::hardware_concurrency();
    const beam::BatchCommandLine line =
        beam::readBatchCommandLine(argc, argv, cores == 0 ? 1 : static_cast<int>(cores));
    if (line.answered) return line.exitStatus;
    return beam::runBatchFiles(line.options);
}
