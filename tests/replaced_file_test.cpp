// The result file's way to the disk: the new file is synced before it takes
// the name, and the folder after the rename, so that a completed file
// survives a power cut. The calls are watched through the sync seam.

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/command_line.hpp"
#include "io/replaced_file.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// What the file system held at each sync.
struct SyncCall {
    bool folder = false;
    ino_t inode = 0;
    std::string target; // the bytes under the result file's name at that moment
};

std::vector<SyncCall> calls;
std::string watchedTarget;
bool refuseFolders = false;

int recordingSync(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0) return -1;
    calls.push_back({S_ISDIR(status.st_mode), status.st_ino, readFile(watchedTarget)});
    if (refuseFolders && S_ISDIR(status.st_mode)) {
        errno = EINVAL; // as a file system that cannot sync a folder says
        return -1;
    }
    return 0;
}

class ReplacedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        refuseFolders = false;
        setDiskSyncForTesting(recordingSync);
    }
    void TearDown() override { setDiskSyncForTesting(nullptr); }

    TempFolder folder;
};

TEST_F(ReplacedFileTest, TheFolderIsSyncedAfterTheRename)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "a folder that refuses to be synced" : "a folder that is synced");
        calls.clear();
        refuseFolders = refused;
        watchedTarget = folder.file("VERA01.CSV");
        writeFile(watchedTarget, "the older file\r\n");

        ResultFile file;
        ASSERT_TRUE(file.open(watchedTarget.c_str()));
        ASSERT_TRUE(file.write("the new records\r\n"));
        // A refused folder sync is no failure: the file is complete and named.
        ASSERT_TRUE(file.close());
        EXPECT_EQ(readFile(watchedTarget), "the new records\r\n");

        struct stat target {}, container {};
        ASSERT_EQ(::stat(watchedTarget.c_str(), &target), 0);
        ASSERT_EQ(::stat(folder.path().c_str(), &container), 0);
        ASSERT_EQ(calls.size(), 2u);
        // First the new file, while the name still holds the older one ...
        EXPECT_FALSE(calls[0].folder);
        EXPECT_EQ(calls[0].inode, target.st_ino);
        EXPECT_EQ(calls[0].target, "the older file\r\n");
        // ... then the folder of the name, once the name holds the new file.
        EXPECT_TRUE(calls[1].folder);
        EXPECT_EQ(calls[1].inode, container.st_ino);
        EXPECT_EQ(calls[1].target, "the new records\r\n");
    }
}

// Every name a folder takes is replaced whole, the longest too: the new
// file's hidden name gives up part of the target's name, never the
// replacement. An existing file is known to be replaced, not written in
// place, by its hard link, which keeps the older bytes.
TEST_F(ReplacedFileTest, TheLongestNamesAreReplacedWhole)
{
    std::string wide; // 85 characters of three bytes: 255 bytes
    for (int i = 0; i < 85; ++i) wide += "\xe6\x8c\xaf";
    struct Case {
        const char* name;
        std::string fileName;
    };
    const Case cases[] = {
        {"242 bytes, whose new file's name still holds it whole", std::string(242, 'a')},
        {"243 bytes", std::string(243, 'b')},
        {"255 bytes, the longest", std::string(NAME_MAX, 'c')},
        {"255 bytes of three-byte characters", wide},
    };
    for (const Case& c : cases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", an older file" : ", a new file"));
            TempFolder own;
            watchedTarget = own.file(c.fileName);
            if (existing) {
                writeFile(watchedTarget, "the older file\r\n");
                ASSERT_EQ(::link(watchedTarget.c_str(), own.file("link").c_str()), 0);
            }
            ResultFile file;
            ASSERT_TRUE(file.open(watchedTarget.c_str())) << std::strerror(file.failedError());
            ASSERT_TRUE(file.write("the new records\r\n"));

            // Beside the target while it is written: one hidden new file,
            // within the limit, its name cut between two characters.
            std::vector<std::string> added;
            for (const auto& entry : std::filesystem::directory_iterator(own.path())) {
                const std::string name = entry.path().filename().string();
                if (name != c.fileName && name != "link") added.push_back(name);
            }
            ASSERT_EQ(added.size(), 1u);
            EXPECT_EQ(added[0][0], '.');
            EXPECT_LE(added[0].size(), std::size_t{NAME_MAX});
            EXPECT_EQ(shownText(added[0]), added[0]);

            ASSERT_TRUE(file.close());
            EXPECT_EQ(readFile(watchedTarget), "the new records\r\n");
            if (existing) {
                EXPECT_EQ(readFile(own.file("link")), "the older file\r\n");
            }
            EXPECT_EQ(testing::folderNames(own.path()).size(), existing ? 2u : 1u);
        }
    }
}

// A file written in place (a device here) is not renamed, so no folder
// entry changes and nothing is synced.
TEST_F(ReplacedFileTest, AFileWrittenInPlaceHasNoFolderToSync)
{
    watchedTarget = "/dev/null";
    ResultFile file;
    ASSERT_TRUE(file.open("/dev/null"));
    ASSERT_TRUE(file.write("records\r\n"));
    ASSERT_TRUE(file.close());
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace beam
