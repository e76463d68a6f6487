// The page's exports, built natively: every length they are given is
// checked against what was written; and the numbers the page rounds for
// the eye.

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "inputs/beam_inputs.hpp"
#include "solve/beam_analysis.hpp"
#include "tests/web/script_input_writer.hpp"
#include "web/page_api.hpp"
#include "web/sensitivity_bars.hpp"

namespace beam::web {
namespace {

using testing::put;

std::string textOf(int which) { return std::string(bv_text(which), static_cast<std::size_t>(bv_text_length(which))); }

TEST(PageApiTest, RefusesEveryLengthButTheOneJustWritten)
{
    EXPECT_EQ(bv_input(-1), nullptr);
    EXPECT_EQ(bv_input(kMaxInputBytes + 1), nullptr);
    EXPECT_NE(bv_input(kMaxInputBytes), nullptr);
    EXPECT_NE(bv_input(0), nullptr);

    const int h1 = 2;
    ASSERT_EQ(bv_convert_field(put("12345678"), h1), kFieldNumber);
    EXPECT_EQ(bv_values()[h1], 12345678.0);
    // 99 then the old length: the stale bytes 345678 are never read.
    put("99");
    EXPECT_EQ(bv_convert_field(8, h1), kRefused);
    EXPECT_EQ(bv_values()[h1], 12345678.0);
    // What was written is read once.
    ASSERT_EQ(bv_convert_field(put("99"), h1), kFieldNumber);
    EXPECT_EQ(bv_values()[h1], 99.0);
    EXPECT_EQ(bv_convert_field(2, h1), kRefused);
    // A shorter length than written is refused too, and so is a bad index.
    put("1000");
    EXPECT_EQ(bv_convert_field(2, h1), kRefused);
    EXPECT_EQ(bv_convert_field(put("1"), bv_value_count()), kRefused);
    EXPECT_EQ(bv_convert_field(put("1"), -1), kRefused);
    EXPECT_EQ(bv_convert_field(-1, h1), kRefused);

    // The rows' material is the form's values: one its rule refuses is refused,
    // and so is a required input among those echoed.
    const int modulus = namedInput("E");
    const int density = namedInput("rho");
    bv_values()[modulus] = 0.0;
    EXPECT_EQ(bv_table_begin(1U << modulus | 1U << density), kRefused);
    bv_values()[modulus] = 206.0;
    bv_values()[density] = std::nan("");
    EXPECT_EQ(bv_table_begin(0), kRefused);
    bv_values()[density] = 7900.0;
    EXPECT_EQ(bv_table_begin(1U << namedInput("H1")), kRefused);
    ASSERT_EQ(bv_table_begin(0), 0);
    EXPECT_EQ(bv_table_feed(5, 1), kRefused); // nothing written
    put("1000 50 12 12 10.5 10 8.25 8 6 5\n");
    EXPECT_EQ(bv_table_feed(10, 1), kRefused); // not what was written
    ASSERT_EQ(bv_table_feed(put("1000 50 12 12 10.5 10 8.25 8 6 5\n"), 1), 0);
    EXPECT_EQ(bv_table_rows(), 1.0);

    EXPECT_EQ(bv_use_material(bv_material_count()), kRefused);
    EXPECT_EQ(bv_use_material(-2), kRefused);
    EXPECT_EQ(bv_text(kTextCount), nullptr);
    EXPECT_EQ(bv_text_length(-1), 0);
    EXPECT_EQ(bv_segment_sensitivity(0), nullptr);
    EXPECT_EQ(bv_segment_sensitivity(4), nullptr);
}

// The script learns every code by its name: each text once, the
// conversions' and the header's codes, and nothing for a name it does not know.
// The form's inputs are the table's, in the order of the values, with what
// the script shows of each; the materials give the material's inputs in
// that order.
TEST(PageApiTest, TheFormsInputsAreTheTablesInTheOrderOfTheValues)
{
    const std::string inputs(bv_text(kInputsText), static_cast<std::size_t>(bv_text_length(kInputsText)));
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = inputs.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(inputs.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(bv_value_count()));
    EXPECT_EQ(lines[static_cast<std::size_t>(namedInput("L"))], "L\tL\tlength L\tmm\tmillimetres\t\t1\t0\t\t0\t\t0");
    EXPECT_EQ(lines[static_cast<std::size_t>(namedInput("H3"))],
              "H3\tH3\tthickness H3\tmm\tmillimetres\t\t1\t3\t\t0\t\t0");
    EXPECT_EQ(lines[static_cast<std::size_t>(namedInput("rho"))],
              "rho\t\u03C1\tdensity \u03C1\tkg/m\u00B3\tkg/m\u00B3\tmaterial\t0\t0\t7900\t1\t\t0");
    // Poisson's ratio: of the material, and read by the shear-deformable theory alone.
    const std::string nu = lines[static_cast<std::size_t>(namedInput("nu"))];
    EXPECT_EQ(nu.substr(nu.rfind("\t0.3\t")), "\t0.3\t1\ttimoshenko\t0");
    const std::string materials(bv_text(kMaterialsText), static_cast<std::size_t>(bv_text_length(kMaterialsText)));
    EXPECT_EQ(materials.substr(0, materials.find('\n')), "steel\tstructural steel\t206\t7900\t0.3");
    const std::string load = lines[static_cast<std::size_t>(namedInput("P"))];
    EXPECT_EQ(load.substr(load.size() - 2), "\t1"); // a load asks for its static response
    // Every theory an input names is one of the analysis's.
    for (const BeamInput& input : kBeamInputs) {
        EXPECT_TRUE(input.page.theory.empty() || findTheory(input.page.theory) != nullptr) << input.column;
    }
}

TEST(PageApiTest, NamesEveryCodeTheScriptReads)
{
    const std::vector<std::string_view> texts = {
        "result-file", "picture",     "console", "full-values", "shown-values", "read-problem",
        "status-word", "status-sentence", "fault", "slenderness", "mass",       "materials",
        "material",    "bars",        "bars-words", "header-column", "undrawn", "inputs",
        "bending-model", "static", "theories", "load"};
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(kTextCount));
    std::vector<bool> named(texts.size(), false);
    for (const std::string_view name : texts) {
        const int code = bv_code(put("text." + std::string(name)));
        ASSERT_GE(code, 0) << name;
        ASSERT_LT(code, kTextCount) << name;
        EXPECT_FALSE(named[static_cast<std::size_t>(code)]) << name;
        named[static_cast<std::size_t>(code)] = true;
    }
    EXPECT_EQ(bv_code(put("text.picture")), kPictureText);
    EXPECT_EQ(bv_code(put("field.number")), kFieldNumber);
    EXPECT_EQ(bv_code(put("field.too-large")), kFieldTooLarge);
    EXPECT_EQ(bv_code(put("field.too-small")), kFieldTooSmall);
    EXPECT_EQ(bv_code(put("field.not-a-number")), kFieldNotANumber);
    EXPECT_EQ(bv_code(put("header.read")), kHeaderRead);
    EXPECT_EQ(bv_code(put("header.lacks-column")), kHeaderLacksColumn);
    EXPECT_EQ(bv_code(put("header.repeats-column")), kHeaderRepeatsColumn);
    EXPECT_EQ(bv_code(put("theory.euler-bernoulli")), kEulerBernoulliTheory);
    EXPECT_EQ(bv_code(put("theory.timoshenko")), kTimoshenkoTheory);
    // Every theory the page lists has the code of its word.
    const std::string theories(bv_text(kTheoriesText), static_cast<std::size_t>(bv_text_length(kTheoriesText)));
    EXPECT_EQ(theories.substr(0, theories.find('\t')), "euler-bernoulli");
    for (const TheoryName& name : theoryNames()) {
        EXPECT_NE(theories.find(std::string(name.word) + "\t" + std::string(name.description) + "\n"),
                  std::string::npos);
        EXPECT_GE(bv_code(put("theory." + std::string(name.word))), 0) << name.word;
    }
    EXPECT_EQ(bv_code(put("")), kRefused);
    EXPECT_EQ(bv_code(put("text.")), kRefused);
    EXPECT_EQ(bv_code(put("field.numbers")), kRefused);
    put("text.mass");
    EXPECT_EQ(bv_code(4), kRefused); // not what was written
}

// A field holds one number, in the forms beamvib reads; what beamvib reads
// with a warning, or as more than one value, the page refuses.
TEST(PageApiTest, ConvertsAFieldAsOneWholeNumber)
{
    struct Case {
        std::string typed;
        int kind;
        double value; // for a number
    };
    const std::vector<Case> cases = {
        {"1D3", kFieldNumber, 1000.0},  {"1.0+3", kFieldNumber, 1000.0}, {"8.25", kFieldNumber, 8.25},
        {"12x", kFieldNotANumber, 0.0}, {"1.2.3", kFieldNotANumber, 0.0}, {"'10.5'", kFieldNotANumber, 0.0},
        {"8*10", kFieldNotANumber, 0.0}, {"10,5", kFieldNotANumber, 0.0}, {"/", kFieldNotANumber, 0.0},
        {"10 5", kFieldNotANumber, 0.0}, {"1e400", kFieldTooLarge, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_EQ(bv_convert_field(put(c.typed), 0), c.kind);
        if (c.kind == kFieldNumber) {
            EXPECT_EQ(bv_values()[0], c.value);
        }
    }
}

TEST(PageApiTest, TellsTheStatusInWordsAndTheValuesAtFault)
{
    struct Case {
        std::vector<std::string> values; // L, b, H1 .. H8
        std::string word;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {{"1000", "50", "12", "12", "10.5", "10", "8.25", "8", "6", "5"}, "ok", ""},
        {{"1000", "50", "0", "12", "10.5", "10", "8.25", "8", "6", "5"}, "broken-beam", "H1 is 0 mm"},
        {{"-1e3", "50", "12", "12", "10.5", "10", "8.25", "8", "6", "-0.5"}, "broken-beam",
         "L is -1000 mm; H8 is -0.5 mm"},
        {{"1000", "1e400", "12", "12", "10.5", "10", "8.25", "8", "6", "5"}, "broken-beam",
         "b is too large (beyond 1.8e308)"},
    };
    ASSERT_EQ(bv_use_material(0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[0] + " " + c.values[1] + " " + c.values[2]);
        for (int i = 0; i < 10; ++i) bv_convert_field(put(c.values[static_cast<std::size_t>(i)]), i);
        ASSERT_EQ(bv_analyse(), 0);
        EXPECT_EQ(textOf(kStatusWordText), c.word);
        EXPECT_EQ(textOf(kFaultText), c.fault);
        EXPECT_EQ(textOf(kStatusSentenceText).empty(), c.word == "ok");
    }
}

TEST(SignificantTextTest, RoundsToItsDigitsWithASignForTheEye)
{
    const std::string minus = "\u2212";
    struct Case {
        double value;
        int digits;
        bool withSign;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {10.9123, 3, true, "+10.9"},
        {-9.2345, 3, true, minus + "9.23"},
        {0.53849, 3, false, "0.538"},
        {1234.56, 3, false, "1235"},         // no fewer digits than the whole part
        {9.996, 3, false, "10.00"},          // rounds up into the next decade
        {0.0004, 3, true, "+0.000400"},
        {0.0, 3, true, "0.00"},
        {-0.0, 3, true, "0.00"},             // zero has no sign
        {3.5426562500000003, 4, false, "3.543"},
        {std::nan(""), 3, true, "no value"},
        {std::numeric_limits<double>::infinity(), 3, true, "no value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(significantText(c.value, c.digits, c.withSign), c.expected) << c.value;
    }
}

TEST(SensitivityWordsTest, NameTheLargestOfEachSign)
{
    const std::string minus = "\u2212";
    struct Case {
        std::array<double, 8> perKilogram;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{10.9, 7.0, 6.8, 3.6, 2.2, -1.9, -5.1, -9.23}, "thicken H1: +10.9 Hz/kg; thinning H8 raises f1 (" + minus +
                                                            "9.23 Hz/kg)"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, "thicken H8: +8.00 Hz/kg"},
        {{-1, -2, -3, -4, -5, -6, -7, -8}, "thinning H8 raises f1 (" + minus + "8.00 Hz/kg)"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sensitivityWords(c.perKilogram, 1), c.expected);
}

} // namespace
} // namespace beam::web

namespace beam::web {
namespace {

// The theory, the load and the check of the bending model, as the page's
// module gives them: the same rule and words as the programs'.
TEST(PageApiTest, TheoryTipLoadAndTheCheckOfTheBendingModel)
{
    const auto set = [](const char* name, double value) { bv_values()[namedInput(name)] = value; };
    // 300 x 20 mm, 30 .. 4 mm: thick at the clamp.
    const double profile[kElementCount] = {30, 25, 20, 15, 10, 8, 6, 4};
    set("L", 300);
    set("b", 20);
    for (int j = 0; j < kElementCount; ++j) bv_values()[namedInput("H1") + j] = profile[j];
    set("P", 0);
    ASSERT_EQ(bv_set_theory(kEulerBernoulliTheory), 0);
    ASSERT_EQ(bv_analyse(), 0);
    EXPECT_EQ(textOf(kStaticText), "");
    // The batch's notice of the beam, with the page's advice.
    EXPECT_EQ(textOf(kBendingModelText), "modes 2 and 3 of the bending-beam model lie more than 1 % above their "
                                         "frequencies with shear deformation and rotary inertia (mode 3 by 2.19 %); "
                                         "the Timoshenko theory includes them");
    const std::string bending = textOf(kFullValueText);

    set("P", 100);
    ASSERT_EQ(bv_set_theory(kTimoshenkoTheory), 0);
    ASSERT_EQ(bv_analyse(), 0);
    EXPECT_EQ(textOf(kBendingModelText), ""); // the other theory needs no check
    EXPECT_EQ(textOf(kStaticText), "tip deflection 0.8521 mm, stress 70.31 MPa at H8");
    EXPECT_NE(textOf(kFullValueText), bending);
    EXPECT_EQ(bv_set_theory(2), kRefused);
    ASSERT_EQ(bv_set_theory(kEulerBernoulliTheory), 0);

    // A load whose stress is beyond the range of a double is named, with
    // what it puts out of range.
    set("P", 1e308);
    ASSERT_EQ(bv_analyse(), 0);
    EXPECT_EQ(textOf(kStatusWordText), "broken-beam");
    EXPECT_EQ(textOf(kStaticText), "");
    EXPECT_EQ(textOf(kFaultText), "P is 1e+308 N (out of range)");
    EXPECT_NE(textOf(kStatusSentenceText).find(": the tip load P is out of range (the tip deflection or the bending "
                                                "stress under it is beyond the range of a double), "),
              std::string::npos)
        << textOf(kStatusSentenceText);
    set("P", 0);

    // A tip mass with which the analysis finds no frequencies is named as
    // the input at fault, not left to the sentence's thin segment.
    set("m_tip", 1e30);
    ASSERT_EQ(bv_analyse(), 0);
    EXPECT_EQ(textOf(kStatusWordText), "broken-beam");
    EXPECT_EQ(textOf(kFaultText), "m_tip is 1e+30 kg (out of range)");
    set("m_tip", 0);
}

} // namespace
} // namespace beam::web
