#pragma once

// The last word of a run that an exception ends: no exception leaves a
// program's main. Memory or a thread the system will not give is met as an
// exception of the C++ library; the program then says why it stopped and ends
// with the status of a run that was ended, after the objects of its body are
// gone (so a new result file is removed, and an older one stays).

#include <string_view>

namespace beam {

// Exit status of a run that an exception ended, as of any run that was ended.
inline constexpr int kRunEndedStatus = 16;

// Says on standard error why the run cannot go on, for the exception being
// handled: "beamvib-batch: the run could not go on: not enough memory" for
// std::bad_alloc, the text of any other std::exception, or "an unexpected
// error"; the line ends with `lineEnd`. Allocates nothing. Returns
// kRunEndedStatus. Only for use within a catch block.
int reportEndingException(std::string_view program, std::string_view lineEnd) noexcept;

// The exit status `body` returns, or kRunEndedStatus after
// reportEndingException when an exception leaves it.
template <class Body>
int runCatchingExceptions(std::string_view program, std::string_view lineEnd, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return reportEndingException(program, lineEnd);
    }
}

} // namespace beam
