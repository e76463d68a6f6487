#include "picture/mode_picture.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>

#include "io/decimal_text.hpp"
#include "picture/svg_document.hpp"

namespace beam::picture {

using report::EchoedBeam;
using report::kRowNodeCount;
using report::PlottedMode;
using report::ResultSummary;

namespace {

// Page and panels, in SVG user units (pixels at 100 %). The beam and the
// plot share one horizontal scale: x/L = 0 at kPlotLeft (the clamp) and
// x/L = 1 at kPlotRight (the free end), so element joints and nodes line up.
constexpr double kPageWidth = 960.0;
constexpr double kPageHeight = 720.0;
constexpr double kPlotLeft = 110.0;
constexpr double kPlotRight = 900.0;
constexpr double kPlotWidth = kPlotRight - kPlotLeft;

constexpr double kBeamAxisY = 150.0;      // centre line of the beam
constexpr double kBeamMaxHeight = 70.0;   // drawn height of the thickest segment, at most
constexpr double kWallHalfHeight = 55.0;
constexpr double kWallDepth = 20.0;

constexpr double kLegendY = 290.0;
constexpr double kPlotTop = 310.0;
constexpr double kPlotBottom = 650.0;
constexpr double kPlotZeroY = (kPlotTop + kPlotBottom) / 2.0;

constexpr const char* kTimes = "\u00D7";

// How each mode is told apart, in colour and, for a grey print, by dash
// pattern and node marker.
struct ModeStyle {
    const char* colour;
    const char* dashes; // empty: solid
    enum class Marker { Circle, Square, Triangle } marker;
};

constexpr std::array<ModeStyle, kReportedModeCount> kModeStyles = {{
    {"#1f4e9c", "", ModeStyle::Marker::Circle},
    {"#c2410c", "10 5", ModeStyle::Marker::Square},
    {"#2e7d32", "12 4 2.5 4", ModeStyle::Marker::Triangle},
}};

// A file name fit for a text element of a UTF-8 document: a well-formed
// UTF-8 sequence stays as it is, any other byte and every control byte
// becomes U+FFFD; a name longer than kShownNameBytes keeps its end, where
// the file's own name is.
constexpr std::size_t kShownNameBytes = 60;

std::string shownFileName(std::string_view name)
{
    constexpr const char* kReplacement = "\uFFFD";
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::size_t length = 0;
        if (lead >= 0x20 && lead < 0x7f) length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf) length = 2;
        else if (lead >= 0xe0 && lead <= 0xef) length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
        bool wellFormed = length > 0 && i + length <= name.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            // The second byte's range excludes overlong forms, surrogates
            // and code points past U+10FFFF.
            unsigned char low = 0x80;
            unsigned char high = 0xbf;
            if (k == 1 && lead == 0xe0) low = 0xa0;
            if (k == 1 && lead == 0xed) high = 0x9f;
            if (k == 1 && lead == 0xf0) low = 0x90;
            if (k == 1 && lead == 0xf4) high = 0x8f;
            wellFormed = next >= low && next <= high;
        }
        if (wellFormed) {
            shown.append(name.substr(i, length));
            i += length;
        } else {
            shown += kReplacement;
            ++i;
        }
    }
    if (shown.size() > kShownNameBytes) {
        std::size_t cut = shown.size() - kShownNameBytes;
        while ((static_cast<unsigned char>(shown[cut]) & 0xc0) == 0x80) ++cut; // not inside a character
        shown = "\u2026" + shown.substr(cut);
    }
    return shown;
}

// ---------------------------------------------------------------- the beam

// Drawn heights of the eight segments and the words that say how the
// thickness axis relates to the length axis.
struct ThicknessScale {
    std::array<double, kElementCount> heights{};
    std::string note;
};

ThicknessScale thicknessScale(const EchoedBeam& beam)
{
    ThicknessScale scale;
    double thickest = 0.0;
    for (double h : beam.thickness) thickest = std::max(thickest, h);
    if (thickest <= 0.0) {
        scale.note = "thickness not to scale (no positive thickness)";
        return scale; // every segment a line
    }

    double pixelsPerMillimetre = kBeamMaxHeight / thickest;
    if (beam.length > 0.0) {
        // The length axis has kPlotWidth / L pixels per millimetre; the
        // thickness axis gets a round multiple of that, so that the thickest
        // segment is drawn at most kBeamMaxHeight high.
        const double lengthScale = kPlotWidth / beam.length;
        const RoundNumber factor = roundNumber(pixelsPerMillimetre / lengthScale, false);
        pixelsPerMillimetre = factor.value() * lengthScale;
        if (factor.tenths == 10 && factor.exponent == 0) {
            scale.note = "thickness to scale";
        } else if (factor.value() > 1.0) {
            scale.note = std::string("thickness exaggerated ") + kTimes + factor.text();
        } else {
            scale.note = std::string("thickness reduced ") + kTimes + factor.text();
        }
    } else {
        scale.note = "thickness not to scale (length not positive)";
    }
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        scale.heights[s] = std::max(beam.thickness[s], 0.0) * pixelsPerMillimetre;
    }
    return scale;
}

double segmentStart(int j) { return kPlotLeft + kPlotWidth * j / kElementCount; }

void drawWall(Svg& svg)
{
    const double top = kBeamAxisY - kWallHalfHeight;
    const double bottom = kBeamAxisY + kWallHalfHeight;
    svg.raw("<g class=\"wall\" stroke=\"#000000\" stroke-width=\"1\" clip-path=\"url(#wall-area)\">");
    // Hatching at 45 degrees every 8 units, cut to the wall by its clip path.
    const int hatchCount = static_cast<int>((bottom - top + kWallDepth) / 8.0);
    for (int i = 0; i < hatchCount; ++i) {
        const double y = top - kWallDepth + 8.0 * i;
        svg.line(kPlotLeft, y, kPlotLeft - kWallDepth, y + kWallDepth, "");
    }
    svg.raw("</g>");
    svg.line(kPlotLeft, top, kPlotLeft, bottom, "stroke=\"#000000\" stroke-width=\"2.5\"");
}

void drawBeam(Svg& svg, const EchoedBeam& beam)
{
    const ThicknessScale scale = thicknessScale(beam);
    const double drawnMax = *std::max_element(scale.heights.begin(), scale.heights.end());

    drawWall(svg);

    // Outline: along the upper face from the clamp to the free end, stepping
    // at each joint, and back along the lower face.
    std::string outline = "M" + num(kPlotLeft) + "," + num(kBeamAxisY - scale.heights[0] / 2.0);
    for (int j = 0; j < kElementCount; ++j) {
        const double half = scale.heights[static_cast<std::size_t>(j)] / 2.0;
        outline += " V" + num(kBeamAxisY - half) + " H" + num(segmentStart(j + 1));
    }
    for (int j = kElementCount - 1; j >= 0; --j) {
        const double half = scale.heights[static_cast<std::size_t>(j)] / 2.0;
        outline += " V" + num(kBeamAxisY + half) + " H" + num(segmentStart(j));
    }
    outline += " Z";
    svg.raw("<path class=\"beam\" d=\"" + outline
            + "\" fill=\"#d9d9d9\" stroke=\"#000000\" stroke-width=\"1.2\" stroke-linejoin=\"miter\"/>");

    // Element joints inside the beam, and the centre line.
    for (int j = 1; j < kElementCount; ++j) {
        const double half = std::min(scale.heights[static_cast<std::size_t>(j - 1)],
                                     scale.heights[static_cast<std::size_t>(j)]) / 2.0;
        if (half > 0.0)
            svg.line(segmentStart(j), kBeamAxisY - half, segmentStart(j), kBeamAxisY + half,
                     "stroke=\"#8c8c8c\" stroke-width=\"0.8\"");
    }
    svg.line(kPlotLeft - 8.0, kBeamAxisY, kPlotRight + 14.0, kBeamAxisY,
             "stroke=\"#707070\" stroke-width=\"0.8\" stroke-dasharray=\"14 3 2 3\"");

    // Thickness of each segment above it.
    const double labelY = kBeamAxisY - std::max(drawnMax, 0.0) / 2.0 - 10.0;
    for (int j = 0; j < kElementCount; ++j) {
        const double centre = (segmentStart(j) + segmentStart(j + 1)) / 2.0;
        std::string label = "H";
        label += std::to_string(j + 1);
        label += " = ";
        label += beam.thicknessText[static_cast<std::size_t>(j)];
        svg.label(centre, labelY, label, "font-size=\"12\" text-anchor=\"middle\"");
    }

    // Length dimension below the beam, from the wall face to the free end.
    // (The beam is never drawn taller than the wall, so the wall's foot sets the line.)
    const double dimensionY = kBeamAxisY + kWallHalfHeight + 8.0;
    const std::string thin = "stroke=\"#000000\" stroke-width=\"0.8\"";
    const double freeEndBottom = kBeamAxisY + scale.heights[kElementCount - 1] / 2.0;
    svg.line(kPlotRight, freeEndBottom + 3.0, kPlotRight, dimensionY + 6.0, thin);
    svg.line(kPlotLeft, kBeamAxisY + kWallHalfHeight + 3.0, kPlotLeft, dimensionY + 6.0, thin);
    svg.line(kPlotLeft, dimensionY, kPlotRight, dimensionY, thin);
    svg.raw("<path d=\"M" + num(kPlotLeft) + "," + num(dimensionY) + " l9,-3 v6 Z M" + num(kPlotRight) + ","
            + num(dimensionY) + " l-9,-3 v6 Z\" fill=\"#000000\"/>");
    svg.label((kPlotLeft + kPlotRight) / 2.0, dimensionY + 18.0, "L = " + beam.lengthText + " mm",
              "font-size=\"13\" text-anchor=\"middle\"");

    const double captionY = dimensionY + 42.0;
    svg.label(kPlotLeft, captionY, "thicknesses H1 \u2026 H8 in mm, H1 at the clamp; width b = " + beam.widthText + " mm",
              "font-size=\"12\" fill=\"#333333\"");
    svg.label(kPlotRight, captionY, scale.note, "font-size=\"12\" fill=\"#333333\" text-anchor=\"end\"");
}

// ----------------------------------------------------------- the mode plot

struct PlotScale {
    double range;          // the deflection axis runs from -range to +range
    RoundNumber tickStep;  // between labelled ticks
    double x(double position) const { return kPlotLeft + position * kPlotWidth; }
    double y(double deflection) const { return kPlotZeroY - deflection * (kPlotBottom - kPlotTop) / (2.0 * range); }
};

PlotScale plotScale(const ResultSummary& result)
{
    // Shapes are normalised to a largest magnitude of 1; leave room for the
    // curve between the nodes and follow a file whose values go beyond.
    double largest = 1.0;
    for (const PlottedMode& mode : result.modes) {
        if (!mode.hasResult) continue;
        for (double d : mode.deflections) largest = std::max(largest, std::fabs(d));
    }
    const double range = 1.2 * largest;
    return {range, roundNumber(range / 2.4, true)};
}

void drawAxes(Svg& svg, const PlotScale& scale)
{
    const std::string grid = "stroke=\"#e3e3e3\" stroke-width=\"1\"";
    const std::string tick = "stroke=\"#000000\" stroke-width=\"1\"";

    // x/L: a grid line and a tick at every node.
    for (int k = 0; k <= kElementCount; ++k) {
        const double x = scale.x(static_cast<double>(k) / kElementCount);
        if (k > 0 && k < kElementCount) svg.line(x, kPlotTop, x, kPlotBottom, grid);
        svg.line(x, kPlotBottom, x, kPlotBottom + 5.0, tick);
        svg.label(x, kPlotBottom + 20.0, decimalText(125LL * k, -3), "font-size=\"12\" text-anchor=\"middle\"");
    }

    // Deflection: labelled ticks at round steps, the zero line darker.
    const double step = scale.tickStep.value();
    const long long last = static_cast<long long>(std::floor(scale.range / step + 1e-9));
    for (long long i = -last; i <= last; ++i) {
        const double y = scale.y(static_cast<double>(i) * step);
        if (i != 0) svg.line(kPlotLeft, y, kPlotRight, y, grid);
        svg.line(kPlotLeft - 5.0, y, kPlotLeft, y, tick);
        svg.label(kPlotLeft - 9.0, y + 4.0, decimalText(i * scale.tickStep.tenths, scale.tickStep.exponent - 1),
                  "font-size=\"12\" text-anchor=\"end\"");
    }
    svg.line(kPlotLeft, kPlotZeroY, kPlotRight, kPlotZeroY, "class=\"zero-line\" stroke=\"#555555\" stroke-width=\"1.2\"");

    svg.raw("<rect x=\"" + num(kPlotLeft) + "\" y=\"" + num(kPlotTop) + "\" width=\"" + num(kPlotWidth)
            + "\" height=\"" + num(kPlotBottom - kPlotTop) + "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>");
    svg.label((kPlotLeft + kPlotRight) / 2.0, kPlotBottom + 44.0, "x / L", "font-size=\"14\" text-anchor=\"middle\"");
    svg.label(0.0, 0.0, "normalised deflection",
              "font-size=\"14\" text-anchor=\"middle\" transform=\"translate(40," + num(kPlotZeroY) + ") rotate(-90)\"");
}

std::string strokeOf(const ModeStyle& style, double width)
{
    std::string stroke = "stroke=\"" + std::string(style.colour) + "\" stroke-width=\"" + num(width) + "\"";
    if (style.dashes[0] != '\0') stroke += " stroke-dasharray=\"" + std::string(style.dashes) + "\"";
    return stroke;
}

void drawMarker(Svg& svg, const ModeStyle& style, double x, double y)
{
    const std::string paint = "fill=\"#ffffff\" stroke=\"" + std::string(style.colour) + "\" stroke-width=\"1.6\"";
    switch (style.marker) {
    case ModeStyle::Marker::Circle:
        svg.raw("<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"3.8\" " + paint + "/>");
        break;
    case ModeStyle::Marker::Square:
        svg.raw("<rect x=\"" + num(x - 3.5) + "\" y=\"" + num(y - 3.5) + "\" width=\"7\" height=\"7\" " + paint + "/>");
        break;
    case ModeStyle::Marker::Triangle:
        svg.raw("<path d=\"M" + num(x) + "," + num(y - 4.6) + " L" + num(x + 4.2) + "," + num(y + 2.6) + " L"
                + num(x - 4.2) + "," + num(y + 2.6) + " Z\" " + paint + "/>");
        break;
    }
}

// `slope` at one end of a segment with `secant`, brought to the same sign as
// the secant and to at most three times it.
double limitedSlope(double slope, double secant)
{
    const double ratio = slope / secant;
    if (ratio < 0.0) return 0.0;
    if (ratio > 3.0) return 3.0 * secant;
    return slope;
}

// A curve through the nine nodes that never leaves the range of the two
// node values at the ends of each segment: the monotone piecewise cubic
// Hermite interpolant of Fritsch and Carlson (1980), written as Bézier
// curves. At the clamp the slope is zero, as the clamped beam leaves the wall
// level; at the free end it is the slope that leaves the last segment
// without curvature there, as the free end carries no bending moment.
std::string curvePath(const PlottedMode& mode, const PlotScale& scale)
{
    constexpr std::size_t last = kRowNodeCount - 1;
    const auto& x = mode.positions;
    const auto& y = mode.deflections;

    // Secant of each segment.
    std::array<double, last> secant{};
    for (std::size_t i = 0; i < last; ++i) secant[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);

    // Initial interior slopes: the mean of the two secants, zero where the
    // data turn or stand still, so that a node at an extremum stays one.
    std::array<double, kRowNodeCount> slope{};
    for (std::size_t i = 1; i < last; ++i) {
        const bool turns = secant[i - 1] * secant[i] <= 0.0;
        slope[i] = turns ? 0.0 : (secant[i - 1] + secant[i]) / 2.0;
    }

    // Each segment in turn: with alpha and beta the end slopes over the
    // secant, the cubic is monotone when both lie in [0, 3] (a flat segment
    // takes slope zero at both ends). Reducing a slope keeps every segment
    // already done monotone, so one sweep suffices; the free-end slope is set
    // once the slope before it is final.
    for (std::size_t i = 0; i < last; ++i) {
        if (secant[i] == 0.0) {
            slope[i] = 0.0;
            slope[i + 1] = 0.0;
            continue;
        }
        slope[i] = limitedSlope(slope[i], secant[i]);
        if (i + 1 == last) slope[last] = (3.0 * secant[i] - slope[i]) / 2.0;
        slope[i + 1] = limitedSlope(slope[i + 1], secant[i]);
    }

    std::string d = "M" + num(scale.x(x[0])) + "," + num(scale.y(y[0]));
    for (std::size_t i = 0; i < last; ++i) {
        const double third = (x[i + 1] - x[i]) / 3.0;
        d += " C" + num(scale.x(x[i] + third)) + "," + num(scale.y(y[i] + slope[i] * third)) + " "
             + num(scale.x(x[i + 1] - third)) + "," + num(scale.y(y[i + 1] - slope[i + 1] * third)) + " "
             + num(scale.x(x[i + 1])) + "," + num(scale.y(y[i + 1]));
    }
    return d;
}

void drawModes(Svg& svg, const ResultSummary& result, const PlotScale& scale)
{
    for (std::size_t k = 0; k < kReportedModeCount; ++k) {
        const PlottedMode& mode = result.modes[k];
        if (!mode.hasResult) continue;
        const ModeStyle& style = kModeStyles[k];
        svg.raw("<path class=\"mode-curve\" d=\""
                + curvePath(mode, scale) + "\" fill=\"none\" " + strokeOf(style, 2.2)
                + " stroke-linejoin=\"round\" clip-path=\"url(#plot-area)\"/>");
        svg.raw("<g class=\"mode-nodes\">");
        for (std::size_t n = 0; n < kRowNodeCount; ++n) {
            drawMarker(svg, style, scale.x(mode.positions[n]), scale.y(mode.deflections[n]));
        }
        svg.raw("</g>");
    }
}

void drawLegend(Svg& svg, const ResultSummary& result)
{
    svg.label(24.0, kLegendY + 5.0, "Mode shapes", "font-size=\"14\" font-weight=\"bold\"");
    for (std::size_t k = 0; k < kReportedModeCount; ++k) {
        const PlottedMode& mode = result.modes[k];
        const ModeStyle& style = kModeStyles[k];
        const double left = 260.0 + 220.0 * static_cast<double>(k);
        const std::string name = "mode " + std::to_string(mode.ordinal) + ": ";
        if (mode.hasResult) {
            svg.line(left, kLegendY, left + 40.0, kLegendY, strokeOf(style, 2.2));
            drawMarker(svg, style, left + 20.0, kLegendY);
            svg.label(left + 48.0, kLegendY + 5.0, name + mode.frequencyText + " Hz", "class=\"legend\" font-size=\"14\"");
        } else {
            svg.label(left + 48.0, kLegendY + 5.0, name + "no result",
                      "class=\"legend\" font-size=\"14\" fill=\"#555555\" font-style=\"italic\"");
        }
    }
}

// The first echoed dimension whose text passes `test`, with its name, or
// an empty name.
struct EchoedValue {
    std::string name;
    std::string text;
};

template <typename Test>
EchoedValue firstEchoed(const EchoedBeam& beam, Test test)
{
    if (test(beam.lengthText)) return {"L", beam.lengthText};
    if (test(beam.widthText)) return {"b", beam.widthText};
    for (std::size_t j = 0; j < beam.thicknessText.size(); ++j) {
        if (test(beam.thicknessText[j])) return {"H" + std::to_string(j + 1), beam.thicknessText[j]};
    }
    return {};
}

// A field's text that stands for zero: a number with no digit but 0
// ("0.0", "-0.000").
bool readsZero(const std::string& text)
{
    return text.find('0') != std::string::npos && text.find_first_not_of("-0.") == std::string::npos;
}

bool readsNegative(const std::string& text) { return !text.empty() && text.front() == '-'; }

// The note goes at the top of the plot area, where the curves are looked for.
void drawNote(Svg& svg, const std::string& note)
{
    if (note.empty()) return;
    svg.label((kPlotLeft + kPlotRight) / 2.0, kPlotTop + 22.0, note,
              "class=\"note\" font-size=\"13\" text-anchor=\"middle\" fill=\"#a00000\"");
}

} // namespace

FileVerdict judgeResultFile(const ResultSummary& result)
{
    FileVerdict verdict;
    bool anyNoResult = false;
    for (std::size_t k = 0; k < kReportedModeCount; ++k) {
        const PlottedMode& mode = result.modes[k];
        verdict.drawn[k] = mode.hasResult && mode.frequency != 0.0;
        anyNoResult = anyNoResult || !verdict.drawn[k];
    }
    const EchoedValue negative = firstEchoed(result.beam, readsNegative);
    const EchoedValue zero = firstEchoed(result.beam, readsZero);
    if (!negative.name.empty()) {
        verdict.drawn.fill(false);
        verdict.note = negative.name + " reads " + negative.text + " mm: a beam with a negative dimension is broken, "
                       "so no mode is a result";
    } else if (!zero.name.empty() && anyNoResult) {
        verdict.drawn.fill(false);
        verdict.note = zero.name + " reads " + zero.text + " mm beside a mode without a result: the beam is broken, "
                       "so no mode is drawn";
    } else if (!zero.name.empty()) {
        verdict.note = zero.name + " reads " + zero.text + " mm: the file cannot tell zero (a broken beam) "
                       "from under 0.05 mm";
    }
    return verdict;
}

std::string materialCaption(const Material& material, std::string_view materialName)
{
    const std::string named = materialName.empty() ? std::string() : std::string(materialName) + ", ";
    return named + "E = " + std::string(ShortestDecimal(material.modulusGpa).view()) + " GPa, \u03C1 = " +
           std::string(ShortestDecimal(material.densityKgM3).view()) + " kg/m\u00B3";
}

std::string drawModePicture(const ResultSummary& result, std::string_view resultFile, const Material& material,
                            std::string_view materialName)
{
    return drawModePicture(result, resultFile, materialCaption(material, materialName));
}

std::string drawModePicture(const ResultSummary& result, std::string_view resultFile, std::string_view materialWords)
{
    Svg svg;
    svg.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    svg.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(kPageWidth) + "\" height=\""
            + num(kPageHeight) + "\" viewBox=\"0 0 " + num(kPageWidth) + " " + num(kPageHeight) + "\" font-family=\""
            + kFontFamily + "\" fill=\"#000000\">");
    svg.raw("<title>Cantilever beam and its three mode shapes</title>");
    svg.raw("<defs>");
    svg.raw("<clipPath id=\"plot-area\"><rect x=\"" + num(kPlotLeft) + "\" y=\"" + num(kPlotTop) + "\" width=\""
            + num(kPlotWidth) + "\" height=\"" + num(kPlotBottom - kPlotTop) + "\"/></clipPath>");
    svg.raw("<clipPath id=\"wall-area\"><rect x=\"" + num(kPlotLeft - kWallDepth) + "\" y=\""
            + num(kBeamAxisY - kWallHalfHeight) + "\" width=\"" + num(kWallDepth) + "\" height=\""
            + num(2.0 * kWallHalfHeight) + "\"/></clipPath>");
    svg.raw("</defs>");
    svg.raw("<rect width=\"" + num(kPageWidth) + "\" height=\"" + num(kPageHeight) + "\" fill=\"#ffffff\"/>");
    svg.label(24.0, 34.0, "Cantilever beam: side view and mode shapes", "font-size=\"18\" font-weight=\"bold\"");
    svg.label(24.0, 64.0, "Beam", "font-size=\"14\" font-weight=\"bold\"");
    // The material the results are computed for, and where they came from.
    const std::string caption = "font-size=\"12\" fill=\"#333333\" text-anchor=\"end\"";
    svg.label(kPageWidth - 24.0, 28.0, materialWords, caption);
    svg.label(kPageWidth - 24.0, 46.0, "results from " + shownFileName(resultFile), caption);

    // Only the modes the file shows as results are drawn.
    const FileVerdict verdict = judgeResultFile(result);
    ResultSummary shown = result;
    for (std::size_t k = 0; k < kReportedModeCount; ++k) shown.modes[k].hasResult = verdict.drawn[k];

    drawBeam(svg, shown.beam);
    const PlotScale scale = plotScale(shown);
    drawLegend(svg, shown);
    drawAxes(svg, scale);
    drawModes(svg, shown, scale);
    drawNote(svg, verdict.note);
    svg.raw("</svg>");
    return svg.text();
}

} // namespace beam::picture
