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
    problem.length = line.beam.length;
    problem.width = line.beam.width;
    problem.hasStart = true;
    problem.start = line.beam.thickness;
    for (std::size_t s = 0; s < problem.start.size(); ++s) {
        if (options.fixAtStart[s]) {
            problem.fixed[s] = true;
            problem.fixedThickness[s] = problem.start[s];
        }
    }
    if (line.material.hasModulus) problem.material.modulusGpa = line.material.material.modulusGpa;
    if (line.material.hasDensity) problem.material.densityKgM3 = line.material.material.densityKgM3;
    return problem;
}

void DesignRows::begin(const ColumnMap& columns)
{
    input_ = columns;
    columns_ = DesignColumns(DesignColumnSettings{true, options_.materialChosen || columns.hasMaterial(),
                                                  shownModeCount(options_), options_.optimality, &options_.problem,
                                                  options_.problem.shopThicknesses()});
}

std::unique_ptr<RowThreadWork> DesignRows::newWork() const { return std::make_unique<DesignWork>(); }

bool DesignRows::appendRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, RowThreadWork& work,
                           RowText& out) const
{
    const auto bad = [&](BadField field) {
        appendBadDesignRow(lineNumber, field, columns_, out);
        return true;
    };
    if (tooLong) return bad(BadField::tooLong);
    const TableLine line = readTableLine(text, input_);
    if (line.kind != LineKind::beam) return bad(line.badField);
    const DesignProblem problem = lineProblem(options_, line);
    // The beam's own values: a dimension or a start thickness that is no
    // positive finite number is a bad field of the line.
    const ProblemCheck check = checkDesignProblem(problem);
    if (check.fault == ProblemFault::dimension) return bad(badFieldOf(check.index - 1));
    if (check.fault == ProblemFault::startProfile || check.fault == ProblemFault::fixedThickness) {
        return bad(badFieldOf(check.index + 1));
    }

    DesignWork& design = static_cast<DesignWork&>(work);
    designBeam(problem, design.search, design.answer);
    appendDesignRow(lineNumber, problem, design.answer, columns_, out);
    return design.answer.status != DesignStatus::optimal;
}

} // namespace beam
