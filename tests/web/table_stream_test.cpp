// The many-beams panel's table against beamvib-batch: the same input bytes,
// given in pieces of any size, give the same output bytes.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/run_program.hpp"
#include "web/table_stream.hpp"

namespace beam::web {
namespace {

const std::string kBatch = BEAMVIB_BATCH_EXECUTABLE;
const std::string kExample = "1000 50 12 12 10.5 10 8.25 8 6 5";

// The whole output of a table fed in pieces of `pieceBytes`.
std::string streamed(const std::string& input, std::size_t pieceBytes)
{
    TableStream table;
    table.begin();
    std::string out;
    std::size_t done = 0;
    do {
        const std::size_t take = std::min(pieceBytes, input.size() - done);
        table.feed(std::string_view(input).substr(done, take), done + take == input.size());
        out += table.output();
        done += take;
    } while (done < input.size());
    return out;
}

TEST(TableStreamTest, GivesTheBytesOfTheBatchInPiecesOfAnySize)
{
    const std::string longDigits(70'000, '7');
    const std::vector<std::string> inputs = {
        "",
        kExample,                                                         // no line end at the end
        "\xEF\xBB\xBFL,b,H1,H2,H3,H4,H5,H6,H7,H8\r\n" + kExample + "\r\n", // a byte order mark and a header
        "# first a comment\n\n   \nL b H1 H2 H3 H4 H5 H6 H7 H8\n" + kExample + "\n",
        kExample + "\nL b H1 H2 H3 H4 H5 H6 H7 H8\n",                     // a header only as the first line
        "1000 50 12 12 10.5 10 0 8 6 5\n1000,50,12,12,x,10,8.25,8,6,5\n1000 50 1 2 3\n" + kExample + " 9\n",
        "0 50 12 12 10.5 10 8.25 8 6 5\r1e400 50 12 12 10.5 10 8.25 8 6 5\n",
        longDigits + "\n" + kExample + "\n",                              // too long: a bad row
        "#" + longDigits + "\n" + kExample + "\n",                        // too long, but a comment
        std::string(70'000, ' ') + "\n" + kExample,                       // too long, blanks only
        "x\n" + kExample + "\n",                                          // a first line without numbers
        "\xEF\xBB\xBF" + kExample + "\n",                                   // a byte order mark before a beam
        "\xEF\xBB" + kExample + "\n",                                       // a mark begun, not one
        "\xEF\xBB\xBF\xEF\xBB\xBF" + kExample + "\n",                       // only the first is one
        "h8 H7 \"H6\" h5_mm H4 H3 H2 H1 b L extra\n5 6 8 8.25 10 10.5 12 12 50 1000 x\n", // columns by name
        "L b H1 H2 H3 H4 H5 H6 H7\n" + kExample + "\n",                     // no column H8: no rows
        "L b H1 H2 H3 H4 H5 H6 H7 H8 L\n" + kExample + "\n",                // L twice: no rows
        "L b H1 H2 H3 H4 H5 H6 H7 H8 E_GPa rho\n" + kExample + " 68.9 2700\n" + kExample + " 0 2700\n" +
            kExample + " 110\n", // each row's own material, a bad one, one missing
    };
    testing::TempFolder folder;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        SCOPED_TRACE("input " + std::to_string(k));
        const testing::ProgramRun batch = testing::runProgram(kBatch, folder.path(), inputs[k]);
        ASSERT_TRUE(batch.exitStatus == 0 || batch.exitStatus == 8 || (batch.exitStatus == 2 && batch.out.empty()))
            << batch.err;
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096},
                                        std::size_t{1} << 20}) {
            ASSERT_EQ(streamed(inputs[k], piece), batch.out) << "in pieces of " << piece;
        }
    }
}

TEST(TableStreamTest, CountsRowsAndTheRowsNotOk)
{
    TableStream table;
    table.begin();
    table.feed("# two beams and a bad line\n" + kExample + "\n1000 50 12 12 10.5 10 0 8 6 5\nnot a beam 1\n", true);
    EXPECT_EQ(table.rows(), 3u);
    EXPECT_EQ(table.failedRows(), 2u);

    table.begin();
    table.feed("L b H1 H2 H3 H4 H5 H6 H7\n" + kExample + "\n", true);
    EXPECT_EQ(table.rows(), 0u);
    EXPECT_EQ(table.output(), "");
    EXPECT_EQ(table.headerProblem(), HeaderProblem::missingColumn);
    EXPECT_EQ(table.headerColumn(), namedInput("H8"));
    EXPECT_EQ(table.headerLine(), 1u);
}

} // namespace
} // namespace beam::web
