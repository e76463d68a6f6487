// The last word of a run that an exception ends: the body's objects are gone
// before the line is said, the line names the reason, the status is 16, and
// a body that ends by itself keeps its own status and says nothing.

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <string_view>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "io/exception_guard.hpp"
#include "tests/run_program.hpp"

namespace beam {
namespace {

// Standard error into a file for the lifetime of the object.
class CapturedStandardError {
public:
    CapturedStandardError() : saved_(::dup(STDERR_FILENO))
    {
        const int fd = ::open(folder_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStandardError() { restore(); }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;
    std::string text()
    {
        restore();
        return testing::readFile(folder_.file("err"));
    }

private:
    void restore()
    {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    testing::TempFolder folder_;
    int saved_;
};

// Says on standard error that it is destroyed: before the guard's line, as
// a result file is removed before the run says why it ended.
struct Witness {
    ~Witness()
    {
        const std::string_view text = "the body's objects are gone\n";
        EXPECT_EQ(::write(STDERR_FILENO, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
};

TEST(ExceptionGuardTest, AnExceptionThatWouldLeaveMainIsSaidAndEndsTheRun)
{
    struct Case {
        const char* name;
        void (*raise)();
        std::string err;
    };
    const Case cases[] = {
        {"no memory", [] { throw std::bad_alloc(); },
         "beamvib-batch: the run could not go on: not enough memory\n"},
        {"no thread", [] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); },
         "beamvib-batch: the run could not go on: thread: Resource temporarily unavailable\n"},
        {"another exception of the library", [] { throw std::length_error("basic_string::_M_create"); },
         "beamvib-batch: the run could not go on: basic_string::_M_create\n"},
        {"not an exception of the library", [] { throw 42; },
         "beamvib-batch: the run could not go on: an unexpected error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedStandardError err;
        const int status = runCatchingExceptions("beamvib-batch", "\n", [&c] {
            const Witness witness;
            c.raise();
            return 0;
        });
        EXPECT_EQ(status, 16);
        EXPECT_EQ(err.text(), "the body's objects are gone\n" + c.err);
    }

    // A reason too long for the line is cut, and the line end stays.
    CapturedStandardError err;
    EXPECT_EQ(runCatchingExceptions("beamvib", "\r\n", [] () -> int { throw std::runtime_error(std::string(600, 'x')); }),
              16);
    const std::string text = err.text();
    EXPECT_EQ(text.size(), 512u);
    EXPECT_TRUE(text.starts_with("beamvib: the run could not go on: xxx"));
    EXPECT_TRUE(text.ends_with("x\r\n"));
}

TEST(ExceptionGuardTest, ABodyThatEndsByItselfKeepsItsStatus)
{
    CapturedStandardError err;
    EXPECT_EQ(runCatchingExceptions("beamvib-plot", "\r\n", [] { return 1; }), 1);
    EXPECT_EQ(err.text(), "");
}

} // namespace
} // namespace beam
