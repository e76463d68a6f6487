#include "design/design_summary.hpp"

#include <cmath>
#include <memory>

#include "inputs/beam_inputs.hpp"
#include "io/command_line.hpp"
#include "io/decimal_text.hpp"
#include "optimise/design_words.hpp"
#include "report/bending_model_words.hpp"
#include "solve/slenderness.hpp"

namespace beam {

namespace {

std::string shortest(double value) { return std::string(ShortestDecimal(value).view()); }

// What tells beamvib-plot the material: "--material=aluminium", or
// "--modulus=70 --density=2700" for one without a name.
std::string plotMaterialOptions(const Material& material)
{
    for (const NamedMaterial& named : namedMaterials()) {
        if (named.material.modulusGpa == material.modulusGpa && named.material.densityKgM3 == material.densityKgM3) {
            return "--material=" + std::string(named.name);
        }
    }
    return "--modulus=" + shortest(material.modulusGpa) + " --density=" + shortest(material.densityKgM3);
}

// "  mass       " : a line's label in its column.
std::string label(std::string_view name)
{
    std::string text = "  " + std::string(name);
    // Pads to 13 characters, and would cut a longer label.
    text.resize(13, ' ');
    return text;
}

// `words` after a label, in lines of at most 78 characters broken at blanks,
// the later ones under the first.
std::string wrappedLine(std::string_view name, const std::string& words)
{
    std::string text;
    std::string line = label(name);
    std::size_t at = 0;
    bool first = true;
    while (at < words.size()) {
        std::size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        if (!first && line.size() + 1 + word.size() > 78) {
            text += line + "\n";
            line = std::string(13, ' ');
            first = true;
        }
        line += (first ? "" : " ") + word;
        first = false;
        at = end + 1;
    }
    return text + line + "\n";
}

// "  KKT        residual 2.1e-07" and each limit's standing, one a line.
std::string optimalityLines(const DesignProblem& problem, const DesignAnswer& answer)
{
    std::string text = label("KKT") + "residual " + significantDigits(answer.kktResidual, 2) + "\n";
    const StandingSlots slots = standingSlots(problem);
    for (int i = 0; i < slots.count; ++i) {
        text += (i == 0 ? label("limits") : std::string(13, ' ')) + standingText(problem, answer, slots, i) + "\n";
    }
    return text;
}

} // namespace

std::string bendingModelCheck(const DesignProblem& problem, const DesignAnswer& answer)
{
    if (!answer.hasProfile || problem.analysis.theory != BeamTheory::eulerBernoulli) return {};
    const auto workspace = std::make_unique<AnalysisWorkspace>();
    const auto shear = std::make_unique<BeamAnalysis>();
    const TheoryDifference difference =
        checkBendingModel(answer.beam, problem.analysis, answer.analysis, *workspace, *shear);
    if (difference.beyond == 0) return {};
    return report::bendingModelWords(difference) + report::otherTheoryAdvice();
}

std::string designSummary(const DesignProblem& problem, const DesignAnswer& answer, const SummarySettings& settings)
{
    const int modeCount = settings.modeCount;
    const bool design = answer.hasProfile;
    std::string text = std::string(designStatusWord(answer.status)) + ": " +
                       (answer.status == DesignStatus::optimal ? problemText(problem) : answerText(problem, answer)) +
                       "\n";
    text += label("beam") + beamText(problem) + "\n";
    if (design) {
        text += label("H1 .. H8");
        for (const double h : answer.beam.thickness) text += fixedDecimals(h, 3) + " ";
        text += "mm\n";
        text += label("mass") + fixedDecimals(answer.mass, 3) + " kg";
        if (!std::isnan(answer.startMass)) {
            const double change = (answer.startMass - answer.mass) / answer.startMass * 100.0;
            text += ", " + fixedDecimals(std::fabs(change), 1) + (change >= 0.0 ? " % less" : " % more") + " than the start's " +
                    fixedDecimals(answer.startMass, 3) + " kg";
        }
        // The search minimises the beam's own mass: a tip mass is carried, not designed.
        if (problem.analysis.tipMass != 0.0) text += "; the beam's own, without the tip mass (it moves the frequencies only)";
        text += "\n";
        const int shown = modeCount < answer.analysis.modeCount ? modeCount : answer.analysis.modeCount;
        text += label("f1 .. f" + std::string(DecimalText(shown).view()));
        for (int k = 0; k < shown; ++k) text += fixedDecimals(answer.analysis.modes[static_cast<std::size_t>(k)].frequency, 3) + " ";
        text += "Hz\n";
        // What the load does to the design.
        if (const std::string load = loadText(problem, answer); !load.empty()) text += label("load") + load + "\n";
        text += label("active") + (answer.activeCount > 0 ? activeWords(answer) : "none") + "\n";
        if (!settings.bendingModel.empty()) text += wrappedLine("model", settings.bendingModel);
        if (settings.optimality && answer.status == DesignStatus::optimal) text += optimalityLines(problem, answer);
        if (!settings.resultFile.empty()) {
            text += label("record") + quotedArgument(settings.resultFile) +
                    ": H1 .. H8 to 0.1 mm, as beamvib records them;\n" + std::string(13, ' ') +
                    "the frequencies are the design's, not the rounded profile's\n";
            // The records hold no material: a picture of another than
            // beamvib's steel must be told it.
            if (!(problem.analysis.material.modulusGpa == kSteel.modulusGpa &&
                  problem.analysis.material.densityKgM3 == kSteel.densityKgM3)) {
                text += std::string(13, ' ') + "no material is recorded: beamvib-plot " +
                        plotMaterialOptions(problem.analysis.material) + " draws it\n";
            }
        }
    }
    // What the shop's thicknesses cost against the continuous optimum.
    if (!std::isnan(answer.continuousMass)) text += label("continuous") + shopGapText(problem, answer) + "\n";
    text += label("analyses") + std::string(DecimalText(static_cast<std::int64_t>(answer.analyses)).view()) + " in " +
            std::string(DecimalText(answer.localSearches).view()) +
            (answer.localSearches == 1 ? " local search" : " local searches") + "\n";
    return text;
}

} // namespace beam
