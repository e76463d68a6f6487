#include "design/design_rows.hpp"

namespace beam {

namespace {

struct DesignWork final : RowThreadWork {
    SearchWork search;
    DesignAnswer answer;
};

} // namespace

DesignProblem lineProblem(const DesignOptions& options, const TableLine& line)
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
    return problem;
}

void DesignRows::begin(const ColumnMap& columns)
{
    input_ = columns;
    columns_ = DesignColumns(DesignColumnSettings{true, options_.given | columns.inputs(), shownModeCount(options_),
                                                  options_.optimality, &options_.problem,
                                                  options_.problem.shopThicknesses()});
}

std::unique_ptr<RowThreadWork> DesignRows::newWork() const { return std::make_unique<DesignWork>(); }

bool DesignRows::appendRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, RowThreadWork& work,
                           RowText& out) const
{
    const auto bad = [&](LineFault fault) {
        appendBadDesignRow(lineNumber, fault, columns_, out);
        return true;
    };
    if (tooLong) return bad(LineFault{LineFault::tooLong});
    const TableLine line =
        readTableLine(text, input_, BeamInputs{options_.problem.beam, options_.problem.analysis});
    if (line.kind != LineKind::beam) return bad(line.fault);
    const DesignProblem problem = lineProblem(options_, line);
    // The beam's own values: an input or a start thickness that is no
    // positive finite number is a bad field of the line.
    DesignWork& design = static_cast<DesignWork&>(work);
    // ... and one whose beams have a mass or matrices beyond the range of a
    // double (a width of 1e308 mm) is one too, or the segment whose bounds do it.
    ProblemCheck check = checkDesignProblem(problem);
    if (check.fault == ProblemFault::none) check = checkDesignBeams(problem, design.search);
    if (check.fault == ProblemFault::input) return bad(LineFault::ofInput(check.index));
    if (check.fault == ProblemFault::startProfile || check.fault == ProblemFault::fixedThickness ||
        (check.fault == ProblemFault::bounds && check.outOfRange)) {
        return bad(LineFault::ofInput(segmentInput(check.index)));
    }

    designBeam(problem, design.search, design.answer);
    appendDesignRow(lineNumber, problem, design.answer, columns_, out);
    return design.answer.status != DesignStatus::optimal;
}

} // namespace beam
