// The table pipeline when a worker thread's row throws: the run stops as
// after a refused write, the exception reaches the calling thread (not
// std::terminate), and what was written is whole rows in input order.

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "table/table_pipeline.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

struct NoWork final : RowThreadWork {};

// Rows of a line's number alone; the row of line `throwAt` throws `fault`.
class FaultyRows final : public RowMaker {
public:
    FaultyRows(std::uint64_t throwAt, void (*fault)()) : throwAt_(throwAt), fault_(fault) {}

    void begin(const ColumnMap&) override {}
    std::size_t maxRowBytes() const override { return 32; }
    std::size_t batchLines() const override { return 8; }
    void appendHeader(RowText& out) const override { out.append("line\n"); }
    std::unique_ptr<RowThreadWork> newWork() const override { return std::make_unique<NoWork>(); }
    bool appendRow(std::uint64_t lineNumber, std::string_view, bool, RowThreadWork&, RowText& out,
                   RowText&) const override
    {
        if (lineNumber == throwAt_) fault_();
        out.appendNumber(lineNumber);
        out.append('\n');
        return false;
    }

private:
    std::uint64_t throwAt_;
    void (*fault_)();
};

TEST(TablePipeline, AnExceptionOnAWorkerReachesTheCallingThreadWithTheRowsSoFarWhole)
{
    struct Case {
        const char* name;
        void (*fault)();
        const char* what;
    };
    const Case cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"a formatting error", [] { throw std::runtime_error("the row cannot be formatted"); },
         "the row cannot be formatted"},
    };
    testing::TempFolder folder;
    std::string input;
    for (int i = 0; i < 2000; ++i) input += "1000 50 10 10 10 10 10 10 10 10\n";
    testing::writeFile(folder.file("in.txt"), input);
    for (const Case& c : cases) {
        for (const int jobs : {2, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", -j " + std::to_string(jobs));
            const int in = ::open(folder.file("in.txt").c_str(), O_RDONLY | O_CLOEXEC);
            const int out = ::open(folder.file("out.csv").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(in, 0);
            ASSERT_GE(out, 0);
            TableStreams streams;
            streams.input = in;
            streams.output = out;
            FaultyRows rows(1000, c.fault);
            TableRunSettings settings;
            settings.jobs = jobs;
            std::string thrown;
            try {
                runTable(settings, rows, streams);
            } catch (const std::exception& e) {
                thrown = e.what();
            }
            ::close(in);
            ::close(out);
            EXPECT_EQ(thrown, c.what);

            // The header and the rows of lines 1, 2, ... up to a batch
            // before the faulty line, none after it, each whole.
            const std::string written = testing::readFile(folder.file("out.csv"));
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(written.back(), '\n');
            std::string expected = "line\n";
            std::uint64_t line = 1;
            while (expected.size() < written.size()) expected += std::to_string(line++) + "\n";
            EXPECT_EQ(written, expected);
            EXPECT_LT(line, 1000U);
        }
    }
}

} // namespace
} // namespace beam
