// The table of a beam's inputs: each row whole, each name and each place its
// own, so that a row added or copied wrongly is found here and not in a
// user's CSV.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "inputs/beam_inputs.hpp"

namespace beam {
namespace {

std::string lowered(std::string_view name)
{
    std::string text(name);
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

TEST(BeamInputsTest, EveryRowIsWholeAndEveryNameStandsForOneInput)
{
    std::set<std::string> names;
    std::set<std::string> slopes;
    for (int i = 0; i < kBeamInputCount; ++i) {
        const BeamInput& input = beamInput(i);
        SCOPED_TRACE(std::string(input.column));
        EXPECT_FALSE(input.word.empty() || input.words.empty() || input.unit.empty() || input.keyword.empty() ||
                     input.page.field.empty() || input.page.symbol.empty() || input.page.words.empty() ||
                     input.page.unit.empty() || input.page.unitWords.empty());
        EXPECT_NE(input.place, nullptr);
        // A value a line may leave out is checked where it is read, and an
        // option gives it for the lines without it; a dimension is neither.
        EXPECT_EQ(input.required, input.rule == InputRule::dimension);
        if (input.required) {
            EXPECT_TRUE(input.option.name.empty());
        }
        EXPECT_EQ(input.option.name.empty(), input.option.value.empty());
        EXPECT_EQ(input.slope.name.empty(), input.slope.of == nullptr);
        if (!input.slope.name.empty()) {
            EXPECT_TRUE(slopes.insert(std::string(input.slope.name)).second);
        }

        // Its column and its other names, in any case, and only those, stand for it.
        for (const std::string_view name : {input.column, input.names[0], input.names[1]}) {
            if (name.empty()) continue;
            EXPECT_TRUE(names.insert(lowered(name)).second) << name << " stands for two inputs";
            EXPECT_EQ(namedInput(name), i) << name;
            std::string upper(name);
            for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            EXPECT_EQ(namedInput(upper), i) << upper;
        }
    }
    for (const std::string_view other : {"", "_mm", "H9", "L_m", "mass_kg", "E_GPa "}) EXPECT_EQ(namedInput(other), -1);
    EXPECT_EQ(namedInput("length_mm"), namedInput("L"));

    // The limits of a design's line: after the analysis's inputs, named
    // only for a reader of every row, each with no keyword, field, option
    // or slope of the analysis's front ends.
    for (int i = kBeamInputCount; i < kInputRowCount; ++i) {
        const BeamInput& input = beamInput(i);
        SCOPED_TRACE(std::string(input.column));
        EXPECT_TRUE(input.designLimit);
        EXPECT_EQ(input.rule, InputRule::nonNegative);
        EXPECT_EQ(defaultInputValue(i), 0.0);
        EXPECT_TRUE(input.keyword.empty() && input.page.field.empty() && input.option.name.empty() &&
                    input.slope.of == nullptr);
        for (const std::string_view name : {input.column, input.names[0], input.names[1]}) {
            if (name.empty()) continue;
            EXPECT_TRUE(names.insert(lowered(name)).second) << name << " stands for two inputs";
            EXPECT_EQ(namedInput(name), -1) << name;
            EXPECT_EQ(namedInput(name, kInputRowCount), i) << name;
        }
    }
}

// Each input writes a place of its own, which the analysis reads: a row
// whose place is another row's would lose a value without a word.
TEST(BeamInputsTest, EachInputHasAPlaceOfItsOwn)
{
    BeamInputs inputs;
    for (int i = 0; i < kInputRowCount; ++i) setInputValue(i, inputs, 100.0 + i);
    for (int i = 0; i < kInputRowCount; ++i) EXPECT_EQ(inputValue(i, inputs), 100.0 + i) << beamInput(i).column;
    EXPECT_EQ(inputs.limits.upper, 100.0 + namedInput("H_max_mm", kInputRowCount));
    EXPECT_EQ(inputs.beam.length, 100.0 + namedInput("L"));
    EXPECT_EQ(inputs.beam.thickness[7], 100.0 + namedInput("H8"));
    EXPECT_EQ(inputs.settings.material.densityKgM3, 100.0 + namedInput("rho"));
    EXPECT_EQ(segmentInput(3), namedInput("H3"));
    EXPECT_EQ(defaultInputValue(namedInput("E")), kSteel.modulusGpa);
}

} // namespace
} // namespace beam
