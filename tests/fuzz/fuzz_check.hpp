#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace beam::fuzzing {

// A broken invariant ends the run in a way libFuzzer reports, with the input
// kept.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void check(bool condition, const char* what, const std::string& detail = {})
{
    if (!condition) fail(what, detail);
}

} // namespace beam::fuzzing
