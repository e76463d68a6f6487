#pragma once

// The words of a design answer, the same in every front end: the program's
// summary and CSV, the module and the page.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "optimise/design_problem.hpp"

namespace beam {

// One active constraint as the inequality that holds with equality:
// "f1>=12.274", "f2<=45", "mass<=2.5", "H8>=2" (a lower bound), "H1<=30"
// (an upper bound), "H3>=H4" (the monotone pair), "H1/H2<=1.5" and
// "H3/H2<=1.5" (a step at the step ratio). Values in their shortest exact
// form.
std::string activeWord(const ActiveConstraint& active);

// Every active constraint of the answer, each after the first preceded by
// `separator`: a blank for a person, ';' in a CSV field that a table reader
// splitting at blanks keeps whole.
std::string activeWords(const DesignAnswer& answer, char separator = ' ');

// The thicknesses the search could use: "within 2-30 mm", or "within the
// segments' bounds" when they differ, then ", monotone", the step ratio
// (", steps of at most 1.5 times") and each fixed segment (", H3 = 10 mm").
std::string boundsText(const DesignProblem& problem);

// What an answer that is no design says, in one sentence without a full
// stop; empty for an optimal answer:
//
//   f1 >= 60 Hz cannot be met: at most 45.600 Hz within 2-30 mm
//   f2 <= 40 Hz cannot be met with f1 >= 10 Hz: at least 48.211 Hz within 2-30 mm
//   mass <= 0.5 kg cannot be met: at least 0.790 kg within 2-30 mm
//   no mode in 45-60 Hz cannot be met: f3 stays in it, from 46.102 to 58.213 Hz, within 2-30 mm
//   no mode in 45-60 Hz cannot be met with f1 >= 12 Hz: with f2 <= 45 Hz, f3 reaches at most 58.213 Hz within 2-30 mm
//   a monotone profile cannot be met: H4 must be at least 12 mm, thicker than a segment before it can be
//   steps of at most 1.5 times cannot be met: H2 would have to be at least 20.000 mm and at most 15.000 mm within ...
//   no start converged to a profile that meets the limits (NLopt: roundoff-limited)
//   the search stopped at its limit of 500 analyses: the profile is the best found so far, not an optimum
//   the search stopped at its time limit of 2.5 s before a start met the limits
//   the search was interrupted before a start met the limits
std::string answerText(const DesignProblem& problem, const DesignAnswer& answer);

// A problem's value out of range (ProblemCheck::outOfRange), in one
// sentence without a full stop, the value named as `name` when given, else
// as the beam's input table names it:
//
//   b = 1e+308 mm puts the beam's mass or matrices beyond the range of a double
//   P = 1e+308 N puts the beam's static response beyond ...
//   the start's H3 = 1e+200 mm puts ...
//   the bounds of H3, 2-1e+200 mm, put ...
std::string outOfRangeText(const DesignProblem& problem, const ProblemCheck& check, std::string_view name = {});

// What is sought, in words: "the lightest profile with f1 >= 12.274 Hz
// within 2-30 mm", "the highest f1 with mass <= 2.5 kg and no mode in 45-60
// Hz within 2-30 mm, monotone".
std::string problemText(const DesignProblem& problem);

// The limits whose standing (margin and multiplier) an answer tells, in
// their order: the frequency limits as given, the mass limit of the highest
// f1, then each band's low edge and high edge.
struct StandingSlot {
    enum class Kind : std::uint8_t { limit, mass, bandLow, bandHigh };
    Kind kind = Kind::limit;
    int index = 0; // the limit or the band, 0-based
};

inline constexpr int kMaxStandingSlots = kMaxFrequencyLimits + 1 + 2 * kMaxFrequencyBands;

struct StandingSlots {
    std::array<StandingSlot, kMaxStandingSlots> slot{};
    int count = 0;
};

StandingSlots standingSlots(const DesignProblem& problem);

// The name of slot i, as a column and the module call it: "f1_min",
// "f2_max", "f1_eq" (an equality), "mass_max", "band1_low", "band1_high";
// a name that came before gets "_2", "_3", ...
std::string standingName(const DesignProblem& problem, const StandingSlots& slots, int i);

// The units of a slot's margin ("Hz", "kg") and multiplier ("kg_per_Hz"
// for the lightest profile; "Hz_per_Hz", "Hz_per_kg" for the highest f1).
const char* marginUnit(const StandingSlot& slot);
std::string multiplierUnit(const DesignProblem& problem, const StandingSlot& slot);

const LimitStanding& standingOf(const DesignAnswer& answer, const StandingSlot& slot);

// Slot i's standing in words, as the program's summary and the page show
// it: "f1_min: margin 1.426e-08 Hz, multiplier 0.2657 kg/Hz".
std::string standingText(const DesignProblem& problem, const DesignAnswer& answer, const StandingSlots& slots, int i);

// The continuous optimum a design of the shop's thicknesses is measured
// against, and what they cost: "2.453 kg, f1 12.274 Hz: the shop's
// thicknesses cost 3.1 % more mass" (" % of f1" for the highest f1; the
// cost only for an optimal answer); empty without the shop's thicknesses.
std::string shopGapText(const DesignProblem& problem, const DesignAnswer& answer);

// What the tip load does to a design: "tip deflection 0.512 mm, stress
// 14.210 MPa at H1"; empty without a load or a response to it.
std::string loadText(const DesignProblem& problem, const DesignAnswer& answer);

// The beam a design is of, in words: "L 1000 mm, b 50 mm, steel", then each
// input besides the dimensions and the material that is not at its default
// (", tip mass m_tip 0.5 kg"), or the constants of a material without a
// name ("E 70 GPa, rho 2700 kg/m^3").
std::string beamText(const DesignProblem& problem);

// A value with that many significant digits in the shortest of fixed and
// exponent form ("0.2657", "1.426e-08"), as a person reads a margin.
std::string significantDigits(double value, int digits);

// A value with that many decimals, rounded to nearest ("45.600" with 3,
// as beamvib prints a frequency); from kFixedDecimalsLimit on, with that
// many decimals after an exponent ("2.212e+299").
inline constexpr double kFixedDecimalsLimit = 1e15;
std::string fixedDecimals(double value, int decimals);

// The word of an NLopt result code: "success", "xtol-reached",
// "roundoff-limited", ...
const char* optimiserResultWord(int result);

} // namespace beam
