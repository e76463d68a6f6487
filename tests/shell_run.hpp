#pragma once

// Running an executable with a command line, through the shell, for what
// runProgram cannot pass: arguments and redirections.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/run_program.hpp"

namespace beam::testing {

// `text` as one word of a shell command line.
inline std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs `executable` in `folder` with `arguments` (already shell-quoted, and
// possibly redirections) and `input` on standard input. Standard input,
// output and error go through files in a folder of their own, so that
// `folder` holds only what the program wrote.
inline ProgramRun runWithArguments(const std::string& executable, const std::string& folder,
                                   const std::string& arguments, std::string_view input = "")
{
    TempFolder capture;
    writeFile(capture.file("in"), input);
    // The arguments come last, so that a redirection among them wins.
    const std::string command = "cd " + shellQuoted(folder) + " && " + shellQuoted(executable) + " <"
                                + shellQuoted(capture.file("in")) + " >" + shellQuoted(capture.file("out")) + " 2>"
                                + shellQuoted(capture.file("err")) + " " + arguments;
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.out = readFile(capture.file("out"));
    run.err = readFile(capture.file("err"));
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// What a terminal shows of `command` (a shell command line) run on one by
// script(1): its standard output and error, with the terminal's CR LF line
// ends. Empty when script cannot run.
inline std::string onTerminal(const std::string& command)
{
    std::string shown;
    if (FILE* pipe = ::popen(("script -qec \"" + command + "\" /dev/null 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) shown.append(buffer, n);
        ::pclose(pipe);
    }
    return shown;
}

} // namespace beam::testing
