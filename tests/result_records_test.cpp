/*
 * Checks the text of result records and how a ResultFile gets onto the disk. The first two tests
 * edit values into records and compare the bytes with literals and a stored file. The rest start
 * with a fresh folder per test and take a ResultFile through open, writeRecord and close in that
 * order, then look at what was left. They pin the rule that the new file stands beside the older
 * one from the open on and takes its name at the close.
 */
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/result_records.hpp"
#include "tests/run_program.hpp"

namespace beam::report {
namespace {

using testing::folderNames;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The length doubles as the write index, so it has to start at zero, and the text must fit the
// record's byte array.
RecordText recordOf(std::string_view text)
{
    RecordText r;
    for (char c : text) r.bytes[r.length++] = c;
    return r;
}

bool writeRecord(ResultFile& file, const RecordText& record) { return writeRecords(file, std::span(&record, 1)); }

TEST(ResultLayoutsTest, ExampleRecordsByteForByte)
{
    struct Case {
        const char* name;
        RecordLayout layout;
        std::vector<RecordItem> items;
        std::string expected;
    };
    // The first field of the echo and node rows is one column wider than those after it: 8
    // characters against 7 in the node rows. The value 8.25 is exact in binary, so one decimal is
    // a true tie, and the expected 8.2 pins rounding to the even digit.
    const std::vector<Case> cases = {
        {"dimension echo", kDimensionEchoLayout, {1000.0, 50.0}, "     1000.0,      50.0"},
        {"thickness echo", kThicknessEchoLayout, {12.0, 12.0, 10.5, 10.0, 8.25, 8.0, 6.0, 5.0},
         "  12.0, 12.0, 10.5, 10.0,  8.2,  8.0,  6.0,  5.0"},
        {"console frequency", kConsoleFrequencyLayout, {std::int32_t{1}, 8.12}, "     1     8.120"},
        {"file frequency", kFileFrequencyLayout, {std::int32_t{1}, 8.12}, "     1,     8.120"},
        {"positions", kNodeRowLayout, {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0},
         "   0.000,  0.125,  0.250,  0.375,  0.500,  0.625,  0.750,  0.875,  1.000"},
        {"deflections", kNodeRowLayout, {0.0, -0.0953, -0.311, -0.532, -0.648, -0.572, -0.272, 0.197, 0.731},
         "   0.000, -0.095, -0.311, -0.532, -0.648, -0.572, -0.272,  0.197,  0.731"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editRecord(c.layout, c.items).view(), c.expected) << c.name;
    }
}

// The whole file of a beam from its analysis, as every front end edits it:
// the bytes beamvib writes for the example session.
TEST(ResultLayoutsTest, TheResultFileOfTheExampleBeam)
{
    const BeamMillimetres beam{1000.0, 50.0, {12.0, 12.0, 10.5, 10.0, 8.25, 8.0, 6.0, 5.0}};
    AnalysisWorkspace workspace;
    BeamAnalysis analysis;
    analyseBeam(beam, AnalysisSettings{}, workspace, analysis);
    std::array<RecordText, kResultRecordCount> records;
    editResultRecords(beam, analysis, records);
    std::string bytes;
    for (const RecordText& record : records) bytes += std::string(record.view()) + "\r\n";
    EXPECT_EQ(bytes, readFile(std::string(BEAMVIB_FIXTURES) + "/example_1000x50_stepped.csv"));
    // Index 2 is the third mode and its record shows 3, so modes are numbered from one.
    EXPECT_EQ(editConsoleFrequency(analysis.modes[2]).view(), "     3   128.376");
}

class ResultFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    // The initialiser uses folder, so folder has to stay declared above it.
    std::string path = folder.file("VERA01.CSV");
};

TEST_F(ResultFileTest, CreatesTheFileAndEndsEveryRecordWithCrLf)
{
    ResultFile file;
    ASSERT_TRUE(file.open(path.c_str()));
    ASSERT_TRUE(writeRecord(file, recordOf(" first")));
    ASSERT_TRUE(writeRecord(file, recordOf(" second")));
    ASSERT_TRUE(file.close());
    EXPECT_EQ(readFile(path), " first\r\n second\r\n");
}

TEST_F(ResultFileTest, AnOlderFileKeepsEveryByteUntilTheCloseReplacesItWhole)
{
    const std::string older = "0123456789abcdefghij\r\nold tail\r\n";
    writeFile(path, older);
    // Both names share one inode. Writing over the older file in place would change what kept.csv
    // reads as, while putting a new file under the name leaves it alone.
    std::filesystem::create_hard_link(path, folder.file("kept.csv"));
    ResultFile file;
    ASSERT_TRUE(file.open(path.c_str()));
    ASSERT_TRUE(writeRecord(file, recordOf(" new")));
    EXPECT_EQ(readFile(path), older);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(readFile(path), " new\r\n");
    // The name now belongs to the new file; the hard link keeps the old one.
    EXPECT_EQ(readFile(folder.file("kept.csv")), older);
    EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{"VERA01.CSV", "kept.csv"}));
}

TEST_F(ResultFileTest, GivingUpLeavesTheOlderFileAndNoNewOne)
{
    const std::string older = "older\r\n";
    struct Case {
        const char* name;
        void (*giveUp)(ResultFile& file);
    };
    const Case cases[] = {
        {"abandon", [](ResultFile& file) { file.abandon(); }},
        {"the destructor of a file not closed", [](ResultFile&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, older);
        {
            ResultFile file;
            ASSERT_TRUE(file.open(path.c_str()));
            ASSERT_TRUE(writeRecord(file, recordOf(" new")));
            EXPECT_EQ(folderNames(folder.path()).size(), 2u) << "the new file is made at the open";
            // The case with the empty function does nothing here: its file is given up by the
            // destructor at the end of this block, which is why the checks come after it.
            c.giveUp(file);
        }
        EXPECT_EQ(readFile(path), older);
        EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"VERA01.CSV"});
    }
}

TEST_F(ResultFileTest, TheNewFileHasTheOlderFilesPermissionBitsOrTheUsualOnes)
{
    namespace fs = std::filesystem;
    // The mask can be read only by setting one, so the next call puts the old value back at once.
    const ::mode_t mask = ::umask(0);
    ::umask(mask);
    struct Case {
        const char* name;
        bool older;
        unsigned bits; // of the older file
        unsigned expected;
    };
    // Mode 0604 gives others more than the group, which no usual mask produces, so it must come
    // from the older file. Without an older file a mask of 022 gives 0644.
    const Case cases[] = {
        {"an older file readable by others but not its group", true, 0604, 0604},
        {"no older file", false, 0, 0666 & ~mask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves its result at this path, and its mode would carry over into the
        // case that wants no older file.
        fs::remove(path);
        if (c.older) {
            writeFile(path, "older\r\n");
            fs::permissions(path, static_cast<fs::perms>(c.bits));
        }
        ResultFile file;
        ASSERT_TRUE(file.open(path.c_str()));
        ASSERT_TRUE(writeRecord(file, recordOf(" x")));
        ASSERT_TRUE(file.close());
        EXPECT_EQ(static_cast<unsigned>(fs::status(path).permissions()), c.expected);
    }
}

// Root may give the new file away: a run under sudo in a user's folder must
// not leave that user a result file they can no longer replace.
TEST_F(ResultFileTest, RootGivesTheNewFileTheOlderFilesOwnerAndGroup)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    writeFile(path, "older\r\n");
    ASSERT_EQ(::chown(path.c_str(), testing::kNobody, testing::kNobody), 0);
    ResultFile file;
    ASSERT_TRUE(file.open(path.c_str()));
    ASSERT_TRUE(writeRecord(file, recordOf(" x")));
    ASSERT_TRUE(file.close());
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, static_cast<uid_t>(testing::kNobody));
    EXPECT_EQ(status.st_gid, static_cast<gid_t>(testing::kNobody));
}

TEST_F(ResultFileTest, ReportsTheRefusedOperationAndTheSystemsReason)
{
    struct Case {
        const char* name;
        void (*prepare)(const std::string& path);
        ResultFile::Operation operation;
        int error;
    };
    // Opening a directory for writing gives EISDIR, and a link whose target folder does not exist
    // gives ENOENT. The device /dev/full opens normally and refuses the bytes with ENOSPC, so that
    // failure has to be reported as a write.
    const Case cases[] = {
        {"a folder of that name", [](const std::string& p) { std::filesystem::create_directory(p); },
         ResultFile::Operation::open, EISDIR},
        {"a link to a full device", [](const std::string& p) { std::filesystem::create_symlink("/dev/full", p); },
         ResultFile::Operation::write, ENOSPC},
        {"a link into a missing folder",
         [](const std::string& p) { std::filesystem::create_symlink("/nonexistent-folder/x", p); },
         ResultFile::Operation::open, ENOENT},
    };
    for (const Case& c : cases) {
        TempFolder own;
        const std::string p = own.file("VERA01.CSV");
        c.prepare(p);
        ResultFile file;
        // The chain stops at the first step that fails, so the operation and error read below
        // belong to that step.
        const bool ok = file.open(p.c_str()) && writeRecord(file, recordOf(" x")) && file.close();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(file.failedOperation(), c.operation) << c.name;
        EXPECT_EQ(file.failedError(), c.error) << c.name;
    }
}

TEST_F(ResultFileTest, ADeviceIsWrittenWithoutCutting)
{
    // Through the link the open meets a character device, which has no older content to keep and
    // no length to cut.
    std::filesystem::create_symlink("/dev/null", path);
    ResultFile file;
    ASSERT_TRUE(file.open(path.c_str()));
    ASSERT_TRUE(writeRecord(file, recordOf(" x")));
    EXPECT_TRUE(file.close());
}

} // namespace
} // namespace beam::report
