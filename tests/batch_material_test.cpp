// beamvib-batch with a material, the beam's mass and the frequency slopes:
// run as a user runs it, its rows read back by their column names.

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "model/material.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

using testing::ProgramRun;
using testing::split;
using testing::TempFolder;

const std::string kBatch = BEAMVIB_BATCH_EXECUTABLE;

// The example beam, a uniform one and a short thick one.
const std::string kBeams = "1000 50 12 12 10.5 10 8.25 8 6 5\n"
                           "1000 50 10 10 10 10 10 10 10 10\n"
                           "300 20 30 25 20 15 10 8 6 4\n";

using Row = std::map<std::string, std::string>;

// The output as the header names its columns; every row has the header's
// width.
struct Table {
    std::vector<std::string> header;
    std::vector<Row> rows;
};

Table readTable(const std::string& csv)
{
    Table table;
    std::vector<std::string> lines = split(csv, '\n');
    EXPECT_EQ(lines.back(), "");
    lines.pop_back();
    table.header = split(lines.at(0), ',');
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = split(lines[i], ',');
        EXPECT_EQ(fields.size(), table.header.size()) << lines[i];
        Row row;
        for (std::size_t c = 0; c < fields.size() && c < table.header.size(); ++c) row[table.header[c]] = fields[c];
        table.rows.push_back(row);
    }
    return table;
}

class BatchMaterialTest : public ::testing::Test {
protected:
    ProgramRun batch(std::string_view input, std::vector<std::string> arguments = {})
    {
        return testing::runProgram(kBatch, folder.path(), input, {}, arguments);
    }

    TempFolder folder;
};

TEST_F(BatchMaterialTest, SteelGivenExplicitlyIsTheDefaultBitForBit)
{
    const Table plain = readTable(batch(kBeams).out);
    const std::string withColumns = "L,b,H1,H2,H3,H4,H5,H6,H7,H8,E_GPa,rho_kg_m3\n"
                                    "1000,50,12,12,10.5,10,8.25,8,6,5,206,7900\n"
                                    "1000,50,10,10,10,10,10,10,10,10,206,7900\n"
                                    "300,20,30,25,20,15,10,8,6,4,206,7900\n";
    const std::vector<ProgramRun> runs = {batch(kBeams, {"--material", "steel"}),
                                          batch(kBeams, {"--modulus=206", "--density=7900"}),
                                          batch(kBeams, {"--material=titanium", "--modulus=206", "--density=7900"}),
                                          batch(kBeams, {"--density=7900", "--modulus=206", "--material=aluminium"}),
                                          batch(withColumns), batch(withColumns, {"--material", "brass"})};
    for (const ProgramRun& run : runs) {
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const Table table = readTable(run.out);
        ASSERT_EQ(table.rows.size(), plain.rows.size());
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            for (const char* column : {"f1_Hz", "f2_Hz", "f3_Hz", "status"}) {
                EXPECT_EQ(table.rows[i].at(column), plain.rows[i].at(column)) << column << " of row " << i + 1;
            }
            // A material in play is echoed after H8_mm.
            EXPECT_EQ(table.rows[i].at("E_GPa"), "206");
            EXPECT_EQ(table.rows[i].at("rho_kg_m3"), "7900");
        }
        EXPECT_EQ(table.header[11], "E_GPa");
    }
}

// Another material multiplies K by E / E_steel and M by rho / rho_steel, so
// every frequency by sqrt((E / rho) / (E_steel / rho_steel)), to within the
// rounding of the eigenvalues. The eigen routine gives each eigenvalue to a
// small multiple of epsilon times the norm of the dynamic matrix, which is of
// the order of the highest eigenvalue: f_k is exact to about
// epsilon (f16 / f_k)^2 relative (about 1e-12 for the third mode of the
// example beam, 1e-11 for the first mode of the uniform one). Over 2000
// random beams no error exceeded 17 times that; the test allows 64 times.
TEST_F(BatchMaterialTest, EveryMaterialScalesTheFrequenciesAsTheRootOfModulusOverDensity)
{
    const Table steel = readTable(batch(kBeams, {"--modes=16"}).out);
    for (const NamedMaterial& named : namedMaterials()) {
        SCOPED_TRACE(named.name);
        const ProgramRun run = batch(kBeams, {"--modes=16", std::string("--material=").append(named.name)});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const Table table = readTable(run.out);
        const double scale = std::sqrt((named.material.modulusGpa / named.material.densityKgM3) /
                                       (kSteel.modulusGpa / kSteel.densityKgM3));
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            const double highest = std::stod(steel.rows[i].at("f16_Hz"));
            for (int k = 1; k <= 16; ++k) {
                const std::string column = std::string("f").append(std::to_string(k)).append("_Hz");
                const double expected = std::stod(steel.rows[i].at(column)) * scale;
                const double ratio = highest / std::stod(steel.rows[i].at(column));
                const double tolerance = 64.0 * std::numeric_limits<double>::epsilon() * ratio * ratio;
                EXPECT_NEAR(std::stod(table.rows[i].at(column)), expected, tolerance * expected)
                    << column << " of row " << i + 1;
            }
        }
    }
}

TEST_F(BatchMaterialTest, ARowsOwnMaterialWinsAndABadOneIsABadRow)
{
    const std::string input = "H1,H2,H3,H4,H5,H6,H7,H8,rho,L,b,E\n"
                              "10,10,10,10,10,10,10,10,2700,1000,50,68.9\n"
                              "10,10,10,10,10,10,10,10,2700,1000,50,0\n"
                              "10,10,10,10,10,10,10,10,-1,1000,50,68.9\n"
                              "10,10,10,10,10,10,10,10,inf,1000,50,68.9\n"
                              "10,10,10,10,10,10,10,10,2700,1000,50,\n"
                              "10,10,10,10,10,10,10,10,2700,1000,50,x\n"
                              "10,10,10,10,10,10,10,10,2700,1000,0,nan\n"
                              "10,10,10,10,10,10,10,10,2700,1000,50\n";
    const ProgramRun run = batch(input, {"--material=titanium", "--modes=1"});
    EXPECT_EQ(run.exitStatus, 8);
    EXPECT_EQ(run.out, "line,L_mm,b_mm,H1_mm,H2_mm,H3_mm,H4_mm,H5_mm,H6_mm,H7_mm,H8_mm,E_GPa,rho_kg_m3,f1_Hz,status\n"
                       "2,1000,50,10,10,10,10,10,10,10,10,68.9,2700,8.160351913920637,ok\n"
                       "3,,,,,,,,,,,,,,bad-input:E_GPa\n"
                       "4,,,,,,,,,,,,,,bad-input:rho_kg_m3\n"
                       "5,,,,,,,,,,,,,,bad-input:rho_kg_m3\n"
                       "6,,,,,,,,,,,,,,bad-input:E_GPa\n"
                       "7,,,,,,,,,,,,,,bad-input:E_GPa\n"
                       "8,,,,,,,,,,,,,,bad-input:E_GPa\n"
                       "9,,,,,,,,,,,,,,bad-input:E_GPa\n");

    // Only the density in the lines: the modulus is the option's.
    const ProgramRun density = batch("L b H1 H2 H3 H4 H5 H6 H7 H8 rho_kg_m3\n1000 50 10 10 10 10 10 10 10 10 2700\n",
                                     {"--material=titanium", "--modes=1"});
    const Table table = readTable(density.out);
    EXPECT_EQ(table.rows.at(0).at("E_GPa"), "113.8");
    EXPECT_EQ(table.rows.at(0).at("rho_kg_m3"), "2700");

    // A header that names a material column twice cannot be read.
    const ProgramRun twice = batch("L b H1 H2 H3 H4 H5 H6 H7 H8 E E_GPa\n");
    EXPECT_EQ(twice.exitStatus, 2);
    EXPECT_EQ(twice.err, "beamvib-batch: the header on line 1 of standard input names the column E_GPa twice\n"
                         "Try 'beamvib-batch --help'.\n");
}

TEST_F(BatchMaterialTest, AMaterialOptionThatIsNoMaterialIsAUsageError)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {{"--material=iron"}, "--material needs one of steel, aluminium, titanium, brass, not 'iron'"},
        {{"--material", "Steel"}, "--material needs one of steel, aluminium, titanium, brass, not 'Steel'"},
        {{"--modulus=0"}, "--modulus needs a positive finite number, not '0'"},
        {{"--modulus", "-206"}, "--modulus needs a positive finite number, not '-206'"},
        {{"--modulus=nan"}, "--modulus needs a positive finite number, not 'nan'"},
        {{"--density=inf"}, "--density needs a positive finite number, not 'inf'"},
        {{"--density=1e400"}, "--density needs a positive finite number, not '1e400'"},
        {{"--density=7900kg"}, "--density needs a positive finite number, not '7900kg'"},
        {{"--density="}, "--density needs a positive finite number, not ''"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = batch(kBeams, c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << c.problem;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "beamvib-batch: " + c.problem + "\nTry 'beamvib-batch --help'.\n");
    }
}

TEST_F(BatchMaterialTest, MassIsDensityTimesWidthTimesLengthTimesMeanThickness)
{
    for (const NamedMaterial& named : namedMaterials()) {
        const ProgramRun run = batch(kBeams, {"--mass", std::string("--material=").append(named.name)});
        const Table table = readTable(run.out);
        EXPECT_EQ(table.header[table.header.size() - 2], "mass_kg");
        for (const Row& row : table.rows) {
            double sum = 0.0;
            for (int j = 1; j <= 8; ++j) sum += std::stod(row.at(std::string("H").append(std::to_string(j)).append("_mm")));
            const double expected = named.material.densityKgM3 * (std::stod(row.at("b_mm")) / 1000.0) *
                                    (std::stod(row.at("L_mm")) / 1000.0) * (sum / 8.0 / 1000.0);
            EXPECT_NEAR(std::stod(row.at("mass_kg")), expected, 1e-14 * expected) << named.name;
        }
    }
    // The example beam weighs 3.54 kg.
    EXPECT_EQ(readTable(batch(kBeams, {"--mass"}).out).rows.at(0).at("mass_kg"), "3.5426562500000003");
}

TEST_F(BatchMaterialTest, SlopeColumnsOfEachModeAndTheirWidth)
{
    const Table plain = readTable(batch(kBeams, {"--modes=2", "--sensitivities"}).out);
    std::vector<std::string> expected = {"line", "L_mm", "b_mm"};
    for (int j = 1; j <= 8; ++j) expected.push_back(std::string("H").append(std::to_string(j)).append("_mm"));
    expected.insert(expected.end(), {"f1_Hz", "f2_Hz"});
    for (const char* mode : {"1", "2"}) {
        for (const char* p : {"H1", "H2", "H3", "H4", "H5", "H6", "H7", "H8", "L", "b"}) {
            expected.push_back(std::string("df") + mode + "_d" + p);
        }
    }
    expected.push_back("status");
    EXPECT_EQ(plain.header, expected);

    // The example beam's df1/dH, Hz per mm; df/db is 0 and df/dL -2f/L.
    const Row& example = plain.rows.at(0);
    const double slopes[] = {0.538, 0.345, 0.335, 0.180, 0.109, -0.094, -0.250, -0.456};
    for (int j = 1; j <= 8; ++j) {
        EXPECT_NEAR(std::stod(example.at("df1_dH" + std::to_string(j))), slopes[j - 1], 1e-3) << j;
    }
    EXPECT_EQ(example.at("df1_db"), "0");
    EXPECT_NEAR(std::stod(example.at("df2_dL")), -2.0 * std::stod(example.at("f2_Hz")) / 1000.0, 1e-15);

    // With a material the slopes by E and rho follow b's, and a bad row is
    // as wide as the header, whatever the options.
    const ProgramRun withMaterial =
        batch(kBeams + "1000 50\n", {"--modes=3", "--sensitivities", "--material=brass", "--mass", "--shapes"});
    const Table table = readTable(withMaterial.out);
    EXPECT_EQ(table.header[11], "E_GPa");
    // line, 10 dimensions, E, rho, 3 frequencies, 24 deflections, then the slopes.
    EXPECT_EQ(table.header[16 + 24], "df1_dH1");
    EXPECT_EQ(table.header[16 + 24 + 10], "df1_dE");
    EXPECT_EQ(table.header[16 + 24 + 11], "df1_drho");
    EXPECT_EQ(table.header[16 + 24 + 12], "df2_dH1");
    EXPECT_EQ(table.rows.at(3).at("status"), "bad-input:H1");
    const double f = std::stod(table.rows[0].at("f3_Hz"));
    EXPECT_NEAR(std::stod(table.rows[0].at("df3_dE")), f / (2.0 * 110.0), 1e-12 * f);
    EXPECT_NEAR(std::stod(table.rows[0].at("df3_drho")), -f / (2.0 * 8530.0), 1e-12 * f);
}

} // namespace
} // namespace beam
