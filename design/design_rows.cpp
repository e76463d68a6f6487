#include "design/design_rows.hpp"

#include <cmath>
#include <string>

#include "optimise/design_words.hpp"

namespace beam {

namespace {

// Enough for any number and the texts: every limit named in the reason,
// every constraint active.
constexpr std::size_t kNumberBytes = 25;
constexpr std::size_t kTextBytes = 8192;

// A number, or nothing for NaN (a value that is no design's).
void appendValue(double value, RowText& out)
{
    if (!std::isnan(value)) out.appendNumber(value);
}

void appendQuoted(std::string_view text, RowText& out)
{
    out.append('"');
    for (const char c : text) {
        if (c == '"') out.append('"');
        out.append(c);
    }
    out.append('"');
}

struct DesignWork final : RowThreadWork {
    SearchWork search;
    DesignAnswer answer;
};

} // namespace

std::size_t maxDesignRowBytes(const DesignColumns& columns)
{
    const std::size_t numbers = 1 + 2 + 2 + kElementCount + 2 + static_cast<std::size_t>(columns.modeCount) + 1;
    return numbers * kNumberBytes + 2 * kTextBytes + 64;
}

void appendDesignHeader(const DesignColumns& columns, RowText& out)
{
    if (columns.line) out.append("line,");
    out.append("L_mm,b_mm,");
    if (columns.material) out.append("E_GPa,rho_kg_m3,");
    for (int j = 1; j <= kElementCount; ++j) {
        out.append('H');
        out.appendNumber(static_cast<std::uint64_t>(j));
        out.append("_mm,");
    }
    out.append("mass_kg,start_mass_kg,");
    for (int k = 1; k <= columns.modeCount; ++k) {
        out.append('f');
        out.appendNumber(static_cast<std::uint64_t>(k));
        out.append("_Hz,");
    }
    out.append("active,analyses,status,reason\n");
}

void appendDesignRow(std::uint64_t lineNumber, const DesignProblem& problem, const DesignAnswer& answer,
                     const DesignColumns& columns, RowText& out)
{
    if (columns.line) {
        out.appendNumber(lineNumber);
        out.append(',');
    }
    out.appendNumber(problem.length);
    out.append(',');
    out.appendNumber(problem.width);
    out.append(',');
    if (columns.material) {
        out.appendNumber(problem.material.modulusGpa);
        out.append(',');
        out.appendNumber(problem.material.densityKgM3);
        out.append(',');
    }
    const bool design = answer.status == DesignStatus::optimal;
    for (const double h : answer.beam.thickness) {
        if (design) appendValue(h, out);
        out.append(',');
    }
    if (design) appendValue(answer.mass, out);
    out.append(',');
    appendValue(answer.startMass, out);
    out.append(',');
    for (int k = 0; k < columns.modeCount; ++k) {
        if (design && k < answer.analysis.modeCount) appendValue(answer.analysis.modes[static_cast<std::size_t>(k)].frequency, out);
        out.append(',');
    }
    out.append(activeWords(answer, ';'));
    out.append(',');
    out.appendNumber(answer.analyses);
    out.append(',');
    out.append(designStatusWord(answer.status));
    out.append(',');
    appendQuoted(answerText(problem, answer), out);
    out.append('\n');
}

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
    columns_.line = true;
    columns_.material = options_.materialChosen || columns.hasMaterial();
    columns_.modeCount = shownModeCount(options_);
}

std::unique_ptr<RowThreadWork> DesignRows::newWork() const { return std::make_unique<DesignWork>(); }

bool DesignRows::appendRow(std::uint64_t lineNumber, std::string_view text, bool tooLong, RowThreadWork& work,
                           RowText& out) const
{
    // A line that is no beam to design, as the batch's bad rows: the number,
    // empty columns, bad-input with the field.
    const auto bad = [&](BadField field) {
        out.appendNumber(lineNumber);
        const std::size_t commas = 2 + (columns_.material ? 2 : 0) + kElementCount + 2 +
                                   static_cast<std::size_t>(columns_.modeCount) + 2;
        for (std::size_t i = 0; i < commas; ++i) out.append(',');
        out.append(",bad-input:");
        out.append(badFieldText(field));
        out.append(",\"\"\n");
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
