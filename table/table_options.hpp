#pragma once

// The options that the programs of a table of beams take alike, each one
// entry of a program's option table (io/command_line.hpp): the output, the
// mode count, the material, the threads and the shard.

#include <array>
#include <optional>
#include <string>
#include <string_view>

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

// -j, --jobs=N: N threads, 1 .. kMaxJobs.
CommandLineOption jobsOption(int& jobs);

// --shard=K/N: the data lines n with (n - 1) mod N = K - 1.
CommandLineOption shardOption(int& index, int& count);

// --material=NAME, --modulus=GPA, --density=KG_M3: the beam's material,
// steel unless chosen; --modulus and --density stand over --material's
// values, wherever they stand. The entries refer to this object, which must
// outlive the reading of the line.
class MaterialOptions {
public:
    std::array<CommandLineOption, 3> options();
    // Whether any of the three was given.
    bool chosen() const { return named_ != nullptr || modulus_ || density_; }
    Material material() const;

private:
    const NamedMaterial* named_ = nullptr;
    std::optional<double> modulus_;
    std::optional<double> density_;
};

} // namespace beam
