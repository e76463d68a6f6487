// Any bytes as the console input of a whole run, in memory, with the result
// file in a private temporary folder. Before each run the file holds known
// bytes, longer than a result file. Checks the exit status, that the console
// and the error stream are whole CR LF lines, and that the file is either
// untouched (the run ended in the dialogue) or exactly the eleven lines of a
// result file (every run that completed), the console frequencies agreeing
// with the file's.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_sequence.hpp"

#include "tests/fuzz/fuzz_check.hpp"

namespace {

using beam::fuzzing::check;
using beam::fuzzing::fail;

// A folder of this process's own under the temporary folder, removed at exit.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "beamvib-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) fail("no temporary folder");
        path_ = pattern;
        resultPath_ = path_ + "/VERA01.CSV";
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& resultPath() const { return resultPath_; }

private:
    std::string path_;
    std::string resultPath_;
};

const PrivateFolder& folder()
{
    static const PrivateFolder once;
    return once;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out.flush()), "cannot prepare the result file");
}

std::vector<std::string> crLfLines(const std::string& text, const char* stream)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        check(end != std::string::npos, stream, "ends inside a line: " + text.substr(start));
        lines.push_back(text.substr(start, end - start));
        check(lines.back().find_first_of("\r\n") == std::string::npos, stream,
              "holds a lone CR or LF: " + lines.back());
        start = end + 2;
    }
    return lines;
}

// What the file holds before each run: longer than a result file, so that a
// run that writes it must also cut it.
const std::string kKnownContents = [] {
    std::string text;
    while (text.size() < 700) text += "known bytes of an earlier file\r\n";
    return text;
}();

const std::string kPositionsRow = "   0.000,  0.125,  0.250,  0.375,  0.500,  0.625,  0.750,  0.875,  1.000";

void checkResultFile(const std::string& file, const std::vector<std::string>& console)
{
    check(file.size() == 575, "a result file that is not 575 bytes", std::to_string(file.size()));
    const std::vector<std::string> lines = crLfLines(file, "the result file");
    check(lines.size() == 11, "a result file that is not eleven lines", file);
    const std::size_t lengths[] = {22, 48, 17, 72, 72, 17, 72, 72, 17, 72, 72};
    for (std::size_t i = 0; i < 11; ++i) {
        check(lines[i].size() == lengths[i], "a result line of the wrong length", lines[i]);
        check(lines[i][0] == ' ', "a result line that does not begin with a blank", lines[i]);
    }
    for (const std::size_t mode : {0u, 1u, 2u}) {
        const std::string& frequency = lines[2 + 3 * mode];
        check(frequency.substr(0, 7) == "     " + std::to_string(mode + 1) + ",", "ordinal of a mode", frequency);
        check(lines[3 + 3 * mode] == kPositionsRow, "a positions row", lines[3 + 3 * mode]);
        check(lines[4 + 3 * mode].substr(0, 9) == "   0.000,", "a shape row without the clamped node",
              lines[4 + 3 * mode]);
        // The console shows the same record without the comma.
        const std::string shown = frequency.substr(0, 6) + frequency.substr(7);
        check(console.size() >= 4, "the console lacks the frequency lines");
        check(console[console.size() - 3 + mode] == shown, "the console frequency differs from the file's",
              console[console.size() - 3 + mode] + " / " + frequency);
    }
    check(console[console.size() - 4] == " NL=8", "the element count line", console[console.size() - 4]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& resultPath = folder().resultPath();
    writeFile(resultPath, kKnownContents);

    // Pieces of varying size; one input in five ends in a read error.
    beam::MemorySource in(std::string_view(reinterpret_cast<const char*>(data), size), 1 + size % 8191,
                          size % 5 == 0 ? EIO : 0);
    beam::MemorySink out;
    beam::MemorySink err;
    beam::RunOptions options;
    options.resultPath = resultPath.c_str();
    const int status = beam::runBeamvib(in, out, err, options);

    check(status == 0 || status == 4 || status == 8 || status == 12 || status == 16, "exit status not a level code",
          std::to_string(status));
    const std::vector<std::string> console = crLfLines(out.text, "the console");
    const std::vector<std::string> diagnostics = crLfLines(err.text, "the error stream");
    for (const std::string& line : diagnostics) {
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            check(byte >= 0x20 && byte <= 0x7E, "a byte on the error stream that is not printable ASCII", line);
        }
    }
    check((status == 0) == diagnostics.empty(), "exit status 0 and diagnostics disagree", err.text);

    const std::string file = readFile(resultPath);
    if (status == 0 || status == 4 || status == 8) {
        checkResultFile(file, console);
    } else {
        // The file is always writable here, so only the dialogue ends a run.
        check(status == 16, "exit status 12: a serious diagnostic that did not end the run", err.text);
        check(file == kKnownContents, "a run that ended in the dialogue changed the result file", file);
        for (const std::string& line : console) check(line != " NL=8", "the element count after the run ended");
    }
    return 0;
}
