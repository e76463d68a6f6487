#pragma once

#include <iosfwd>

namespace beam {

inline constexpr const char* kResultFileName = "VERA01.CSV";

// How the Japanese title and prompts reach the console: the stored code page
// 932 bytes, or UTF-8 for a terminal that shows UTF-8.
enum class ConsoleEncoding { cp932, utf8 };

struct RunOptions {
    const char* resultPath = kResultFileName;
    ConsoleEncoding encoding = ConsoleEncoding::cp932;
};

// One analysis from the dialogue to the closed result file. Console input,
// output and diagnostics go through the three streams. Returns the exit
// status: the highest diagnostic level code met, 0 when none.
int runBeamvib(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options = {});

} // namespace beam
