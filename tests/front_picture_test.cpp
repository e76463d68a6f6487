// The picture of a front (picture/front_picture): the front's line runs
// through its points in order on axes that hold every mark, the start and
// the design are marked where their numbers say, texts are escaped, and a
// front without a design says so.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/front_picture.hpp"
#include "tests/svg_text.hpp"

namespace beam {
namespace {

using picture::FrontPicture;
using picture::FrontPoint;

using testing::countOf;
using testing::numbersIn;

std::string between(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t start = text.find(from);
    if (start == std::string::npos) return {};
    return text.substr(start + from.size(), text.find(to, start + from.size()) - start - from.size());
}

TEST(FrontPicture, TheLineRunsThroughThePointsAndTheMarksStandAtTheirNumbers)
{
    const std::vector<FrontPoint> front = {{12, 2.5}, {20, 3.5}, {30, 5}, {44, 7.5}};
    FrontPicture p;
    p.front = front;
    p.hasStart = true;
    p.start = {12, 3.5};
    p.hasDesign = true;
    p.design = {12, 2.5};
    p.problem = "f1 >= 12 Hz & <more>";
    p.beam = "L 1000 mm, b 50 mm, steel";
    const std::string svg = picture::drawFrontPicture(p);

    const std::vector<double> path = numbersIn(between(svg, "<path class=\"front\" d=\"", "\""));
    ASSERT_EQ(path.size(), 8u);
    // Linear axes: equal steps in f1 and mass are equal steps on the page,
    // f1 to the right, mass upwards.
    const double perHertz = (path[2] - path[0]) / 8.0;
    const double perKilogram = (path[3] - path[1]) / 1.0;
    EXPECT_GT(perHertz, 0.0);
    EXPECT_LT(perKilogram, 0.0);
    EXPECT_NEAR(path[4] - path[0], 18.0 * perHertz, 0.02);
    EXPECT_NEAR(path[7] - path[1], 5.0 * perKilogram, 0.02);
    EXPECT_EQ(countOf(svg, "<circle"), front.size() + 1); // the points, and the legend's
    // The start stands 1 kg above the design, at the same f1.
    const std::vector<double> start = numbersIn(between(svg, "<g class=\"start\"><rect ", "/>"));
    const std::vector<double> design = numbersIn(between(svg, "<g class=\"design\"><path d=\"", "\""));
    ASSERT_GE(start.size(), 2u);
    ASSERT_GE(design.size(), 2u);
    EXPECT_NEAR(start[0] + 5.0, path[0], 0.02);
    EXPECT_NEAR(start[1] + 5.0, path[1] + perKilogram, 0.02);
    EXPECT_NEAR(design[0], path[0], 0.02);
    EXPECT_NEAR(design[1] + 7.0, path[1], 0.02);
    // Every mark within the plot.
    for (std::size_t i = 0; i < path.size(); i += 2) {
        EXPECT_GE(path[i], 110.0);
        EXPECT_LE(path[i], 900.0);
        EXPECT_GE(path[i + 1], 110.0);
        EXPECT_LE(path[i + 1], 540.0);
    }
    EXPECT_NE(svg.find(">f1 &gt;= 12 Hz &amp; &lt;more&gt;</text>"), std::string::npos);
    EXPECT_NE(svg.find(">design: 2.500 kg, f1 12.000 Hz</text>"), std::string::npos);
    EXPECT_EQ(countOf(svg, "\n"), countOf(svg, "\r\n"));
}

TEST(FrontPicture, AFrontWithoutADesignSaysSo)
{
    const std::string svg = picture::drawFrontPicture(FrontPicture{});
    EXPECT_EQ(svg.find("class=\"front\""), std::string::npos);
    EXPECT_NE(svg.find(">no design of the front</text>"), std::string::npos);
    EXPECT_NE(svg.find(">front: 0 designs</text>"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
}

} // namespace
} // namespace beam
