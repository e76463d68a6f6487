#include "optimise/design_words.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlopt.h>

#include "inputs/beam_inputs.hpp"
#include "io/decimal_text.hpp"

namespace beam {

namespace {

// The string copies the characters while the temporary ShortestDecimal still exists; returning the
// view itself would outlive it.
std::string shortest(double value) { return std::string(ShortestDecimal(value).view()); }

// "f2", "H3": a letter and a number. (Built by appending: GCC 12 warns
// falsely about a literal added to a temporary string.)
std::string numbered(char letter, int number)
{
    // Round brackets make one copy of the letter; braces would make a string of two characters,
    // the first with code 1.
    std::string name(1, letter);
    name += DecimalText(number).view();
    return name;
}

std::string modeName(int mode) { return numbered('f', mode); }

// Two significant digits in exponent form: "9.3e-01", as a residual reads.
std::string significant(double value)
{
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific, 1).ptr;
    return std::string(text.data(), static_cast<std::size_t>(end - text.data()));
}

std::string segmentName(int segment) { return numbered('H', segment); }

// "f1 >= 12.274 Hz", the limit as the user gave it ("f1 = 12.274 Hz" an
// equality).
std::string limitText(const FrequencyLimit& limit)
{
    return modeName(limit.mode) + (limit.equal ? " = " : limit.atLeast ? " >= " : " <= ") + shortest(limit.hertz) + " Hz";
}

// The best value that misses a target, with the decimals it takes to show
// that it misses: three as beamvib prints a frequency, more where those
// would round onto the target or past it ("at most 12.2739999 Hz" for
// 12.274).
std::string reachText(double reach, double target)
{
    for (int decimals = 3; decimals <= 17; ++decimals) {
        const std::string text = fixedDecimals(reach, decimals);
        const double shown = std::strtod(text.c_str(), nullptr);
        if (reach < target ? shown < target : shown > target) return text;
    }
    return shortest(reach);
}

std::string massLimitText(const DesignProblem& problem) { return "mass <= " + shortest(problem.massLimit) + " kg"; }

// "tip deflection <= 5 mm", "stress <= 235 MPa", each under the tip load.
std::string deflectionLimitText(const DesignProblem& problem)
{
    return "tip deflection <= " + shortest(problem.deflectionMax) + " mm";
}
std::string stressLimitText(const DesignProblem& problem) { return "stress <= " + shortest(problem.stressMax) + " MPa"; }
std::string loadText(const DesignProblem& problem) { return "under " + shortest(problem.analysis.tipLoad) + " N"; }

std::string bandText(const FrequencyBand& band)
{
    return "no mode in " + shortest(band.low) + "-" + shortest(band.high) + " Hz";
}

// " with mass <= 2 kg, f1 >= 10 Hz": the limits held while the unmet one was sought.
std::string heldText(const DesignProblem& problem, const UnmetConstraint& unmet)
{
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? " with " : ", ") + part; };
    if (unmet.withMass) add(massLimitText(problem));
    if (unmet.withDeflection) add(deflectionLimitText(problem) + " " + loadText(problem));
    for (int k = 0; k < unmet.withCount && k < problem.limitCount; ++k) add(limitText(problem.limits[static_cast<std::size_t>(k)]));
    return text;
}

// "2, 2.5, 3": the shop's thicknesses, thinnest first, each once.
std::string shopListText(const DesignProblem& problem)
{
    std::array<double, kMaxShopThicknesses> list{};
    const int count = std::clamp(problem.shopThicknessCount, 0, kMaxShopThicknesses);
    std::copy(problem.shopThickness.begin(), problem.shopThickness.begin() + count, list.begin());
    std::sort(list.begin(), list.begin() + count);
    const auto end = std::unique(list.begin(), list.begin() + count);
    std::string text;
    for (auto it = list.begin(); it != end; ++it) text += (it == list.begin() ? "" : ", ") + shortest(*it);
    return text;
}

std::string unmetText(const DesignProblem& problem, const UnmetConstraint& unmet)
{
    std::string within(1, ' ');
    within += boundsText(problem);
    // The stress limit is a least thickness of every segment, so what the
    // search reaches, it reaches within those too. The deflection's reach
    // alone is the heaviest profile's, which the stress limit does not move;
    // with the mass limit, the least thicknesses take their share of it.
    if (problem.stressMax > 0.0 && unmet.kind != UnmetKind::stress &&
        (unmet.kind != UnmetKind::deflection || unmet.withMass)) {
        within += ", " + stressLimitText(problem) + " " + loadText(problem);
    }
    switch (unmet.kind) {
    case UnmetKind::limit: {
        // The limit and its pair, if they are one equality: that is what
        // cannot be met.
        FrequencyLimit limit = problem.limits[static_cast<std::size_t>(unmet.index - 1)];
        limit.equal = limit.equal || equalityPartner(problem, unmet.index - 1) >= 0;
        const bool below = limit.equal ? unmet.reach < limit.hertz : limit.atLeast;
        return limitText(limit) + " cannot be met" + heldText(problem, unmet) + ": " + (below ? "at most " : "at least ") +
               reachText(unmet.reach, limit.hertz) + " Hz" + within;
    }
    case UnmetKind::massLimit:
        return massLimitText(problem) + " cannot be met: at least " + reachText(unmet.reach, problem.massLimit) + " kg" + within;
    case UnmetKind::band: {
        const std::string band = bandText(FrequencyBand{unmet.low, unmet.high}) + " cannot be met";
        const std::string above = modeName(unmet.gapMode + 1);
        if (!std::isnan(unmet.lowest) && !std::isnan(unmet.reach)) {
            return band + ": " + above + " stays in it, from " + fixedDecimals(unmet.lowest, 3) + " to " +
                   fixedDecimals(unmet.reach, 3) + " Hz," + within;
        }
        if (std::isnan(unmet.reach)) {
            return band + heldText(problem, unmet) + ": " + modeName(unmet.gapMode) + " is at least " +
                   fixedDecimals(unmet.lowest, 3) + " Hz" + within;
        }
        const std::string below =
            unmet.gapLowHeld ? "with " + modeName(unmet.gapMode) + " <= " + shortest(unmet.low) + " Hz, " : "";
        return band + heldText(problem, unmet) + ": " + below + above + " reaches at most " + fixedDecimals(unmet.reach, 3) +
               " Hz" + within;
    }
    case UnmetKind::profile: {
        const auto s = static_cast<std::size_t>(unmet.index - 1);
        const double least = problem.fixed[s] ? problem.fixedThickness[s] : problem.lower[s];
        return "a monotone profile cannot be met: " + segmentName(unmet.index) + " must be at least " + shortest(least) +
               " mm, thicker than a segment before it can be";
    }
    case UnmetKind::steps:
        return "steps of at most " + shortest(problem.stepRatio) + " times cannot be met: " + segmentName(unmet.index) +
               " would have to be at least " + fixedDecimals(unmet.low, 3) + " mm and at most " +
               fixedDecimals(unmet.high, 3) + " mm" + within;
    case UnmetKind::deflection:
        return deflectionLimitText(problem) + " " + loadText(problem) + " cannot be met" + heldText(problem, unmet) +
               ": at least " + reachText(unmet.reach, problem.deflectionMax) + " mm" + within;
    case UnmetKind::stress:
        return stressLimitText(problem) + " " + loadText(problem) + " cannot be met at " + segmentName(unmet.index) +
               ": at least " + reachText(unmet.reach, problem.stressMax) + " MPa" + within;
    case UnmetKind::shop:
        if (unmet.index > 0) {
            return "the shop's thicknesses cannot be met: none lies within the bounds of " + segmentName(unmet.index) +
                   within;
        }
        return "the shop's thicknesses cannot be met: no profile of them meets the limits" + within;
    }
    return {};
}

// "the search stopped at its limit of 500 analyses: the profile is the best
// found so far, not an optimum", or "... before a start met the limits".
std::string stopText(const DesignProblem& problem, const DesignAnswer& answer)
{
    std::string text;
    switch (answer.stop) {
    case DesignStop::none: break;
    case DesignStop::analyses:
        text = "the search stopped at its limit of " +
               std::string(DecimalText(static_cast<std::int64_t>(problem.maxAnalyses)).view()) +
               (problem.maxAnalyses == 1 ? " analysis" : " analyses");
        break;
    case DesignStop::timeLimit: text = "the search stopped at its time limit of " + shortest(problem.timeLimit) + " s"; break;
    case DesignStop::interrupted: text = "the search was interrupted"; break;
    }
    return text + (answer.hasProfile ? ": the profile is the best found so far, not an optimum"
                                     : " before a start met the limits");
}

// The named material of these constants, or none.
const NamedMaterial* namedMaterialOf(const Material& material)
{
    for (const NamedMaterial& named : namedMaterials()) {
        if (named.material.modulusGpa == material.modulusGpa && named.material.densityKgM3 == material.densityKgM3) {
            return &named;
        }
    }
    return nullptr;
}

// "steel", or the constants of a material without a name.
std::string materialText(const Material& material)
{
    const NamedMaterial* named = namedMaterialOf(material);
    if (named != nullptr) return std::string(named->name);
    return "E " + shortest(material.modulusGpa) + " GPa, rho " + shortest(material.densityKgM3) + " kg/m^3";
}

// ", tip mass 0.5 kg": each input besides the beam's dimensions and its
// material that is not at its default, as the design's analyses take it. A
// named material's own values (brass's Poisson's ratio) are its defaults.
std::string otherInputsText(const DesignProblem& problem)
{
    std::string text;
    const BeamInputs inputs{problem.beam, problem.analysis};
    BeamInputs defaults;
    const NamedMaterial* named = namedMaterialOf(problem.analysis.material);
    if (named != nullptr) defaults.settings.material = named->material;
    for (int i = 0; i < kBeamInputCount; ++i) {
        const BeamInput& input = beamInput(i);
        if (input.required || input.group == kMaterialGroup) continue;
        const double value = inputValue(i, inputs);
        if (value == inputValue(i, defaults)) continue;
        text.append(", ").append(input.words).append(" ").append(shortest(value));
        // A ratio (its unit 1) is a number of nothing.
        if (input.unit != "1") text.append(" ").append(input.unit);
    }
    return text;
}

} // namespace

std::string activeWord(const ActiveConstraint& active)
{
    switch (active.kind) {
    case ActiveKind::frequencyAtLeast: return modeName(active.index) + ">=" + shortest(active.value);
    case ActiveKind::frequencyAtMost: return modeName(active.index) + "<=" + shortest(active.value);
    case ActiveKind::frequencyEqual: return modeName(active.index) + "=" + shortest(active.value);
    case ActiveKind::massAtMost: return "mass<=" + shortest(active.value);
    case ActiveKind::lowerBound: return segmentName(active.index) + ">=" + shortest(active.value);
    case ActiveKind::upperBound: return segmentName(active.index) + "<=" + shortest(active.value);
    case ActiveKind::monotone: return segmentName(active.index) + ">=" + segmentName(active.index + 1);
    case ActiveKind::stepDown:
        return segmentName(active.index) + "/" + segmentName(active.index + 1) + "<=" + shortest(active.value);
    case ActiveKind::stepUp:
        return segmentName(active.index + 1) + "/" + segmentName(active.index) + "<=" + shortest(active.value);
    case ActiveKind::deflectionAtMost: return "deflection<=" + shortest(active.value);
    case ActiveKind::stressAtMost: return "stress_" + segmentName(active.index) + "<=" + shortest(active.value);
    }
    return {};
}

std::string activeWords(const DesignAnswer& answer, char separator)
{
    std::string words;
    for (int k = 0; k < answer.activeCount; ++k) {
        if (k > 0) words += separator;
        words += activeWord(answer.active[static_cast<std::size_t>(k)]);
    }
    return words;
}

std::string boundsText(const DesignProblem& problem)
{
    bool first = true;
    bool same = true;
    double lower = 0.0;
    double upper = 0.0;
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (problem.fixed[s]) continue;
        if (first) {
            lower = problem.lower[s];
            upper = problem.upper[s];
            first = false;
        }
        same = same && problem.lower[s] == lower && problem.upper[s] == upper;
    }
    std::string text = first ? "within the fixed segments"
                       : same ? "within " + shortest(lower) + "-" + shortest(upper) + " mm"
                              : "within the segments' bounds";
    if (problem.monotone) text += ", monotone";
    if (problem.stepRatio > 0.0) text += ", steps of at most " + shortest(problem.stepRatio) + " times";
    if (problem.thicknessStep > 0.0) text += ", thicknesses a multiple of " + shortest(problem.thicknessStep) + " mm";
    if (problem.shopThicknessCount > 0) text += ", thicknesses of " + shopListText(problem) + " mm";
    for (int j = 0; j < kElementCount; ++j) {
        const auto s = static_cast<std::size_t>(j);
        if (problem.fixed[s]) text += ", " + segmentName(j + 1) + " = " + shortest(problem.fixedThickness[s]) + " mm";
    }
    return text;
}

std::string outOfRangeText(const DesignProblem& problem, const ProblemCheck& check, std::string_view name)
{
    const std::string beyond = " beyond the range of a double";
    const auto s = static_cast<std::size_t>(check.index - 1);
    switch (check.fault) {
    case ProblemFault::input:
        return outOfRangeWords(check.index, BeamInputs{problem.beam, problem.analysis},
                               check.noFrequencies ? OutOfRange::noFrequencies : OutOfRange::derived, name);
    case ProblemFault::startProfile:
        return (name.empty() ? "the start's " + segmentName(check.index) : std::string(name)) + " = " +
               shortest(problem.beam.thickness[s]) + " mm puts the beam's mass or matrices" + beyond;
    case ProblemFault::fixedThickness:
        return "the fixed " + segmentName(check.index) + " = " + shortest(problem.fixedThickness[s]) +
               " mm puts the beam's mass or matrices" + beyond;
    case ProblemFault::bounds:
        return "the bounds of " + segmentName(check.index) + ", " + shortest(problem.lower[s]) + "-" +
               shortest(problem.upper[s]) + " mm, put the beam's mass or matrices" + beyond;
    default: return {};
    }
}

std::string problemText(const DesignProblem& problem)
{
    std::string parts[kMaxFrequencyLimits + kMaxFrequencyBands + 3];
    int count = 0;
    if (problem.objective == DesignObjective::maximumFirstFrequency) parts[count++] = massLimitText(problem);
    for (int k = 0; k < problem.limitCount; ++k) parts[count++] = limitText(problem.limits[static_cast<std::size_t>(k)]);
    for (int b = 0; b < problem.bandCount; ++b) parts[count++] = bandText(problem.bands[static_cast<std::size_t>(b)]);
    if (problem.deflectionMax > 0.0) parts[count++] = deflectionLimitText(problem);
    if (problem.stressMax > 0.0) parts[count++] = stressLimitText(problem);
    if (problem.deflectionMax > 0.0 || problem.stressMax > 0.0) parts[count - 1] += " " + loadText(problem);
    std::string text = problem.objective == DesignObjective::maximumFirstFrequency ? "the highest f1" : "the lightest profile";
    for (int i = 0; i < count; ++i) text += (i == 0 ? " with " : i + 1 == count ? " and " : ", ") + parts[i];
    return text + " " + boundsText(problem);
}

StandingSlots standingSlots(const DesignProblem& problem)
{
    StandingSlots slots;
    const auto add = [&slots](StandingSlot::Kind kind, int index) {
        if (slots.count < kMaxStandingSlots) slots.slot[static_cast<std::size_t>(slots.count++)] = StandingSlot{kind, index};
    };
    for (int k = 0; k < problem.limitCount && k < kMaxFrequencyLimits; ++k) add(StandingSlot::Kind::limit, k);
    if (problem.objective == DesignObjective::maximumFirstFrequency) add(StandingSlot::Kind::mass, 0);
    for (int b = 0; b < problem.bandCount && b < kMaxFrequencyBands; ++b) {
        add(StandingSlot::Kind::bandLow, b);
        add(StandingSlot::Kind::bandHigh, b);
    }
    return slots;
}

namespace {

std::string slotBaseName(const DesignProblem& problem, const StandingSlot& slot)
{
    switch (slot.kind) {
    case StandingSlot::Kind::limit: {
        const FrequencyLimit& limit = problem.limits[static_cast<std::size_t>(slot.index)];
        return modeName(limit.mode) + (limit.equal ? "_eq" : limit.atLeast ? "_min" : "_max");
    }
    case StandingSlot::Kind::mass: return "mass_max";
    case StandingSlot::Kind::bandLow:
    case StandingSlot::Kind::bandHigh: {
        std::string name = "band";
        name += DecimalText(slot.index + 1).view();
        return name + (slot.kind == StandingSlot::Kind::bandLow ? "_low" : "_high");
    }
    }
    return {};
}

} // namespace

std::string standingName(const DesignProblem& problem, const StandingSlots& slots, int i)
{
    const std::string base = slotBaseName(problem, slots.slot[static_cast<std::size_t>(i)]);
    int seen = 0;
    for (int j = 0; j < i; ++j) seen += slotBaseName(problem, slots.slot[static_cast<std::size_t>(j)]) == base ? 1 : 0;
    if (seen == 0) return base;
    std::string name = base + "_";
    name += DecimalText(seen + 1).view();
    return name;
}

const char* marginUnit(const StandingSlot& slot) { return slot.kind == StandingSlot::Kind::mass ? "kg" : "Hz"; }

std::string multiplierUnit(const DesignProblem& problem, const StandingSlot& slot)
{
    const std::string objective = problem.objective == DesignObjective::maximumFirstFrequency ? "Hz" : "kg";
    return objective + "_per_" + marginUnit(slot);
}

const LimitStanding& standingOf(const DesignAnswer& answer, const StandingSlot& slot)
{
    const auto s = static_cast<std::size_t>(slot.index);
    switch (slot.kind) {
    case StandingSlot::Kind::limit: return answer.limitStanding[s];
    case StandingSlot::Kind::mass: return answer.massLimitStanding;
    case StandingSlot::Kind::bandLow: return answer.bandLowStanding[s];
    case StandingSlot::Kind::bandHigh: return answer.bandHighStanding[s];
    }
    return answer.massLimitStanding;
}

std::string significantDigits(double value, int digits)
{
    std::array<char, 64> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, digits).ptr;
    return std::string(text.data(), static_cast<std::size_t>(end - text.data()));
}

std::string fixedDecimals(double value, int decimals)
{
    std::array<char, 400> text{};
    // Beyond 1e15 the digits before the point are more than a double holds
    // (a deflection of 1e+300 mm would take 300 of them): the same decimals
    // after an exponent instead.
    const std::chars_format format =
        std::fabs(value) >= kFixedDecimalsLimit ? std::chars_format::scientific : std::chars_format::fixed;
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, format, decimals).ptr;
    if (end == text.data()) return shortest(value);
    return std::string(text.data(), static_cast<std::size_t>(end - text.data()));
}

namespace {

// What no start met: "the limits", or under a deflection limit that the
// frequencies or the mass may keep from being met, the limits by name:
// "tip deflection <= 2 mm under 100 N together with f1 <= 12 Hz".
std::string unmetTogetherText(const DesignProblem& problem)
{
    std::string others;
    const auto add = [&others](const std::string& part) { others += (others.empty() ? "" : ", ") + part; };
    if (problem.deflectionMax > 0.0) {
        if (problem.objective == DesignObjective::maximumFirstFrequency) add(massLimitText(problem));
        for (int k = 0; k < problem.limitCount && k < kMaxFrequencyLimits; ++k) {
            add(limitText(problem.limits[static_cast<std::size_t>(k)]));
        }
        for (int b = 0; b < problem.bandCount && b < kMaxFrequencyBands; ++b) {
            add(bandText(problem.bands[static_cast<std::size_t>(b)]));
        }
    }
    if (others.empty()) return "the limits";
    return deflectionLimitText(problem) + " " + loadText(problem) + " together with " + others;
}

} // namespace

std::string answerText(const DesignProblem& problem, const DesignAnswer& answer)
{
    switch (answer.status) {
    case DesignStatus::optimal: return {};
    case DesignStatus::infeasible: return unmetText(problem, answer.unmet);
    case DesignStatus::notConverged: {
        if (answer.stop != DesignStop::none) return stopText(problem, answer);
        if (answer.shopStopped) {
            return "the search of the shop's thicknesses stopped before it had searched every profile that could be "
                   "better, after " + std::string(DecimalText(answer.shopProfiles).view()) + " profiles";
        }
        std::string text = "no start converged to a profile that meets " + unmetTogetherText(problem) + " (NLopt: " +
                           optimiserResultWord(answer.optimiserResult) + ")";
        if (!std::isnan(answer.kktResidual)) {
            text += "; the ends that met them missed the first-order conditions, KKT residual at least " +
                    significant(answer.kktResidual);
        }
        if (answer.failedAnalyses > 0) {
            // Of steel without a tip mass only the profile's shape can do it;
            // of another material or with a tip mass, their values too.
            text += "; " + std::string(DecimalText(answer.failedAnalyses).view()) +
                    (answer.failedAnalyses == 1 ? " profile" : " profiles") +
                    " tried gave no frequencies (a segment too thin beside thick ones" +
                    (triedInputsAreOrdinary(problem.analysis)
                         ? ")"
                         : ", or the material or the tip mass too far from an ordinary beam's for them)");
        }
        return text;
    }
    }
    return {};
}

const char* optimiserResultWord(int result)
{
    switch (result) {
    case NLOPT_SUCCESS: return "success";
    case NLOPT_STOPVAL_REACHED: return "stopval-reached";
    case NLOPT_FTOL_REACHED: return "ftol-reached";
    case NLOPT_XTOL_REACHED: return "xtol-reached";
    // A positive code in NLopt, yet localSearch does not count a run that ends with it as solved.
    case NLOPT_MAXEVAL_REACHED: return "maxeval-reached";
    case NLOPT_MAXTIME_REACHED: return "maxtime-reached";
    case NLOPT_FAILURE: return "failure";
    case NLOPT_INVALID_ARGS: return "invalid-arguments";
    case NLOPT_OUT_OF_MEMORY: return "out-of-memory";
    case NLOPT_ROUNDOFF_LIMITED: return "roundoff-limited";
    case NLOPT_FORCED_STOP: return "forced-stop";
    // Zero and any code not listed above end here.
    default: return "no-result";
    }
}

std::string beamText(const DesignProblem& problem)
{
    return "L " + shortest(problem.beam.length) + " mm, b " + shortest(problem.beam.width) + " mm, " +
           materialText(problem.analysis.material) + otherInputsText(problem);
}

std::string shopGapText(const DesignProblem& problem, const DesignAnswer& answer)
{
    if (std::isnan(answer.continuousMass)) return std::string();
    std::string text = fixedDecimals(answer.continuousMass, 3) + " kg, f1 " + fixedDecimals(answer.continuousFirst, 3) + " Hz";
    if (answer.status == DesignStatus::optimal) {
        const bool highest = problem.objective == DesignObjective::maximumFirstFrequency;
        text += ": the shop's thicknesses cost " + fixedDecimals(answer.shopGap, 1) + (highest ? " % of f1" : " % more mass");
    }
    return text;
}

std::string loadText(const DesignProblem& problem, const DesignAnswer& answer)
{
    const StaticResponse& loaded = answer.analysis.loaded;
    if (!problem.analysis.staticLoad || loaded.maxStressSegment <= 0) return std::string();
    return "tip deflection " + fixedDecimals(loaded.tipDeflection, 3) + " mm, stress " + fixedDecimals(loaded.maxStress, 3) +
           " MPa at H" + std::string(DecimalText(loaded.maxStressSegment).view());
}

std::string standingText(const DesignProblem& problem, const DesignAnswer& answer, const StandingSlots& slots, int i)
{
    const StandingSlot& slot = slots.slot[static_cast<std::size_t>(i)];
    const LimitStanding& standing = standingOf(answer, slot);
    std::string unit = problem.objective == DesignObjective::maximumFirstFrequency ? "Hz/" : "kg/";
    unit += marginUnit(slot);
    return standingName(problem, slots, i) + ": margin " + significantDigits(standing.margin, 4) + " " +
           marginUnit(slot) + ", multiplier " + significantDigits(standing.multiplier, 4) + " " + unit;
}

} // namespace beam
