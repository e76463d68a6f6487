#pragma once

#include <iosfwd>

namespace beam {

inline constexpr const char* kResultFileName = "VERA01.CSV";

struct RunOptions {
    const char* resultPath = kResultFileName;
};

// One analysis from the dialogue to the closed result file. Console input,
// output and diagnostics go through the three streams. Returns the exit
// status: the highest diagnostic level code met, 0 when none.
int runBeamvib(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options = {});

} // namespace beam
