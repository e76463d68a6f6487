#pragma once

// The options that the programs of a table of beams take alike, each one
// entry of a program's option table (io/command_line.hpp): the output, the
// mode count, the material and the other inputs of a beam, the threads and
// the shard.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/beam_inputs.hpp"
#include "io/command_line.hpp"
#include "model/material.hpp"

namespace beam {

inline constexpr int kMaxJobs = 1024;

// A whole number from `low` to `high`, nothing else around it.
bool wholeNumber(std::string_view text, int low, int high, int& value);

// A number as a typed value is read (strictly, as a table's field), when it
// is a positive finite number.
bool positiveNumber(std::string_view text, double& value);

// -o, --output=FILE: the CSV into FILE, replaced when complete; "-" and no
// option: standard output (output stays empty).
CommandLineOption outputOption(std::string& output);

// --modes=K: the K lowest modes, 1 .. 16.
CommandLineOption modesOption(int& modeCount);

// --theory=NAME: the beam theory of every analysis, euler-bernoulli (the
// default) or timoshenko.
CommandLineOption theoryOption(BeamTheory& theory);

// -j, --jobs=N: N threads, 1 .. kMaxJobs.
CommandLineOption jobsOption(int& jobs);

// --shard=K/N: the data lines n with (n - 1) mod N = K - 1.
CommandLineOption shardOption(int& index, int& count);

// --material=NAME, and the option of each input that has one (--modulus=GPA,
// --density=KG_M3, ...): the values of the lines without columns of their
// own, steel's unless chosen. An input's own option stands over
// --material's value, wherever it stands. The entries refer to this object,
// which must outlive the reading of the line.
class InputOptions {
public:
    // --material, then the inputs' options in the table's order: of the
    // inputs `which` (the material's alone for a program that reads no other).
    std::vector<CommandLineOption> options(InputSet which = InputSet::all());
    // The inputs an option gave (--material gives those of the material).
    InputSet given() const;
    // `settings` with the values the options gave over it.
    AnalysisSettings applied(AnalysisSettings settings) const;

private:
    const NamedMaterial* named_ = nullptr;
    std::array<std::optional<double>, kBeamInputCount> values_{};
};

// The inputs a header may name besides the required ones, for --help:
// "a row's own material, E_GPa and rho_kg_m3".
std::string optionalColumnsText();

} // namespace beam
