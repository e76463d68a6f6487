// The table reader yields the same lines, header and columns however the
// input is cut into pieces, and a header maps its named columns.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "table/table_reader.hpp"

namespace beam {
namespace {

struct Seen {
    TableItemKind kind;
    std::uint64_t lineNumber;
    std::uint64_t lineEnd;
    std::string text;
    int column;
    bool operator==(const Seen&) const = default;
};

// Every item of `input`, fed in pieces of `piece` bytes.
std::vector<Seen> itemsOf(std::string_view input, std::size_t piece, ColumnMap* columns = nullptr)
{
    TableReader reader;
    std::vector<Seen> seen;
    std::size_t at = 0;
    for (;;) {
        TableItem item;
        const TableReader::Step step = reader.next(item);
        if (step == TableReader::Step::end) break;
        if (step == TableReader::Step::needInput) {
            if (at == input.size()) {
                reader.finish();
            } else {
                const std::size_t size = std::min(piece, input.size() - at);
                reader.feed(input.substr(at, size));
                at += size;
            }
            continue;
        }
        seen.push_back({item.kind, item.lineNumber, item.lineEnd, std::string(item.text), item.column});
    }
    if (columns != nullptr) *columns = reader.columns();
    return seen;
}

TEST(TableReaderTest, PiecesOfAnySizeGiveTheSameItems)
{
    const std::string longest(kMaxLineBytes, '1'); // one long number: data, not a header
    const std::vector<std::string> inputs = {
        "\xEF\xBB\xBF" "H8 h7 H6 H5 H4 H3 H2 H1 b_mm \"L\"\r\n# a comment\r\n\r\n1 2 3 4 5 6 7 8 9 10\r\nlast",
        "\xEF\xBB" "1 2\n",          // the start of a mark that is none
        "\xEF",                      // the same, and nothing else
        "\xEF\xBB\xBF",              // a mark alone
        longest + "\r\n" + longest + "1\r\n" + std::string(kMaxLineBytes + 5, ' ') + "\n" + std::string(kMaxLineBytes, ' ') + "#\n" + longest + "\r",
        "\n\n  \n1,2\r\r\n",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.substr(0, 40));
        const std::vector<Seen> whole = itemsOf(input, input.size() + 1);
        for (const std::size_t piece : {1u, 2u, 3u, 5u, 4096u, 65537u}) {
            EXPECT_EQ(itemsOf(input, piece), whole) << "pieces of " << piece;
        }
    }

    // What those items are, for the first and the long lines.
    ColumnMap columns;
    const std::vector<Seen> first = itemsOf(inputs[0], 1, &columns);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].kind, TableItemKind::header);
    EXPECT_EQ(first[1], (Seen{TableItemKind::beamLine, 4, inputs[0].find("last"), "1 2 3 4 5 6 7 8 9 10", -1}));
    EXPECT_EQ(first[2], (Seen{TableItemKind::beamLine, 5, inputs[0].size(), "last", -1}));
    const TableLine beam = readTableLine(first[1].text, columns);
    ASSERT_EQ(beam.kind, LineKind::beam);
    EXPECT_EQ(beam.inputs.beam.length, 10.0);
    EXPECT_EQ(beam.inputs.beam.width, 9.0);
    EXPECT_EQ(beam.inputs.beam.thickness[0], 8.0);
    EXPECT_EQ(beam.inputs.beam.thickness[7], 1.0);

    const std::vector<Seen> lines = itemsOf(inputs[4], 4096);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, TableItemKind::beamLine);
    EXPECT_EQ(lines[0].text, longest);
    EXPECT_EQ(lines[1].kind, TableItemKind::tooLong);
    EXPECT_EQ(lines[2].kind, TableItemKind::beamLine); // a CR at the very end is no part of the line
    EXPECT_EQ(lines[2].text, longest);
}

// A header names each input by its column or its other names, in any case
// and perhaps in quotes; the line's values go where each column says, over
// the defaults for the inputs it lacks, and a value against its rule is the
// input's fault.
TEST(TableReaderTest, AHeaderNamesEachInputByAnyOfItsNames)
{
    ColumnMap columns;
    const std::string header = "Density_kg_m3,width_mm,'length_mm',note,H1_MM,h2,H3,H4,H5,H6,H7,\"h8_mm\"\n";
    const std::vector<Seen> items = itemsOf(header + "2700,50,1000,x,12,12,10.5,10,8.25,8,6,5\n", 7, &columns);
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(items[0].kind, TableItemKind::header);
    BeamInputs defaults;
    defaults.settings.material.modulusGpa = 70.0;
    const TableLine line = readTableLine(items[1].text, columns, defaults);
    ASSERT_EQ(line.kind, LineKind::beam);
    EXPECT_EQ(line.inputs.beam.length, 1000.0);
    EXPECT_EQ(line.inputs.beam.width, 50.0);
    EXPECT_EQ(line.inputs.beam.thickness[7], 5.0);
    EXPECT_EQ(line.inputs.settings.material.densityKgM3, 2700.0);
    EXPECT_EQ(line.inputs.settings.material.modulusGpa, 70.0);

    const TableLine bad = readTableLine("0,50,1000,x,12,12,10.5,10,8.25,8,6,5", columns);
    EXPECT_EQ(bad.fault, LineFault::ofInput(namedInput("rho")));
    EXPECT_EQ(lineFaultWord(bad.fault), "rho_kg_m3");
    const TableLine zero = readTableLine("2700,50,0,x,12,12,10.5,10,8.25,8,6,0", columns);
    EXPECT_EQ(zero.kind, LineKind::beam) << "a dimension is the analysis's to judge";
}

} // namespace
} // namespace beam
