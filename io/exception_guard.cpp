#include "io/exception_guard.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>

#include <unistd.h>

#include "io/whole_write.hpp"

namespace beam {

int reportEndingException(std::string_view program, std::string_view lineEnd) noexcept
{
    const char* reason = "an unexpected error";
    try {
        throw;
    } catch (const std::bad_alloc&) {
        reason = "not enough memory";
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
    }
    // In fixed storage, since there may be no memory left to be had; a
    // reason too long for it is cut, and the line end stays.
    std::array<char, 512> line{};
    const std::size_t room = line.size() - std::min(lineEnd.size(), line.size());
    std::size_t length = 0;
    for (const std::string_view part : {program, std::string_view(": the run could not go on: "),
                                        std::string_view(reason)}) {
        const std::size_t taken = std::min(part.size(), room - length);
        std::memcpy(line.data() + length, part.data(), taken);
        length += taken;
    }
    std::memcpy(line.data() + length, lineEnd.data(), line.size() - room);
    length += line.size() - room;
    writeWhole(STDERR_FILENO, std::string_view(line.data(), length));
    return kRunEndedStatus;
}

} // namespace beam
