// The compiled part of the Python package beamvib: many beams through the one
// analysis of solve/beam_analysis.hpp, with numpy arrays in and out, and the
// result file read back by the reader the picture uses. What another binding
// shares with these is in python/module_support.hpp.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "io/decimal_text.hpp"
#include "io/version.hpp"
#include "python/design_binding.hpp"
#include "model/material.hpp"
#include "python/beam_arguments.hpp"
#include "python/module_support.hpp"
#include "report/result_file_reader.hpp"
#include "solve/beam_analysis.hpp"
#include "solve/slenderness.hpp"
#include "inputs/beam_inputs.hpp"
#include "table/table_reader.hpp"
#include "table/table_row.hpp"

namespace beam {

namespace {

// Turns Python calls into runs of the beam analysis and hands the results back as numpy arrays.
// The main path converts the arguments to double arrays, broadcasts them through a BeamGrid, and
// lets blocks of beams write straight into the buffers of arrays allocated beforehand. A second
// path fills the same Analysis from the bytes of one result file, and toPython makes the package's
// object from either. The status array needs its order kept: its slots are filled without counted
// references, so countReferences has to run before the array is released or handed on. The
// remaining functions give Python the column names, status words and materials the C++ code uses.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What analyse and read_result_file give, before the package's Python layer
// makes its Analysis of it: each field a numpy array, or None.
struct Analysis {
    py::object frequency = py::none();
    py::object status = py::none();
    py::object badInput = py::none();
    py::object shape = py::none();
    py::object positions = py::none();
    py::object mass = py::none();
    py::object massSensitivity = py::none();
    // With a tip load: the static response, each by its batch column's name.
    py::object tipDeflection = py::none();
    py::object maxStress = py::none();
    py::object maxStressSegment = py::none();
    // With the bending model: its modes more than 1 % from the shear-deformable theory's.
    py::object bendingModelOff = py::none();
    // The slopes by the inputs, one array for each field of kSlopeFields,
    // None without sensitivities.
    std::array<py::object, kSlopeFieldCount> slopes{};
    py::dict inputs; // the inputs as analysed, by their keywords
};

// The fields of beamvib.Analysis besides the inputs, their slopes and the
// mass (the batch's column name), by name, and where Analysis holds each.
constexpr std::array<std::pair<const char*, py::object Analysis::*>, 6> kResultFields{{
    {"frequency_hz", &Analysis::frequency},
    {"status", &Analysis::status},
    {"bad_input", &Analysis::badInput},
    {"positions", &Analysis::positions},
    {"shape", &Analysis::shape},
    {"mass_sensitivity", &Analysis::massSensitivity},
}};

AnalysisObject toPython(const Analysis& analysis)
{
    py::dict fields;
    for (const auto& [name, member] : kResultFields) fields[name] = analysis.*member;
    fields[py::str(columnName(OutputColumn{ColumnKind::mass}))] = analysis.mass;
    fields[py::str(columnName(OutputColumn{ColumnKind::tipDeflection}))] = analysis.tipDeflection;
    fields[py::str(columnName(OutputColumn{ColumnKind::maxStress}))] = analysis.maxStress;
    fields[py::str(columnName(OutputColumn{ColumnKind::maxStressSegment}))] = analysis.maxStressSegment;
    fields["bending_model_off"] = analysis.bendingModelOff;
    for (std::size_t f = 0; f < kSlopeFields.size(); ++f) {
        fields[kSlopeFields[f].name.data()] = analysis.slopes[f] ? analysis.slopes[f] : py::none();
    }
    for (const auto& [name, values] : analysis.inputs) fields[name] = values;
    return {packageObject("beamvib._analysis", "Analysis")(**fields)};
}

// Where the results of beam i go, in C order over the beams: frequency[i *
// modeCount + k]; shape[(i * modeCount + k) * 8 + j] with shapes; with
// sensitivities the slope arrays likewise, each with its own last axis;
// mass[i]; status[i] and badInput[i], slots of numpy object arrays that get
// their words without a reference yet (no Python call is made without the
// GIL; the caller counts them afterwards).
struct BeamOutputs {
    double* frequency = nullptr;
    double* shape = nullptr;                        // null: no shapes
    std::array<double*, kSlopeFieldCount> slopes{}; // null: no sensitivities
    double* massSensitivity = nullptr;
    double* tipDeflection = nullptr; // null: no tip load
    double* maxStress = nullptr;
    std::int64_t* maxStressSegment = nullptr;
    bool* bendingModelOff = nullptr; // null: the other theory
    double* mass = nullptr;
    PyObject** status = nullptr;
    const StatusWords* words = nullptr;
    PyObject** badInput = nullptr;
    const InputWords* inputWords = nullptr;
};

// What a broken beam gives the module's arrays: its broken modes lose their
// frequencies and shapes (their slopes are NaN already), and a beam broken by
// its dimensions or material loses its mass too, so that no number of a beam
// that is none enters a sum or np.nanmax. beamvib-batch's row keeps what the
// arithmetic left, marked by its status.
void clearBrokenModes(BeamAnalysis& analysis)
{
    if (analysis.status != AnalysisStatus::brokenBeam) return;
    for (int k = 0; k < analysis.modeCount; ++k) {
        if ((analysis.brokenModes >> k & 1U) == 0) continue;
        ModeResult& mode = analysis.modes[static_cast<std::size_t>(k)];
        mode.frequency = kNaN;
        mode.shape.fill(kNaN);
    }
    if (analysis.brokenCause != BrokenCause::modes) analysis.mass = kNaN;
}

// Beams begin .. end - 1, with one workspace for all of them.
void analyseBeams(const BeamGrid& grid, const AnalysisSettings& common, const BeamOutputs& out, std::size_t begin,
                  std::size_t end)
{
    AnalysisWorkspace workspace;
    BeamAnalysis analysis;
    BeamAnalysis trial; // of an input's ordinary value, for the input at fault
    BeamInputs inputs{BeamMillimetres{}, common};
    const auto modes = static_cast<std::size_t>(common.modeCount);
    constexpr auto segments = static_cast<std::size_t>(kElementCount);
    for (std::size_t i = begin; i < end; ++i) {
        readBeamInputs(grid, i, KeywordUse::analysis, inputs);

        const int ruleBroken = ruleBreakingInput(inputs);
        const bool broken = ruleBroken != kNoInput;
        if (broken) {
            noBeam(inputs.settings, analysis);
        } else {
            analyseBeam(inputs.beam, inputs.settings, workspace, analysis);
        }
        if (out.bendingModelOff != nullptr) {
            const std::uint32_t off =
                broken ? 0U : modesBeyondBendingModel(inputs.beam, inputs.settings, analysis, workspace);
            for (std::size_t k = 0; k < modes; ++k) out.bendingModelOff[i * modes + k] = (off >> k & 1U) != 0;
        }
        // The input at fault: one beyond its rule, or one that alone leaves
        // the beam without a result, as beamvib-batch's notice names it.
        out.badInput[i] = out.inputWords->word(
            broken ? ruleBroken : failedAnalysisInput(inputs.beam, inputs.settings, analysis, workspace, trial));
        clearBrokenModes(analysis);

        for (std::size_t k = 0; k < modes; ++k) {
            const std::size_t row = i * modes + k;
            out.frequency[row] = analysis.modes[k].frequency;
            if (out.shape != nullptr) {
                std::copy(analysis.modes[k].shape.begin(), analysis.modes[k].shape.end(), out.shape + row * segments);
            }
            if (out.massSensitivity != nullptr) {
                const ModeSensitivity& s = analysis.sensitivities[k];
                for (std::size_t f = 0; f < kSlopeFields.size(); ++f) {
                    const SlopeField& field = kSlopeFields[f];
                    double* slopes = out.slopes[f] + row * static_cast<std::size_t>(field.count);
                    for (int j = 0; j < field.count; ++j) slopes[j] = beamInput(field.inputs[static_cast<std::size_t>(j)]).slope.of(s);
                }
                std::copy(s.segmentMass.begin(), s.segmentMass.end(), out.massSensitivity + row * segments);
            }
        }
        if (out.tipDeflection != nullptr) {
            out.tipDeflection[i] = analysis.loaded.tipDeflection;
            out.maxStress[i] = analysis.loaded.maxStress;
            out.maxStressSegment[i] = analysis.loaded.maxStressSegment;
        }
        out.mass[i] = analysis.mass;
        out.status[i] = out.words->word(analysis.status);
    }
}

// x / L of nodes 2 .. 9, the same for every beam.
py::array_t<double> nodePositions()
{
    // The positions do not depend on the beam, so the record of a mode without a result supplies
    // them and no beam has to be analysed.
    const ModeResult mode = unavailableMode(1);
    py::array_t<double> positions(kElementCount);
    // Copies all of mode.positions, so that array must hold no more than the kElementCount entries
    // allocated here.
    std::copy(mode.positions.begin(), mode.positions.end(), positions.mutable_data());
    return positions;
}

// What a caller keeps of an analysis: beamvib.analyse the whole result,
// which owns copies of the inputs it echoes; the package's own
// _analyse_sharing_inputs, for analyse_frame, the batch's columns alone, so
// that its result echoes views of the frame's columns (no copy for a result
// that is dropped) and has no bending_model_off, which no column holds (the
// check of the bending model is a sixth of an analysis).
enum class Kept { result, frameColumns };

// beamvib.analyse of the per-beam arguments `given`, or for `kept` frame
// columns analyse_frame's analysis.
AnalysisObject analyse(const KeywordArguments& given, const IntArgument& modes, const BoolArgument& shapes,
                       const BoolArgument& sensitivities, const TheoryArgument& theory,
                       const MaterialArgument& material, const IntArgument& threads,
                       const ProgressArgument& progressArgument, Kept kept)
{
    const InputSet givenSet = givenInputs(given);
    AnalysisSettings settings;
    settings.material = toMaterial(material);
    const std::vector<PerBeamInput> inputs = keywordInputs(given, settings);
    settings.modeCount = toModeCount(modes);
    settings.sensitivities = toFlag(sensitivities.value, "sensitivities");
    settings.theory = toTheory(theory);
    settings = askedSettings(settings, givenSet);
    const bool withShapes = toFlag(shapes.value, "shapes");
    const BeamGrid grid(inputs);
    const std::size_t threadCount = toThreadCount(threads, grid.beamCount());

    const py::ssize_t modeCount = settings.modeCount;
    constexpr py::ssize_t segments = kElementCount;
    Analysis result;
    py::array_t<double> frequency = grid.doubles({modeCount});
    py::array_t<double> mass = grid.doubles();
    py::array status = grid.objects();
    py::array badInput = grid.objects();
    BeamOutputs out;
    out.frequency = frequency.mutable_data();
    out.mass = mass.mutable_data();
    out.status = static_cast<PyObject**>(status.mutable_data());
    out.badInput = static_cast<PyObject**>(badInput.mutable_data());
    if (withShapes) {
        py::array_t<double> shape = grid.doubles({modeCount, segments});
        out.shape = shape.mutable_data();
        result.shape = std::move(shape);
    }
    if (settings.sensitivities) {
        for (std::size_t f = 0; f < kSlopeFields.size(); ++f) {
            py::array_t<double> slopes = grid.doubles({modeCount, static_cast<py::ssize_t>(kSlopeFields[f].count)});
            out.slopes[f] = slopes.mutable_data();
            result.slopes[f] = std::move(slopes);
        }
        py::array_t<double> perKilogram = grid.doubles({modeCount, segments});
        out.massSensitivity = perKilogram.mutable_data();
        result.massSensitivity = std::move(perKilogram);
    }
    if (settings.theory == BeamTheory::eulerBernoulli && kept == Kept::result) {
        std::vector<py::ssize_t> shape = grid.shape();
        shape.push_back(modeCount);
        py::array_t<bool> off(shape);
        out.bendingModelOff = off.mutable_data();
        result.bendingModelOff = std::move(off);
    }
    if (settings.staticLoad) {
        py::array_t<double> deflection = grid.doubles();
        py::array_t<double> stress = grid.doubles();
        py::array_t<std::int64_t> segment(grid.shape());
        out.tipDeflection = deflection.mutable_data();
        out.maxStress = stress.mutable_data();
        out.maxStressSegment = segment.mutable_data();
        result.tipDeflection = std::move(deflection);
        result.maxStress = std::move(stress);
        result.maxStressSegment = std::move(segment);
    }
    const StatusWords words;
    out.words = &words;
    const InputWords inputWords;
    out.inputWords = &inputWords;

    ProgressReport progress(progressArgument, grid.beamCount(), "beam");
    try {
        forEachBlock(
            grid.beamCount(), threadCount,
            [&](std::size_t begin, std::size_t end) { analyseBeams(grid, settings, out, begin, end); }, kBlockBeams,
            &progress);
    } catch (...) {
        StatusWords::countReferences(status); // the slots filled before the call stopped
        StatusWords::countReferences(badInput);
        throw;
    }
    StatusWords::countReferences(status);
    StatusWords::countReferences(badInput);
    progress.finish();

    result.frequency = std::move(frequency);
    result.status = std::move(status);
    result.badInput = std::move(badInput);
    result.mass = std::move(mass);
    result.positions = nodePositions();
    echoKeywords(grid, KeywordUse::analysis, kept == Kept::result ? Echo::copies : Echo::views, givenSet,
                 result.inputs);
    return toPython(result);
}

// analyse's signature, made from the table of inputs: the required
// keywords, then *, modes, shapes and sensitivities, the material, the other
// keywords with their inputs' defaults, threads and progress.
template <Kept kKept, typename Required = RequiredKeywords<KeywordUse::analysis>,
          typename Optional = OptionalKeywords<KeywordUse::analysis>>
struct AnalyseBinding;

template <Kept kKept, std::size_t... R, std::size_t... O>
struct AnalyseBinding<kKept, std::index_sequence<R...>, std::index_sequence<O...>> {
    static constexpr KeywordUse kUse = KeywordUse::analysis;

    static AnalysisObject call(PerBeamArgument<R>... required, const IntArgument& modes, const BoolArgument& shapes,
                               const BoolArgument& sensitivities, const TheoryArgument& theory,
                               const MaterialArgument& material,
                               OptionalPerBeamArgument<kUse, O>... optional, const IntArgument& threads,
                               const ProgressArgument& progress)
    {
        KeywordArguments given{};
        ((given[static_cast<std::size_t>(kKeywordsTaken<kUse, true>[R])] = &required.value), ...);
        ((given[static_cast<std::size_t>(kKeywordsTaken<kUse, false>[O])] = &optional.value), ...);
        return analyse(given, modes, shapes, sensitivities, theory, material, threads, progress, kKept);
    }

    static void define(py::module_& m, const char* name, const std::string& doc)
    {
        m.def(name, &call, doc.c_str(), requiredArgument<kUse, R>()..., py::kw_only(),
              py::arg("modes") = kReportedModeCount, py::arg("shapes") = false, py::arg("sensitivities") = false,
              py::arg("theory") = std::string(theoryWord(BeamTheory::eulerBernoulli)), materialArgument(),
              optionalArgument<kUse, O>()..., py::arg("threads") = 0, py::arg("progress") = py::none());
    }
};

// The status of a beam read from a result file: the file holds no status,
// only whether each mode has numbers.
constexpr const char* kNoResultWord = "no-result";

Analysis readResultText(const py::bytes& bytes)
{
    const std::string_view text = bytes;
    const report::ResultReading reading = report::readResultText(text);
    if (!reading.ok) throw py::value_error("line " + std::to_string(reading.line) + ": " + reading.problem);
    const report::ResultSummary& summary = reading.summary;

    constexpr py::ssize_t kModes = kReportedModeCount;
    constexpr py::ssize_t kNodes = kElementCount;
    py::array_t<double> frequency({py::ssize_t{1}, kModes});
    py::array_t<double> shape({py::ssize_t{1}, kModes, kNodes});
    py::array_t<double> positions(kNodes);
    bool everyModeHasResult = true;
    for (py::ssize_t k = 0; k < kModes; ++k) {
        const report::PlottedMode& mode = summary.modes[static_cast<std::size_t>(k)];
        everyModeHasResult = everyModeHasResult && mode.hasResult;
        frequency.mutable_at(0, k) = mode.frequency;
        for (py::ssize_t j = 0; j < kNodes; ++j) {
            // Entry 0 of the file's rows is the clamped node.
            shape.mutable_at(0, k, j) = mode.hasResult ? mode.deflections[static_cast<std::size_t>(j + 1)] : kNaN;
        }
    }
    for (py::ssize_t j = 0; j < kNodes; ++j) {
        positions.mutable_at(j) = summary.modes[0].positions[static_cast<std::size_t>(j + 1)];
    }


    py::list words;
    words.append(py::str(everyModeHasResult ? std::string(statusWord(AnalysisStatus::ok)) : kNoResultWord));
    Analysis result;
    result.frequency = std::move(frequency);
    result.status = py::module_::import("numpy").attr("array")(words, py::arg("dtype") = "object");
    py::list none;
    none.append(py::str(""));
    result.badInput = py::module_::import("numpy").attr("array")(none, py::arg("dtype") = "object");
    result.shape = std::move(shape);
    result.positions = std::move(positions);
    // The file echoes the beam's dimensions; it holds no other input (no
    // material), and so no mass: NaN, not a guess.
    const BeamInputs echoed{BeamMillimetres{summary.beam.length, summary.beam.width, summary.beam.thickness},
                            AnalysisSettings{}};
    for (const BeamKeyword& keyword : kBeamKeywords) {
        std::vector<py::ssize_t> shape{1};
        if (keyword.valueCount > 1) shape.push_back(keyword.valueCount);
        py::array_t<double> values(shape);
        for (int j = 0; j < keyword.valueCount; ++j) {
            values.mutable_data()[j] = keyword.required ? inputValue(keyword.firstInput + j, echoed) : kNaN;
        }
        // An input given only when asked for was not: the file holds none.
        result.inputs[keyword.name.data()] = keyword.optIn ? py::object(py::none()) : py::object(std::move(values));
    }
    py::array_t<double> mass(1);
    mass.mutable_at(0) = kNaN;
    result.mass = std::move(mass);
    return result;
}

// The words of the output columns' kinds, as the package reads them.
std::string_view columnKindWord(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::line: return "line";
    case ColumnKind::input: return "input";
    case ColumnKind::frequency: return "frequency";
    case ColumnKind::deflection: return "deflection";
    case ColumnKind::sensitivity: return "sensitivity";
    case ColumnKind::tipDeflection: return "tip-deflection";
    case ColumnKind::maxStress: return "max-stress";
    case ColumnKind::maxStressSegment: return "max-stress-segment";
    case ColumnKind::mass: return "mass";
    case ColumnKind::status: return "status";
    }
    return "";
}

// The inputs that the names stand for by the header's rule (namedInput:
// E_GPa, modulus_gpa, rho); ValueError for a name that stands for none.
InputSet namedInputs(const py::handle& names)
{
    InputSet set;
    for (const py::handle name : names) {
        const int input = headerInput(py::cast<std::string>(name));
        if (input < 0) throw py::value_error("no input of a beam is named " + std::string(py::str(name)));
        set.add(input);
    }
    return set;
}

// The batch's output columns for these settings, from its one column list:
// (name, kind, mode, index) for each, in the order of its header row; an
// input's index and a slope's is the input's row of beam_inputs(). Typed, so
// that the stub says so.
using ColumnEntry = std::tuple<std::string, std::string, int, int>;

std::vector<ColumnEntry> outputColumns(const IntArgument& modes, const BoolArgument& shapes, const py::list& given,
                       const BoolArgument& mass, const BoolArgument& sensitivities)
{
    TableSettings settings;
    settings.analysis.modeCount = toModeCount(modes);
    settings.analysis.sensitivities = toFlag(sensitivities.value, "sensitivities");
    settings.shapes = toFlag(shapes.value, "shapes");
    settings.mass = toFlag(mass.value, "mass");
    settings.given = namedInputs(given);
    const OutputColumns columns(settings, InputSet{});

    std::vector<ColumnEntry> list;
    for (const OutputColumn& column : columns.all()) {
        list.emplace_back(columnName(column), std::string(columnKindWord(column.kind)), static_cast<int>(column.mode),
                          static_cast<int>(column.index));
    }
    return list;
}

// The batch's output column that a column name stands for by its header
// rule ("L" and "l_mm" stand for L_mm, "rho" for rho_kg_m3), or None.
std::optional<std::string> inputColumn(const std::string& name)
{
    const int input = headerInput(name);
    if (input < 0) return std::nullopt;
    return std::string(beamInput(input).column);
}

// The table of a beam's inputs as the package reads it: for each row, in
// its order, a dict of its column, keyword, segment (0 for none), whether
// every beam gives it, its group, words and unit, its slope's name, and the
// result field that holds the slope and its place along that field's last
// axis (empty and -1 for none).
py::list beamInputList()
{
    py::list list;
    for (int i = 0; i < kBeamInputCount; ++i) {
        const BeamInput& input = beamInput(i);
        py::dict row;
        row["column"] = std::string(input.column);
        row["keyword"] = std::string(input.keyword);
        row["segment"] = input.segment;
        row["required"] = input.required;
        row["opt_in"] = input.optIn;
        row["group"] = std::string(input.group);
        row["words"] = std::string(input.words);
        row["symbol"] = std::string(input.page.symbol);
        row["unit"] = std::string(input.unit);
        row["slope"] = std::string(input.slope.name);
        row["slope_field"] = std::string(input.slope.field);
        int place = -1;
        for (const SlopeField& field : kSlopeFields) {
            for (int j = 0; j < field.count; ++j) {
                if (field.inputs[static_cast<std::size_t>(j)] == i) place = j;
            }
        }
        row["slope_index"] = place;
        list.append(row);
    }
    return list;
}

// (name, description, modulus GPa, density kg/m^3, source) of every named material.
using MaterialEntry = std::tuple<std::string, std::string, double, double, std::string>;

std::vector<MaterialEntry> namedMaterialList()
{
    std::vector<MaterialEntry> list;
    for (const NamedMaterial& named : namedMaterials()) {
        list.emplace_back(std::string(named.name), std::string(named.description), named.material.modulusGpa,
                          named.material.densityKgM3, std::string(named.source));
    }
    return list;
}

// The documentation of analyse, with steel's constants as model/ holds them.
std::string analyseDoc()
{
    return R"(The lowest natural frequencies (and mode shapes, frequency slopes) of
stepped cantilever beams, each analysed exactly as beamvib and beamvib-batch
analyse it: eight Euler-Bernoulli elements clamped at one end (consistent
mass; or with theory="timoshenko" shear-deformable ones), the dynamic matrix
M^-1 K and all sixteen eigenpairs, the lowest modes first. Every number is the very double beamvib-batch writes for the beam
(but for a broken beam's, which are NaN here).

Per-beam arguments (anything numpy converts to float64; each broadcast
against the others as numpy broadcasts, so that a np.meshgrid study needs no
reshaping; their broadcast shape is the beams' shape S, and a lone beam has
S = (1,). xarray DataArrays broadcast by the names of their dimensions
instead, the thicknesses' own one named "segment" or last, and the result
keeps those dimensions and their coordinates in beam_dims and beam_coords;
a ValueError names two that disagree about a dimension):
  length_mm      L in millimetres, of shape S or one that broadcasts to it.
  width_mm       b in millimetres, likewise.
  thickness_mm   H1 .. H8 of the eight equal-length segments in millimetres,
                 H1 at the clamp: shape (..., 8), the last axis the segments.
)" + optionalKeywordLines(KeywordUse::analysis) + R"(Settings:
  modes          how many of the lowest modes to report, 1 .. 16.
  shapes         True: also the normalised deflections of each mode.
  sensitivities  True: also the exact slopes of each frequency.
  theory         "euler-bernoulli" (the default, beamvib's bending elements)
                 or "timoshenko": elements with shear deformation and rotary
                 inertia (Friedman and Kosmatka's, shear coefficient 5/6,
                 G from poisson_ratio), for beams short for their thickness.
  threads        threads to analyse on, 0 for every core this process may
                 run on (its CPU affinity), at most 1024. The result does
                 not depend on it; the GIL is released while the beams are
                 analysed, and Ctrl-C (KeyboardInterrupt) stops the call
                 within a block of beams.
  progress       a callable given (done, total) beams now and then (at most
                 every 0.2 s) and at the end, or True for a tqdm bar (a line
                 on standard error without tqdm); an exception it raises
                 stops the call as Ctrl-C does.

Returns a beamvib.Analysis:
  frequency_hz   float64 S + (modes,): natural frequencies in hertz.
  status         object array S of str, one status word per beam:
                   ok              the modes are results of the beam
                   singular-mass   the mass matrix had no usable pivot
                   no-convergence  the eigenvalue iteration gave up
                   broken-beam     no beam, or a reported mode is no result
                                   of a supported beam: a dimension, the
                                   modulus or the density is zero, negative
                                   or not finite, a tip mass or tip load
                                   negative or not finite, Poisson's ratio
                                   not above -1 and at most 0.5, or the
                                   mode's eigenvalue is not a positive real
                                   number (or within rounding of zero), or
                                   its values are not finite
  bad_input      object array S of str: the argument at fault of a beam
                 that has no result for it alone, "" for none (and for a
                 beam of a thin segment or a zero dimension, which is no
                 one input's fault): one beyond its rule (tip_load_n of -1),
                 one that puts the mass, a matrix, a slope or the static
                 response beyond the range of a double (width_mm of 1e308),
                 or one of sound value with which the analysis finds no
                 frequencies (modulus_gpa of 1e200, tip_mass_kg of 1e30),
                 as beamvib-batch names it on standard error and
                 beamvib.design in bad-input:ARGUMENT.
  mass_kg        float64 S: the beam's mass, rho b L/8 (H1 + .. + H8), the
                 tip mass not in it.
  bending_model_off
                 bool S + (modes,) with the bending model (else None): True
                 where a mode's frequency lies more than 1 % from its
                 frequency with shear deformation and rotary inertia, where
                 theory="timoshenko" gives other numbers (found by counting
                 that theory's eigenvalues, a sixth of an analysis).
  tip_deflection_mm, max_stress_MPa, max_stress_segment
                 with tip_load_n, else None: float64 S, the tip's deflection
                 under the load (from the stiffness matrix) and the largest
                 bending stress 6 M / (b H^2) over the segments; int64 S, the
                 segment where it is (1 .. 8, 0 without a response; NaN
                 values for a beam broken by a dimension).
  shape          float64 S + (modes, 8) with shapes=True, else None: the
                 deflections of nodes 2 .. 9, node 2 positive, the largest
                 magnitude 1.
  sensitivity    float64 S + (modes, 10) with sensitivities=True, else None:
                 df/dH1 .. df/dH8, df/dL, df/db in Hz per mm.
  mass_sensitivity      float64 S + (modes, 8): df/dm1 .. df/dm8, Hz per kg
                 added to each segment; None without sensitivities.
)" + slopeFieldLines() + R"(  positions      float64 (8,): x/L of nodes 2 .. 9.
  )" + keywordNames(KeywordUse::analysis, true) + ", " + keywordNames(KeywordUse::analysis, false) + R"(
                 the inputs as analysed, broadcast to S: read-only views of
                 copies the result owns (each no larger than its argument),
                 so that changing an argument afterwards changes no result;
                 None for an input given only when asked for that was not.

A failing beam is a row with its status word and NaN for every value that
is no result, so that np.nanmax and sums leave it out: every mode of a
singular-mass or no-convergence beam; of a broken-beam the frequencies, shapes
and slopes of its broken modes, and its mass too when a dimension or the
material is the cause (beamvib-batch's row keeps the numbers the arithmetic
left there, marked by the status). It never raises, and neither does an
input beyond its rule (a material that is not a positive finite number, a
negative tip load, Poisson's ratio 0.7): that beam is broken-beam, with no
number, where beamvib-batch refuses the row (bad-input). An
infinite or NaN dimension is analysed as beamvib-batch analyses the typed
words inf and nan. (A typed number beyond the range of a double, or below
its smallest normal number, is a bad-input row in the batch. A Python float
is already a double: 1e400 is inf there, and a subnormal is analysed as it
is; an int, a Fraction, a Decimal or a long double beyond the range is
refused, as below.)

Raises TypeError or ValueError, naming the argument, for an argument of the
wrong type or shape (a bool, a string or a masked array among them), a number
out of the range of a double (10**400), modes outside 1 .. 16 or a negative
thread count; MemoryError when the result does not fit in memory.
)";
}

constexpr const char* kReadResultTextDoc =
    "The records of a result file's bytes as one beam; ValueError naming the line at fault when they are\n"
    "not a well-formed result file.";

constexpr const char* kOutputColumnsDoc =
    "beamvib-batch's output columns for these settings, with the inputs `given` (names of their columns) echoed,\n"
    "in the order of its header row: (name, kind, mode, index) of each.";

} // namespace

} // namespace beam

PYBIND11_MODULE(_beamvib, m)
{
    using namespace beam;
    m.doc() = "The compiled analysis of beamvib; use the package beamvib.";
    m.attr("__version__") = py::str(std::string(kProgramVersion));

    // One list of the arguments for both ways a result is kept.
    AnalyseBinding<Kept::result>::define(m, "analyse", analyseDoc());
    AnalyseBinding<Kept::frameColumns>::define(
        m, "_analyse_sharing_inputs",
        "analyse, whose result's inputs are read-only views of the arguments' memory where it can be, and\n"
        "without bending_model_off: for analyse_frame, which keeps the batch's columns alone.");
    m.def(
        "read_result_text", [](const py::bytes& data) { return toPython(readResultText(data)); }, kReadResultTextDoc,
        py::arg("data"));
    m.def("output_columns", &outputColumns, kOutputColumnsDoc, py::arg("modes"), py::arg("shapes"),
          py::arg("given"), py::arg("mass"), py::arg("sensitivities"));
    m.def("beam_inputs", &beamInputList,
          "The table of a beam's inputs, one dict a row in its order: column, keyword, segment, required, group,\n"
          "words, symbol, unit, slope, slope_field, slope_index.");
    m.def("input_column", &inputColumn,
          "The column of beamvib-batch's output that a column name stands for by its header rule (an input's\n"
          "column), or None.",
          py::arg("name"));
    m.def(
        "status_words",
        [] {
            const StatusWords words;
            return words.all();
        },
        "The status words of an analysis: ok, singular-mass, no-convergence, broken-beam.");
    registerDesign(m); // beamvib.design, in design_binding.cpp
    m.def("named_materials", &namedMaterialList,
          "(name, description, modulus_gpa, density_kg_m3, source) of each material the programs name.");
}
