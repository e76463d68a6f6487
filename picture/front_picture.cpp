#include "picture/front_picture.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "picture/svg_document.hpp"

namespace beam::picture {

namespace {

// Page and plot, in SVG user units (pixels at 100 %).
constexpr double kPageWidth = 960.0;
constexpr double kPageHeight = 640.0;
constexpr double kPlotLeft = 110.0;
constexpr double kPlotRight = 900.0;
constexpr double kPlotTop = 110.0;
constexpr double kPlotBottom = 540.0;
constexpr double kLegendY = 610.0;

// Ticks an axis has about this many steps between.
constexpr double kAxisSteps = 5.0;
// An axis over one value spans this share of it on either side.
constexpr double kSingleValuePad = 0.05;

constexpr const char* kFrontColour = "#1f4e9c";
constexpr const char* kStartColour = "#c2410c";
constexpr const char* kDesignColour = "#2e7d32";

// "2.453": a value with three decimals, as beamvib shows a frequency.
std::string threeDecimals(double value)
{
    std::array<char, 400> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 3).ptr;
    return std::string(text.data(), end);
}

// One axis: round ticks from a multiple of the step below the lowest value
// to one above the highest, mapped onto [from, to] on the page.
struct Axis {
    long long first = 0; // the first tick, in steps
    long long last = 1;
    RoundNumber step{10, 0};
    double from = 0.0;
    double to = 1.0;

    double low() const { return static_cast<double>(first) * step.value(); }
    double high() const { return static_cast<double>(last) * step.value(); }
    double at(double value) const { return from + (value - low()) / (high() - low()) * (to - from); }
    std::string tickText(long long index) const { return decimalText(index * step.tenths, step.exponent - 1); }
};

Axis axisOver(double lowest, double highest, double from, double to)
{
    if (!(highest > lowest)) {
        const double pad = std::max(std::fabs(lowest) * kSingleValuePad, 1.0e-9);
        lowest -= pad;
        highest += pad;
    }
    Axis axis;
    axis.step = roundNumber((highest - lowest) / kAxisSteps, true);
    axis.first = static_cast<long long>(std::floor(lowest / axis.step.value()));
    axis.last = static_cast<long long>(std::ceil(highest / axis.step.value()));
    if (axis.last == axis.first) ++axis.last;
    axis.from = from;
    axis.to = to;
    return axis;
}

void drawAxes(Svg& svg, const Axis& x, const Axis& y)
{
    const std::string grid = "stroke=\"#e3e3e3\" stroke-width=\"1\"";
    const std::string tick = "stroke=\"#000000\" stroke-width=\"1\"";
    for (long long i = x.first; i <= x.last; ++i) {
        const double at = x.at(static_cast<double>(i) * x.step.value());
        if (i > x.first && i < x.last) svg.line(at, kPlotTop, at, kPlotBottom, grid);
        svg.line(at, kPlotBottom, at, kPlotBottom + 5.0, tick);
        svg.label(at, kPlotBottom + 20.0, x.tickText(i), "font-size=\"12\" text-anchor=\"middle\"");
    }
    for (long long i = y.first; i <= y.last; ++i) {
        const double at = y.at(static_cast<double>(i) * y.step.value());
        if (i > y.first && i < y.last) svg.line(kPlotLeft, at, kPlotRight, at, grid);
        svg.line(kPlotLeft - 5.0, at, kPlotLeft, at, tick);
        svg.label(kPlotLeft - 9.0, at + 4.0, y.tickText(i), "font-size=\"12\" text-anchor=\"end\"");
    }
    svg.raw("<rect x=\"" + num(kPlotLeft) + "\" y=\"" + num(kPlotTop) + "\" width=\"" + num(kPlotRight - kPlotLeft) +
            "\" height=\"" + num(kPlotBottom - kPlotTop) + "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>");
    svg.label((kPlotLeft + kPlotRight) / 2.0, kPlotBottom + 44.0, "first natural frequency f1 / Hz",
              "font-size=\"14\" text-anchor=\"middle\"");
    svg.label(0.0, 0.0, "mass / kg",
              "font-size=\"14\" text-anchor=\"middle\" transform=\"translate(40," +
                  num((kPlotTop + kPlotBottom) / 2.0) + ") rotate(-90)\"");
}

std::string circle(double x, double y, double r, const char* colour, const char* fill)
{
    return "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" fill=\"" + fill + "\" stroke=\"" +
           colour + "\" stroke-width=\"1.6\"/>";
}

std::string square(double x, double y, const char* colour)
{
    return "<rect x=\"" + num(x - 5.0) + "\" y=\"" + num(y - 5.0) + "\" width=\"10\" height=\"10\" fill=\"#ffffff\" stroke=\"" +
           colour + "\" stroke-width=\"2\"/>";
}

std::string diamond(double x, double y, const char* colour)
{
    return "<path d=\"M" + num(x) + "," + num(y - 7.0) + " L" + num(x + 7.0) + "," + num(y) + " L" + num(x) + "," +
           num(y + 7.0) + " L" + num(x - 7.0) + "," + num(y) + " Z\" fill=\"" + colour + "\" stroke=\"#000000\" stroke-width=\"1\"/>";
}

std::string pointText(const FrontPoint& point)
{
    return threeDecimals(point.mass) + " kg, f1 " + threeDecimals(point.firstFrequency) + " Hz";
}

} // namespace

std::string drawFrontPicture(const FrontPicture& picture)
{
    // The axes hold every point drawn.
    double lowF = INFINITY, highF = -INFINITY, lowM = INFINITY, highM = -INFINITY;
    const auto include = [&](const FrontPoint& p) {
        lowF = std::min(lowF, p.firstFrequency);
        highF = std::max(highF, p.firstFrequency);
        lowM = std::min(lowM, p.mass);
        highM = std::max(highM, p.mass);
    };
    for (const FrontPoint& p : picture.front) include(p);
    if (picture.hasStart) include(picture.start);
    if (picture.hasDesign) include(picture.design);
    const bool empty = !(highF >= lowF);
    if (empty) {
        lowF = lowM = 0.0;
        highF = highM = 1.0;
    }
    const Axis x = axisOver(lowF, highF, kPlotLeft, kPlotRight);
    const Axis y = axisOver(lowM, highM, kPlotBottom, kPlotTop);

    Svg svg;
    svg.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    svg.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(kPageWidth) + "\" height=\"" +
            num(kPageHeight) + "\" viewBox=\"0 0 " + num(kPageWidth) + " " + num(kPageHeight) + "\" font-family=\"" +
            kFontFamily + "\" fill=\"#000000\">");
    svg.raw("<title>Mass against first frequency: the lightest profile for each f1</title>");
    svg.raw("<rect width=\"" + num(kPageWidth) + "\" height=\"" + num(kPageHeight) + "\" fill=\"#ffffff\"/>");
    svg.label(24.0, 34.0, "Mass against first frequency: the lightest profile for each f1",
              "font-size=\"18\" font-weight=\"bold\"");
    svg.label(24.0, 60.0, picture.problem, "font-size=\"13\" fill=\"#333333\"");
    svg.label(24.0, 80.0, picture.beam, "font-size=\"13\" fill=\"#333333\"");
    drawAxes(svg, x, y);

    if (!picture.front.empty()) {
        std::string path;
        for (const FrontPoint& p : picture.front) {
            path += (path.empty() ? "M" : " L") + num(x.at(p.firstFrequency)) + "," + num(y.at(p.mass));
        }
        svg.raw("<path class=\"front\" d=\"" + path + "\" fill=\"none\" stroke=\"" + kFrontColour +
                "\" stroke-width=\"2\" stroke-linejoin=\"round\"/>");
        svg.raw("<g class=\"front-points\">");
        for (const FrontPoint& p : picture.front) svg.raw(circle(x.at(p.firstFrequency), y.at(p.mass), 3.5, kFrontColour, "#ffffff"));
        svg.raw("</g>");
    }
    if (picture.hasStart) {
        svg.raw("<g class=\"start\">" + square(x.at(picture.start.firstFrequency), y.at(picture.start.mass), kStartColour) + "</g>");
    }
    if (picture.hasDesign) {
        svg.raw("<g class=\"design\">" + diamond(x.at(picture.design.firstFrequency), y.at(picture.design.mass), kDesignColour) +
                "</g>");
    }
    if (empty) {
        svg.label((kPlotLeft + kPlotRight) / 2.0, (kPlotTop + kPlotBottom) / 2.0, "no design of the front",
                  "class=\"note\" font-size=\"13\" text-anchor=\"middle\" fill=\"#a00000\"");
    }

    // The legend: what each mark is, with its numbers.
    const std::string legend = "class=\"legend\" font-size=\"13\"";
    svg.line(24.0, kLegendY, 54.0, kLegendY, "stroke=\"" + std::string(kFrontColour) + "\" stroke-width=\"2\"");
    svg.raw(circle(39.0, kLegendY, 3.5, kFrontColour, "#ffffff"));
    svg.label(62.0, kLegendY + 5.0, "front: " + std::to_string(picture.front.size()) + " designs", legend);
    if (picture.hasStart) {
        svg.raw(square(300.0, kLegendY, kStartColour));
        svg.label(312.0, kLegendY + 5.0, "start: " + pointText(picture.start), legend);
    }
    if (picture.hasDesign) {
        svg.raw(diamond(620.0, kLegendY, kDesignColour));
        svg.label(634.0, kLegendY + 5.0, "design: " + pointText(picture.design), legend);
    }
    svg.raw("</svg>");
    return svg.text();
}

} // namespace beam::picture
