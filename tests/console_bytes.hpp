#pragma once

#include <string>

namespace beam::testing {

// What the console shows of the dialogue: a blank and the title, then each
// prompt, code page 932 bytes in CR LF lines.
inline const std::string kTitleAndFirstPrompt =
    " \x82\x65\x82\x64\x82\x6C\x82\xC9\x82\xE6\x82\xE9\x95\xD0\x8E\x9D\x82\xBF\x82\xCD\x82\xE8\x82\xCC"
    "\x90\x55\x93\xAE\x89\xF0\x90\xCD\r\n"
    " \x92\xB7\x82\xB3\x5B\x6D\x6D\x5D\x81\x43\x95\x9D\x5B\x6D\x6D\x5D\x81\x81\x81\x48\r\n";
inline const std::string kDialogue =
    kTitleAndFirstPrompt + " \x8C\xFA\x82\xB3\x48\x31\x81\x60\x48\x38\x5B\x6D\x6D\x5D\x81\x81\x81\x48\r\n";
inline const std::string kElementCount = " NL=8\r\n";

} // namespace beam::testing
