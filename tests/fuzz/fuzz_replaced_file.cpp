// Any bytes as the name of a file replaced whole. First the new file's name
// alone, for any path, process id, attempt and limit: it lies in the
// target's folder, is hidden, keeps within the limit, and holds as much of
// the target's own name as fits, cut between two characters. Then for real,
// in a private folder: a name of one part (with or without an older file of
// that name) is opened, written and closed; any name the folder takes is
// replaced whole (a new file, not the older one written in place), any
// other is refused, and nothing but the file itself is left beside it.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include "io/replaced_file.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using beam::fuzzing::check;
using beam::fuzzing::fail;
namespace fs = std::filesystem;

// A folder of this process's own under the temporary folder, removed at exit.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "beamvib-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) fail("no temporary folder");
        path_ = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& privateFolder()
{
    static const PrivateFolder once;
    return once.path();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

void checkName(std::string_view target, long pid, int attempt, std::size_t longest)
{
    beam::ResultPath name;
    const std::size_t slash = target.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view{} : target.substr(0, slash + 1);
    const std::string_view own = target.substr(folder.size());
    const std::string marks = "." + std::to_string(pid) + "." + std::to_string(attempt);
    // The room for the new name: the limit, and what PATH_MAX leaves after the folder.
    const std::size_t inPath = name.text.size() - 1 - std::min(folder.size(), name.text.size() - 1);
    const std::size_t room = std::min(longest, inPath);
    const bool made = beam::replacementName(target, pid, attempt, longest, name);
    check(made == (room >= 1 + marks.size()), "a name is refused only where not even its marks fit");
    if (!made) return;

    const std::string_view path = name.view();
    check(name.c_str()[path.size()] == '\0' && path.size() < name.text.size(), "a path within PATH_MAX");
    check(path.substr(0, folder.size()) == folder, "in the target's folder");
    const std::string_view base = path.substr(folder.size());
    check(base.find('/') == std::string_view::npos && base.size() <= longest, "one name within the limit");
    check(base.starts_with(".") && base.ends_with(marks), "hidden, with the process id and the attempt");
    const std::string_view kept = base.substr(1, base.size() - 1 - marks.size());
    check(own.starts_with(kept), "a part of the target's own name");
    // As much as fits, less at most the three continuation bytes of a
    // character that would be cut.
    const std::size_t fits = std::min(own.size(), room - 1 - marks.size());
    check(kept.size() <= fits && kept.size() + 3 >= fits, "no more of the name given up than a character needs");
    // The cut moved back over continuation bytes only: from the first byte
    // past the room down to the byte after the new cut.
    for (std::size_t i = kept.size() + 1; i <= fits && i < own.size(); ++i) {
        check(isContinuation(own[i]), "only the bytes of a cut character are given up");
    }
    if (kept.size() > 0 && kept.size() < own.size() && kept.size() + 3 > fits) {
        check(!isContinuation(own[kept.size()]), "cut between two characters");
    }
}

void checkReplacement(const std::string& name, bool older, const std::string& bytes)
{
    const std::string path = privateFolder() + "/" + name;
    struct stat before{};
    if (older) {
        std::ofstream(path, std::ios::binary) << "the older file\n";
        if (::stat(path.c_str(), &before) != 0) older = false; // a name the folder does not take
    }
    const bool valid = !name.empty() && name != "." && name != ".." && name.size() <= NAME_MAX;
    {
        beam::ResultFile file;
        const bool done = file.open(path.c_str()) && file.write(bytes) && file.close();
        check(done == valid, valid ? "a name the folder takes is replaced" : "a name the folder does not take is refused",
              name);
    }
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(privateFolder())) {
        check(entry.path().filename() == name, "nothing beside the file", entry.path().filename().string());
        ++entries;
    }
    if (valid) {
        check(entries == 1 && readFile(path) == bytes, "the file holds the new bytes");
        struct stat after{};
        check(::stat(path.c_str(), &after) == 0, "the file is there");
        check(!older || after.st_ino != before.st_ino, "replaced by a new file, not written in place");
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(privateFolder())) fs::remove_all(entry.path(), ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const long pid = provider.ConsumeIntegralInRange<long>(1, 4'194'304);
    const int attempt = provider.ConsumeIntegralInRange<int>(0, 99);
    const std::size_t longest = provider.ConsumeIntegralInRange<std::size_t>(1, 300);
    const bool older = provider.ConsumeBool();
    const std::string bytes = provider.ConsumeRandomLengthString(64);
    std::string target = provider.ConsumeRemainingBytesAsString();
    target = target.substr(0, target.find('\0'));

    checkName(target, pid, attempt, longest);
    // For real: the target's last part as a name in the private folder.
    const std::size_t slash = target.rfind('/');
    checkReplacement(slash == std::string::npos ? target : target.substr(slash + 1), older, bytes);
    return 0;
}
