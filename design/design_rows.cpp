#include "design/design_rows.hpp"

#include "report/bending_model_words.hpp"

namespace beam {

namespace {

struct DesignWork final : RowThreadWork {
    SearchWork search;
    DesignAnswer answer;
    BeamAnalysis shear; // the design's with the other theory, for a notice
};

// The row of the table of inputs that holds a line's limit `member`.
int limitRow(double RowLimits::*member)
{
    BeamInputs probe;
    for (int i = kBeamInputCount; i < kInputRowCount; ++i) {
        if (&beamInput(i).place(probe) == &(probe.limits.*member)) return i;
    }
    return -1;
}

// The line's f1 limit of one kind in place of the options': every f1 limit
// of that kind gives way to it, and so does that half of an f1 equality,
// which is of both; its other half stays.
void replaceFirstLimit(DesignProblem& problem, bool atLeast, double hertz)
{
    int kept = 0;
    for (int k = 0; k < problem.limitCount; ++k) {
        FrequencyLimit limit = problem.limits[static_cast<std::size_t>(k)];
        if (limit.mode == 1 && limit.equal) {
            limit.equal = false;
            limit.atLeast = !atLeast;
        } else if (limit.mode == 1 && limit.atLeast == atLeast) {
            continue;
        }
        problem.limits[static_cast<std::size_t>(kept++)] = limit;
    }
    problem.limitCount = kept;
    if (kept < kMaxFrequencyLimits) problem.limits[static_cast<std::size_t>(problem.limitCount++)] = {1, atLeast, hertz};
}

} // namespace

DesignProblem lineProblem(const DesignOptions& options, const TableLine& line, int& badLimit)
{
    DesignProblem problem = options.problem;
    problem.beam = line.inputs.beam;
    problem.analysis = line.inputs.settings;
    problem.hasStart = true;
    for (std::size_t s = 0; s < problem.beam.thickness.size(); ++s) {
        if (options.fixAtStart[s]) {
            problem.fixed[s] = true;
            problem.fixedThickness[s] = problem.beam.thickness[s];
        }
    }

    // The line's own limits, each 0 where it leaves it to the options.
    const RowLimits& own = line.inputs.limits;
    problem.rowLimits = own;
    badLimit = -1;
    if (own.f1Min > 0.0) replaceFirstLimit(problem, true, own.f1Min);
    if (own.f1Max > 0.0) replaceFirstLimit(problem, false, own.f1Max);
    if ((own.bandLow > 0.0) != (own.bandHigh > 0.0)) {
        badLimit = limitRow(own.bandLow > 0.0 ? &RowLimits::bandHigh : &RowLimits::bandLow);
        return problem;
    }
    if (own.bandLow > 0.0) {
        if (own.bandLow > own.bandHigh) {
            badLimit = limitRow(&RowLimits::bandHigh);
            return problem;
        }
        problem.bands[0] = FrequencyBand{own.bandLow, own.bandHigh};
        problem.bandCount = 1;
    }
    for (std::size_t s = 0; s < problem.lower.size(); ++s) {
        if (problem.fixed[s]) continue;
        if (own.lower > 0.0) problem.lower[s] = own.lower;
        if (own.upper > 0.0) problem.upper[s] = own.upper;
        if (!(problem.lower[s] <= problem.upper[s])) {
            badLimit = limitRow(own.upper > 0.0 ? &RowLimits::upper : &RowLimits::lower);
            return problem;
        }
    }
    return problem;
}

void DesignRows::begin(const ColumnMap& columns)
{
    input_ = columns;
    // A column of the tip load asks for the static response as its option does.
    analysis_ = askedSettings(options_.problem.analysis, options_.given | columns.inputs());
    columns_ = DesignColumns(DesignColumnSettings{true, options_.given | columns.inputs(), shownModeCount(options_),
                                                  options_.optimality, &options_.problem,
                                                  options_.problem.shopThicknesses()});
}

std::unique_ptr<RowThreadWork> DesignRows::newWork() const { return std::make_unique<DesignWork>(); }

std::string DesignRows::moreNotes(NoteKind /*kind*/, std::uint64_t more, std::uint64_t all) const
{
    // Only the bending model's: a design's input at fault is a bad-input row.
    return report::moreBeamsWords(more, all, "design is", "designs are");
}

bool DesignRows::appendRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, RowThreadWork& work,
                           RowText& out, RowText& note) const
{
    const auto bad = [&](LineFault fault) {
        appendBadDesignRow(lineNumber, fault, columns_, out);
        return true;
    };
    if (tooLong) return bad(LineFault{LineFault::tooLong});
    const TableLine line = readTableLine(text, input_, BeamInputs{options_.problem.beam, analysis_});
    if (line.kind != LineKind::beam) return bad(line.fault);
    int badLimit = -1;
    const DesignProblem problem = lineProblem(options_, line, badLimit);
    if (badLimit >= 0) return bad(LineFault::ofInput(badLimit));
    // The beam's own values: an input or a start thickness that is no
    // positive finite number is a bad field of the line.
    DesignWork& design = static_cast<DesignWork&>(work);
    // ... and one whose beams have a mass or matrices beyond the range of a
    // double (a width of 1e308 mm) is one too, or the segment whose bounds do it.
    ProblemCheck check = checkDesignProblem(problem);
    if (check.fault == ProblemFault::none) check = checkDesignBeams(problem, design.search);
    if (check.fault == ProblemFault::input) return bad(LineFault::ofInput(check.index));
    // A line's own load of 0 leaves its deflection and stress limits nothing to hold.
    if (check.fault == ProblemFault::loadLimit) return bad(LineFault::ofInput(askingInput(&AnalysisSettings::staticLoad)));
    if (check.fault == ProblemFault::startProfile || check.fault == ProblemFault::fixedThickness ||
        (check.fault == ProblemFault::bounds && check.outOfRange)) {
        return bad(LineFault::ofInput(segmentInput(check.index)));
    }

    designBeam(problem, design.search, design.answer);
    appendDesignRow(lineNumber, problem, design.answer, columns_, out);
    // Where the bending model stops holding for the design found.
    if (design.answer.hasProfile) {
        appendBendingNote(lineNumber, BeamInputs{design.answer.beam, problem.analysis}, design.answer.analysis,
                          design.search.workspace, design.shear, note);
    }
    return design.answer.status != DesignStatus::optimal;
}

} // namespace beam
