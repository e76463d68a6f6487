#pragma once

#include <cstring>
#include <string_view>

#include "web/script_input.hpp"

namespace beam::web::testing {

// Writes `text` as the page's script does: room for its bytes, then the
// bytes. Its length, which the export that reads it is given; -2 when the
// module refused the room.
inline int put(std::string_view text)
{
    char* room = bv_input(static_cast<int>(text.size()));
    if (room == nullptr) return -2;
    if (!text.empty()) std::memcpy(room, text.data(), text.size());
    return static_cast<int>(text.size());
}

} // namespace beam::web::testing
