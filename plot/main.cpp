// beamvib-plot: draws the beam and its three mode shapes from a result file
// VERA01.CSV and writes the picture VERA01.SVG beside it (or where -o says).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "io/command_line.hpp"
#include "io/exception_guard.hpp"
#include "io/replaced_file.hpp"
#include "io/whole_write.hpp"
#include "picture/mode_picture.hpp"
#include "report/result_file_reader.hpp"
#include "table/table_options.hpp"

namespace beam::plot {
namespace {

constexpr const char* kProgram = "beamvib-plot";
constexpr const char* kDefaultResultFile = "VERA01.CSV";
constexpr const char* kPictureFile = "VERA01.SVG";
// What a run that drew no picture ends with: the file could not be read or
// is not a result file, or the picture could not be written.
constexpr int kNoPicture = 16;
// A result file has 575 bytes; anything far beyond that is not one, and is
// not read whole (a device or a huge file would never end).
constexpr std::size_t kMaxReadBytes = 64 * 1024;

constexpr std::string_view kHelpSynopsis =
    "Usage: beamvib-plot [OPTION]... [RESULT-FILE]\n"
    "Draws the beam and its three mode shapes from a result file of beamvib\n"
    "(VERA01.CSV in the current folder when no file is given) and writes the\n"
    "picture VERA01.SVG in the folder of that file, replacing an older one.\n"
    "A result file holds no material: the caption says \"material not recorded\"\n"
    "unless --material, --modulus or --density says which it is.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kHelpEpilogue =
    "\n"
    "Exit status:\n"
    "  0   the picture was written\n"
    "  2   usage error: an option it does not take, a bad value, more than one\n"
    "      file, or a picture that would replace its own result file\n"
    "  16  the result file could not be read or is not one, the picture could\n"
    "      not be written, the help or version text could not be written, or\n"
    "      the run could not go on (not enough memory)\n"
    "\n"
    "See beamvib-plot(1).\n";

// One message line on standard error, CR LF ended like every line of the project.
void complain(const std::string& message)
{
    const std::string line = std::string(kProgram) + ": " + message + "\r\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Reads the whole file into `bytes`; on failure the message names the file
// and gives the system's reason.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& problem)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        const int reason = errno;
        problem = "cannot read " + shownText(path) + ": " + std::strerror(reason);
        if (reason == ENOENT) problem += " (run beamvib first to write it, or give the result file's path)";
        return false;
    }
    char buffer[4096];
    bool tooLarge = false;
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file);
        bytes.append(buffer, count);
        if (bytes.size() > kMaxReadBytes) {
            tooLarge = true;
            break;
        }
        if (count < sizeof buffer) break;
    }
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) {
        problem = "cannot read " + shownText(path) + ": " + std::strerror(reason);
        return false;
    }
    if (tooLarge) {
        problem = shownText(path) + " is more than " + std::to_string(kMaxReadBytes / 1024)
                  + " KiB long; a result file has eleven short lines";
        return false;
    }
    return true;
}

// Writes the picture through the file replacement of the result file: a new
// file beside the old picture, renamed over it once complete, so that a
// failure or a signal never leaves half a picture and an older picture stays
// as it was until the new one is complete.
bool writePicture(const std::string& target, const std::string& bytes, std::string& problem)
{
    ResultFile file;
    if (file.open(target.c_str()) && file.write(bytes) && file.close()) return true;
    problem = "cannot write the picture " + shownText(target) + ": " + std::strerror(file.failedError());
    return false;
}

// The caption's words for the material: those of the options, with the name
// of a named material whose constants they are; or that none is recorded.
std::string materialWords(const InputOptions& chosen)
{
    if (chosen.given().empty()) return std::string(picture::kMaterialNotRecorded);
    const Material material = chosen.applied(AnalysisSettings{}).material;
    for (const NamedMaterial& named : namedMaterials()) {
        if (named.material.modulusGpa == material.modulusGpa && named.material.densityKgM3 == material.densityKgM3) {
            return picture::materialCaption(material, named.name);
        }
    }
    return picture::materialCaption(material, "");
}

int run(int argc, char** argv)
{
    // A signal during the write removes the new picture, as it removes a new
    // result file of beamvib.
    installSignalHandlers();
    std::string output;
    // The results' material, which no file records: none unless given.
    InputOptions material;
    std::vector<CommandLineOption> options = {
        {"output", 'o', "FILE",
         "write the picture to FILE, replaced only when complete\n(- for standard output; default VERA01.SVG in the\nresult file's folder)",
         [&output](std::string_view file) -> std::string {
             if (file.empty()) return "the picture's file name is empty";
             output = std::string(file);
             return {};
         }},
    };
    for (CommandLineOption& option : material.options(groupInputs(kMaterialGroup))) {
        options.push_back(std::move(option));
    }
    std::string& materialHelp = options[1].help;
    materialHelp.replace(0, materialHelp.find('\n'), "the material of the results (default: not recorded):");
    const CommandLineReading line =
        readCommandLine(argc, argv, {kProgram, kHelpSynopsis, kHelpEpilogue, 1, options});
    if (line.answered) return line.exitStatus;
    // A file whose name begins with - is given after -- or as ./-name.
    const std::string path = line.operandCount == 1 ? line.operands[0] : kDefaultResultFile;
    const bool toStandardOutput = output == "-";
    const std::string target =
        !output.empty() ? output : (std::filesystem::path(path).parent_path() / kPictureFile).string();
    // The picture into its own result file would replace the results.
    if (toStandardOutput ? oneRegularFile(STDOUT_FILENO, path.c_str()) : oneRegularFile(path.c_str(), target.c_str())) {
        return reportUsageError(kProgram, "the picture " + (toStandardOutput ? std::string("on standard output")
                                                                              : quotedArgument(target)) +
                                              " would replace the result file " + quotedArgument(path) +
                                              " it is drawn from; name another file with -o");
    }

    std::string bytes;
    std::string problem;
    if (!readWholeFile(path, bytes, problem)) {
        complain(problem);
        return kNoPicture;
    }
    const report::ResultReading reading = report::readResultText(bytes);
    if (!reading.ok) {
        complain(shownText(path) + " line " + std::to_string(reading.line) + ": " + reading.problem);
        return kNoPicture;
    }

    const std::string picture = picture::drawModePicture(reading.summary, path, materialWords(material));
    if (toStandardOutput) {
        if (const int error = writeWhole(STDOUT_FILENO, picture); error != 0) {
            complain(std::string("cannot write the picture on standard output: ") + std::strerror(error));
            return kNoPicture;
        }
        return 0;
    }
    if (!writePicture(target, picture, problem)) {
        complain(problem);
        return kNoPicture;
    }
    const std::string done = "wrote " + shownText(target) + "\r\n";
    std::fwrite(done.data(), 1, done.size(), stdout);
    return 0;
}

} // namespace
} // namespace beam::plot

int main(int argc, char** argv)
{
    // Memory the system will not give ends the run with a line that says so,
    // and the new picture, if any, is removed.
    return beam::runCatchingExceptions(beam::plot::kProgram, "\r\n",
                                       [argc, argv] { return beam::plot::run(argc, argv); });
}
