#pragma once

#include <string_view>

namespace beam {

// The console texts, as their stored code page 932 bytes.

// "ＦＥＭによる片持ちはりの振動解析" (finite-element vibration analysis of a cantilever beam)
inline constexpr char kTitleBytes[] = {
    '\x82', '\x65', '\x82', '\x64', '\x82', '\x6C', '\x82', '\xC9', '\x82', '\xE6', '\x82',
    '\xE9', '\x95', '\xD0', '\x8E', '\x9D', '\x82', '\xBF', '\x82', '\xCD', '\x82', '\xE8',
    '\x82', '\xCC', '\x90', '\x55', '\x93', '\xAE', '\x89', '\xF0', '\x90', '\xCD',
};

// "長さ[mm]，幅[mm]＝？" (length [mm], width [mm] = ?)
inline constexpr char kFirstPromptBytes[] = {
    '\x92', '\xB7', '\x82', '\xB3', '\x5B', '\x6D', '\x6D', '\x5D', '\x81', '\x43',
    '\x95', '\x9D', '\x5B', '\x6D', '\x6D', '\x5D', '\x81', '\x81', '\x81', '\x48',
};

// "厚さH1～H8[mm]＝？" (thicknesses H1 to H8 [mm] = ?)
inline constexpr char kSecondPromptBytes[] = {
    '\x8C', '\xFA', '\x82', '\xB3', '\x48', '\x31', '\x81', '\x60', '\x48',
    '\x38', '\x5B', '\x6D', '\x6D', '\x5D', '\x81', '\x81', '\x81', '\x48',
};

inline constexpr std::string_view kTitle{kTitleBytes, sizeof kTitleBytes};
inline constexpr std::string_view kFirstPrompt{kFirstPromptBytes, sizeof kFirstPromptBytes};
inline constexpr std::string_view kSecondPrompt{kSecondPromptBytes, sizeof kSecondPromptBytes};

// The same three texts in UTF-8, for a terminal whose character set is UTF-8.
inline constexpr std::string_view kTitleUtf8 = "ＦＥＭによる片持ちはりの振動解析";
inline constexpr std::string_view kFirstPromptUtf8 = "長さ[mm]，幅[mm]＝？";
inline constexpr std::string_view kSecondPromptUtf8 = "厚さH1～H8[mm]＝？";

// Label of the element-count line " NL=8".
inline constexpr std::string_view kElementCountLabel = "NL=";

} // namespace beam
