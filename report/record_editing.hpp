#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "io/decimal_text.hpp"

namespace beam::report {

// One element of a record layout: literal text, an integer field Iw, a
// fixed-point field Fw.d, or the bounds of a repeat group n( ... ).
enum class FieldKind : std::uint8_t { literal, integer, fixed, groupBegin, groupEnd };

struct LayoutElement {
    FieldKind kind;
    std::string_view text; // literal only
    int width;             // Iw, Fw.d
    int decimals;          // Fw.d
    int repeat;            // groupBegin: how many times the group runs
};

constexpr LayoutElement literal(std::string_view text) { return {FieldKind::literal, text, 0, 0, 0}; }
constexpr LayoutElement integerField(int width) { return {FieldKind::integer, {}, width, 0, 0}; }
constexpr LayoutElement fixedField(int width, int decimals) { return {FieldKind::fixed, {}, width, decimals, 0}; }
constexpr LayoutElement groupBegin(int repeat) { return {FieldKind::groupBegin, {}, 0, 0, repeat}; }
constexpr LayoutElement groupEnd() { return {FieldKind::groupEnd, {}, 0, 0, 0}; }

// The constant field list of one kind of record.
using RecordLayout = std::span<const LayoutElement>;

// One item of a record: an integer for Iw, a double for Fw.d.
struct RecordItem {
    constexpr RecordItem(std::int32_t v) : isInteger(true), integer(v), real(0.0) {}
    constexpr RecordItem(double v) : isInteger(false), integer(0), real(v) {}
    bool isInteger;
    std::int32_t integer;
    double real;
};

inline constexpr std::size_t kMaxRecordLength = 128;

// The characters of one record, without the line ending. Fixed storage: no
// allocation while records are edited.
struct RecordText {
    std::array<char, kMaxRecordLength> bytes{};
    std::size_t length = 0;
    std::string_view view() const { return {bytes.data(), length}; }
};

// Edits `value` into exactly `width` characters at `out` (Iw, Fw.d). A value
// that does not fit gives `width` asterisks; NaN and infinity give the words
// "NaN" and "Inf", left-aligned. Nothing is allocated.
void editInteger(std::int32_t value, int width, char* out);
void editFixed(double value, int width, int decimals, char* out);

// Walks the layout once, taking the items in the order the fields are met.
// The record's length depends on the layout only: a field whose item is
// missing or of the other kind shows asterisks, and a layout longer than
// kMaxRecordLength is cut there.
RecordText editRecord(RecordLayout layout, std::span<const RecordItem> items);

// Where records go: the console or a file. Takes bytes in the order they are
// written; false when the destination refused them.
class ByteSink {
public:
    virtual bool write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

// The record followed by carriage return and line feed, in one write.
void writeRecord(ByteSink& destination, const RecordText& text);

} // namespace beam::report
