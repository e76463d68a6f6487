// The console's channels: the buffered standard output, the diagnostics tied
// to it, and descriptors read and written with read(2) and write(2).

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/console_channel.hpp"

namespace beam {
namespace {

// Every write it is handed, in order, tagged with the sink's name; it
// refuses everything from the `refuseFrom`-th write on.
class Recorder final : public ByteSink {
public:
    Recorder(std::vector<std::string>& log, std::string name, int refuseFrom = -1)
        : log_(log), name_(std::move(name)), refuseFrom_(refuseFrom)
    {
    }
    bool write(std::string_view bytes) override
    {
        if (refuseFrom_ >= 0 && writes_++ >= refuseFrom_) {
            log_.push_back(name_ + " refused " + std::string(bytes));
            return false;
        }
        log_.push_back(name_ + " " + std::string(bytes));
        return true;
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    int refuseFrom_;
    int writes_ = 0;
};

TEST(ConsoleOutput, HoldsItsBytesUntilAFlushOrADiagnostic)
{
    std::vector<std::string> log;
    Recorder out(log, "out");
    Recorder err(log, "err");
    {
        ConsoleOutput console(out);
        TiedSink diagnostics(err, console);
        console.write(" title\r\n");
        console.write(" prompt\r\n");
        console.flush();
        console.write(" NL=8\r\n");
        diagnostics.write("diagnostic\r\n"); // the console's pending line first
        diagnostics.write("summary\r\n");    // nothing pending: nothing flushed
        console.write("     1    12.274\r\n");
        EXPECT_FALSE(console.refused());
    } // what is left goes out at the end of the run
    EXPECT_EQ(log, (std::vector<std::string>{"out  title\r\n prompt\r\n", "out  NL=8\r\n", "err diagnostic\r\n",
                                             "err summary\r\n", "out      1    12.274\r\n"}));
}

TEST(ConsoleOutput, MoreThanItsBufferGoesOutInOrder)
{
    std::vector<std::string> log;
    Recorder out(log, "out");
    const std::string large(20'000, 'x');
    {
        ConsoleOutput console(out);
        console.write("a");
        console.write(large);
        console.write("b");
    }
    std::string all;
    for (const std::string& entry : log) all += entry.substr(4);
    EXPECT_EQ(all, "a" + large + "b");
}

TEST(ConsoleOutput, ATargetThatRefusedIsSentNothingMore)
{
    std::vector<std::string> log;
    Recorder out(log, "out", 1);
    ConsoleOutput console(out);
    console.write("first\r\n");
    console.flush();
    console.write("second\r\n");
    console.flush();
    EXPECT_TRUE(console.refused());
    console.write("third\r\n");
    console.flush();
    EXPECT_EQ(log, (std::vector<std::string>{"out first\r\n", "out refused second\r\n"}));
}

TEST(DescriptorChannels, BytesThroughAPipeAndTheReasonOfAFailedRead)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    DescriptorSink writer(ends[1]);
    EXPECT_TRUE(writer.write("1000 50\n"));
    ::close(ends[1]);
    DescriptorSource reader(ends[0]);
    char buffer[64];
    const ReadResult first = reader.read(buffer);
    EXPECT_EQ(std::string(buffer, first.count), "1000 50\n");
    const ReadResult end = reader.read(buffer);
    EXPECT_EQ(end.count, 0u);
    EXPECT_EQ(end.error, 0); // the end of the input is no error
    ::close(ends[0]);

    EXPECT_FALSE(DescriptorSink(-1).write("x"));
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const ReadResult failed = DescriptorSource(folder).read(buffer);
    EXPECT_EQ(failed.count, 0u);
    EXPECT_EQ(failed.error, EISDIR);
    ::close(folder);
}

} // namespace
} // namespace beam
