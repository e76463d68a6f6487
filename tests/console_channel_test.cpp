// The console's channels: the buffered standard output, the diagnostics tied
// to it, and descriptors read and written with read(2) and write(2).

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include "app/console_channel.hpp"

namespace beam {
namespace {

// Every write it is handed, in order, tagged with the sink's name; it
// refuses everything from the `refuseFrom`-th write on.
class Recorder final : public report::ByteSink {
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

void onTimer(int) {}

// A timer signal without SA_RESTART interrupts the reads and writes of a
// pipe while a large block goes through it: every byte arrives, in order.
TEST(DescriptorChannels, InterruptedAndShortReadsAndWritesLoseNothing)
{
    struct sigaction action {};
    action.sa_handler = onTimer;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    const itimerval every100us{{0, 100}, {0, 100}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every100us, nullptr), 0);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string block(8 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 % 251);
    bool written = false;
    std::thread writer([&] {
        written = DescriptorSink(ends[1]).write(block);
        ::close(ends[1]);
    });
    std::string received;
    DescriptorSource reader(ends[0]);
    std::vector<char> buffer(3000);
    for (ReadResult got; (got = reader.read(buffer)).count > 0;) received.append(buffer.data(), got.count);
    // A reader that stopped early leaves the writer refused, not waiting.
    const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);
    ::close(ends[0]);
    writer.join();

    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    std::signal(SIGPIPE, previousPipe);
    EXPECT_TRUE(written);
    EXPECT_TRUE(received == block) << "received " << received.size() << " of " << block.size() << " bytes";
}

} // namespace
} // namespace beam
