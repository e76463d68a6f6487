// Any bytes as a table of beams, fed to the table reader whole and again in
// pieces whose sizes the first byte chooses. Checks that both give the same
// items, that line numbers rise, that no line handed out holds a line end or
// passes the line limit, and that every line converts without a fault.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/table_reader.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using beam::fuzzing::check;

struct Seen {
    beam::TableItemKind kind;
    std::uint64_t lineNumber;
    std::uint64_t lineEnd;
    std::string text;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> itemsOf(std::string_view input, std::size_t piece)
{
    beam::TableReader reader;
    std::vector<Seen> seen;
    std::size_t at = 0;
    std::uint64_t lastLine = 0;
    for (;;) {
        beam::TableItem item;
        const beam::TableReader::Step step = reader.next(item);
        if (step == beam::TableReader::Step::end) break;
        if (step == beam::TableReader::Step::needInput) {
            check(at <= input.size(), "more input asked for after the end");
            if (at == input.size()) {
                reader.finish();
                ++at;
            } else {
                const std::size_t size = std::min(piece, input.size() - at);
                reader.feed(input.substr(at, size));
                at += size;
            }
            continue;
        }
        check(item.lineNumber > lastLine, "line numbers rise");
        lastLine = item.lineNumber;
        check(item.lineEnd <= input.size(), "a line ends within the input");
        check(item.text.size() <= beam::kMaxLineBytes, "no line passes the limit");
        check(item.text.find('\n') == std::string_view::npos, "no line holds a line end");
        if (item.kind == beam::TableItemKind::beamLine) {
            const beam::TableLine line = beam::readTableLine(item.text, reader.columns());
            check(line.kind != beam::LineKind::skipped, "a line handed out is not a skipped one");
        }
        seen.push_back({item.kind, item.lineNumber, item.lineEnd, std::string(item.text)});
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 17;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    check(itemsOf(input, input.size() + 1) == itemsOf(input, piece), "pieces give the items of the whole");
    return 0;
}
