#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/command_line.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace beam::fuzzing {

// Messages are whole lines with no control byte and no byte outside UTF-8.
inline void checkShownLines(const std::string& text)
{
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        check(beam::shownText(line) == line, "no control byte and no byte outside UTF-8 in a message", line);
    }
    check(start == text.size(), "messages are whole lines", text);
}

// A command line the program answered itself: help or version on standard
// output alone, status 0; or a usage error in two lines on standard error,
// "program: ..." and "Try 'program --help'.", status 2.
inline void checkAnsweredLine(std::string_view program, int exitStatus, const std::string& out, const std::string& err)
{
    const std::string name(program);
    switch (exitStatus) {
    case 0:
        check(!out.empty() && err.empty(), "help or version on standard output alone");
        check(out.starts_with("Usage: " + name + " ") || out.starts_with(name + " "), "help or version", out);
        break;
    case beam::kUsageErrorStatus: {
        const std::string tryHelp = "Try '" + name + " --help'.\n";
        check(out.empty(), "a usage error writes nothing on standard output");
        check(err.starts_with(name + ": ") && err.ends_with("\n" + tryHelp) &&
                  err.find('\n') + 1 == err.size() - tryHelp.size(),
              "a usage error is two lines", err);
        checkShownLines(err);
        break;
    }
    default: fail("an exit status of the command line", std::to_string(exitStatus));
    }
}

} // namespace beam::fuzzing
