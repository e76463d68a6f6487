#pragma once

#include "app/console_channel.hpp"

namespace beam {

inline constexpr const char* kResultFileName = "VERA01.CSV";

// How the Japanese title and prompts reach the console: the stored code page
// 932 bytes, or UTF-8 for a terminal that shows UTF-8.
enum class ConsoleEncoding { cp932, utf8 };

struct RunOptions {
    const char* resultPath = kResultFileName;
    ConsoleEncoding encoding = ConsoleEncoding::cp932;
};

// One analysis from the dialogue to the closed result file. Console input
// comes from `in`; the console lines go to `out` through a buffer of the
// run's own, flushed before each read of the input and before each
// diagnostic, which goes to `err` at once. Returns the exit status: the
// highest diagnostic level code met, 0 when none.
int runBeamvib(ByteSource& in, report::ByteSink& out, report::ByteSink& err, const RunOptions& options = {});

} // namespace beam
