// The input buffer that every panel of the page writes through (web/script_input.hpp).
//
// The module serves one page, so the buffer lives here, once, for the
// lifetime of the module; the worker of the many-beams panel has a module of
// its own.

#include "web/script_input.hpp"

#include <cstddef>
#include <vector>

namespace beam::web {

namespace {

struct ScriptInput {
    std::vector<char> bytes;
    WrittenLength written;
};

ScriptInput& input()
{
    static ScriptInput script;
    return script;
}

} // namespace

bool takeInput(int length, std::string_view& bytes)
{
    ScriptInput& script = input();
    if (!script.written.take(length)) return false;
    bytes = std::string_view(script.bytes.data(), static_cast<std::size_t>(length));
    return true;
}

} // namespace beam::web

using namespace beam::web;

BEAMVIB_EXPORT("bv_input") char* bv_input(int size)
{
    ScriptInput& script = input();
    if (!script.written.handOut(size, kMaxInputBytes)) return nullptr;
    // One byte more, so that room for nothing is still a pointer.
    if (script.bytes.size() < static_cast<std::size_t>(size) + 1) script.bytes.resize(static_cast<std::size_t>(size) + 1);
    return script.bytes.data();
}

BEAMVIB_EXPORT("bv_input_limit") int bv_input_limit() { return kMaxInputBytes; }
