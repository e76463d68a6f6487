// Any bytes as a table of beams through the page's exports, in pieces whose
// sizes the first byte chooses, against the rows beamvib-batch's own run
// writes for the same bytes; the second byte chooses the material. Checks
// too that every export refuses a length other than the one just written,
// and that a field cut from the input converts as beamvib converts it.

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "batch/batch_run.hpp"
#include "inputs/beam_inputs.hpp"
#include "io/typed_number.hpp"
#include "model/material.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "web/page_api.hpp"

namespace {

using beam::fuzzing::check;
using beam::fuzzing::fail;

int put(std::string_view bytes)
{
    char* room = bv_input(static_cast<int>(bytes.size()));
    check(room != nullptr, "room for a piece of the input");
    if (!bytes.empty()) std::memcpy(room, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

// A file in memory holding `bytes`, read from its start.
int memoryFile(std::string_view bytes)
{
    const int fd = memfd_create("fuzz", 0);
    if (fd < 0) fail("memfd_create");
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + at, bytes.size() - at);
        if (wrote <= 0) fail("write to a memory file");
        at += static_cast<std::size_t>(wrote);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string contentsOf(int fd)
{
    std::string bytes;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

struct BatchRows {
    std::string out;
    beam::HeaderProblem headerProblem;
};

BatchRows batchRows(std::string_view input, const beam::TableSettings& settings)
{
    beam::BatchOptions options;
    options.table = settings;
    options.jobs = 1;
    beam::BatchStreams streams;
    streams.input = memoryFile(input);
    streams.output = memoryFile("");
    const beam::BatchOutcome outcome = beam::runBatch(options, streams);
    check(outcome.readError == 0 && outcome.writeError == 0, "the batch read and wrote");
    BatchRows rows{contentsOf(streams.output), outcome.headerProblem};
    close(streams.input);
    close(streams.output);
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::size_t piece = 1 + data[0] % 64 * (data[0] >= 128 ? 97 : 1);
    const int materialIndex = data[1] % 6; // 0 .. 3 named, 4 other, 5 the default of the batch
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    beam::TableSettings settings;
    if (materialIndex < 4) {
        settings.analysis.material = beam::namedMaterials()[static_cast<std::size_t>(materialIndex)].material;
        if (materialIndex != 0) settings.given = beam::groupInputs(beam::kMaterialGroup);
    } else if (materialIndex == 4) {
        settings.analysis.material = beam::Material{100.0, 5000.0};
        settings.given = beam::groupInputs(beam::kMaterialGroup);
    }
    const BatchRows expected = batchRows(input, settings);

    // The page's table, in pieces, each length checked.
    const beam::Material& material = settings.analysis.material;
    unsigned given = 0;
    for (int i = 0; i < beam::kBeamInputCount; ++i) {
        if (settings.given.has(i)) given |= 1U << i;
    }
    bv_values()[beam::namedInput("E")] = material.modulusGpa;
    bv_values()[beam::namedInput("rho")] = material.densityKgM3;
    check(bv_table_begin(given) == 0, "begin");
    std::string rows;
    std::size_t at = 0;
    do {
        const std::size_t take = std::min(piece, input.size() - at);
        const int length = put(input.substr(at, take));
        if (length > 0) check(bv_table_feed(length + 1, 0) == beam::web::kRefused, "a longer length refused");
        if (length > 0) put(input.substr(at, take));
        at += take;
        check(bv_table_feed(length, at == input.size() ? 1 : 0) == 0, "the piece written is taken");
        check(bv_table_feed(length, 0) == beam::web::kRefused, "a piece is taken once");
        rows.append(bv_table_output(), static_cast<std::size_t>(bv_table_output_length()));
        if (bv_table_header_problem() != 0) break;
    } while (at < input.size());

    const bool headerProblem = expected.headerProblem != beam::HeaderProblem::none;
    check((bv_table_header_problem() != 0) == headerProblem, "the header is judged as the batch judges it");
    check(rows == (headerProblem ? std::string() : expected.out), "the page's rows are the batch's",
          "page:\n" + rows.substr(0, 2000) + "\nbatch:\n" + expected.out.substr(0, 2000));

    // A field cut from the input converts as beamvib converts it, once.
    const std::string_view field = input.substr(0, std::min<std::size_t>(input.size(), 40));
    const beam::FieldValue value = beam::convertField(field);
    const int length = put(field);
    const int kind = bv_convert_field(length, 0);
    check(kind >= beam::web::kFieldNumber && kind <= beam::web::kFieldNotANumber, "a kind of field");
    if (value.kind != beam::NumberKind::notANumber) {
        check(std::memcmp(&bv_values()[0], &value.value, sizeof value.value) == 0, "the value is beamvib's");
    }
    check(bv_convert_field(length, 0) == beam::web::kRefused, "a field is read once");
    return 0;
}
