#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "report/record_editing.hpp"

namespace beam {

// One item of a free-form console line: the bytes of a text, or an integer.
struct FreeItem {
    constexpr FreeItem(std::string_view t) : isText(true), text(t), integer(0) {}
    constexpr FreeItem(std::int32_t v) : isText(false), text(), integer(v) {}
    bool isText;
    std::string_view text;
    std::int32_t integer;
};

// Writes one free-form line: a blank, then each text unchanged and each
// integer as its digits followed by one blank (a final such blank is
// dropped), then carriage return and line feed.
void writeFreeRecord(report::ByteSink& out, std::initializer_list<FreeItem> items);

} // namespace beam
