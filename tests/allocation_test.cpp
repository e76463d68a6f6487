// A run allocates nothing on the heap once the dialogue has read its last
// line: the model, the solvers, the records, the diagnostics and the error
// summary all work in fixed storage. Every form of operator new is replaced in
// this executable, and malloc, calloc and realloc are counted on their way to
// the C library's own allocator (not under the address sanitizer, which
// brings its own). The run reads from an input that hands out one byte at a
// time and notes the counts at each read, so the counts of the last read
// stand for the end of the dialogue; its console and error streams write
// into fixed arrays.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/run_sequence.hpp"
#include "solve/beam_analysis.hpp"
#include "solve/slenderness.hpp"
#include "tests/run_program.hpp"

namespace {

std::atomic<long> gNewCalls{0};
std::atomic<long> gMallocCalls{0};

void* allocate(std::size_t size)
{
    ++gNewCalls;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    ++gNewCalls;
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++gNewCalls;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++gNewCalls;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define BEAMVIB_COUNTS_MALLOC 1
// The C library's allocator under its own names; malloc, calloc and realloc
// defined here take the place of the library's for the whole process, count
// the call and hand it on.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size)
{
    ++gMallocCalls;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    ++gMallocCalls;
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    ++gMallocCalls;
    return __libc_realloc(p, size);
}
}
#else
#define BEAMVIB_COUNTS_MALLOC 0
#endif

namespace beam {
namespace {

struct Counts {
    long newCalls;
    long mallocCalls;
};

Counts countsNow() { return {gNewCalls.load(), gMallocCalls.load()}; }

// Hands out the input one byte at a time and notes the allocation counts at
// each read.
class DialogueInput final : public ByteSource {
public:
    explicit DialogueInput(std::string_view bytes) : bytes_(bytes) {}
    std::size_t taken() const { return taken_; }
    Counts atLastRead() const { return atLastRead_; }

    ReadResult read(std::span<char> into) override
    {
        atLastRead_ = countsNow();
        if (taken_ == bytes_.size() || into.empty()) return {};
        into[0] = bytes_[taken_++];
        return {1, 0};
    }

private:
    std::string_view bytes_;
    std::size_t taken_ = 0;
    Counts atLastRead_{-1, -1};
};

// A console stream's bytes in a fixed array; it never grows.
class FixedOutput final : public report::ByteSink {
public:
    bool write(std::string_view bytes) override
    {
        if (bytes.size() > bytes_.size() - length_) {
            overflowed_ = true;
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
        length_ += bytes.size();
        return true;
    }
    std::string_view text() const { return {bytes_.data(), length_}; }
    bool overflowed() const { return overflowed_; }

private:
    std::array<char, 1 << 16> bytes_{};
    std::size_t length_ = 0;
    bool overflowed_ = false;
};

struct Case {
    const char* name;
    const char* input; // the two lines of the dialogue
    int exitStatus;
    const char* errorText; // a line the error stream must hold; "" for none
};

const Case kCases[] = {
    {"uniform beam", "1000 50                                  \n10 10 10 10 10 10 10 10\n", 0, ""},
    {"stepped 500 x 20, lines ended by CR LF",
     "500,20                                   \r\n9,8,7,6,5,4,3,3\r\n", 0, ""},
    {"zero thickness of element 8: a diagnostic after the dialogue",
     "1000 50                                  \n10 10 10 10 10 10 10 0\n", 8, "qrz0954i-e"},
    {"a warning in the dialogue: the error summary after the last record",
     "1000 5x0                                 \n10 10 10 10 10 10 10 10\n", 4, "error summary"},
};

TEST(AllocationTest, TheCountersSeeAllocations)
{
    // Without this the test below could not fail.
    const Counts before = countsNow();
    delete new int(1);
    std::free(std::malloc(32));
    const Counts after = countsNow();
    EXPECT_EQ(after.newCalls - before.newCalls, 1);
    if (BEAMVIB_COUNTS_MALLOC) {
        EXPECT_GE(after.mallocCalls - before.mallocCalls, 2);
    }
}

TEST(AllocationTest, NothingIsAllocatedFromTheEndOfTheDialogueToTheEndOfTheRun)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        beam::testing::TempFolder folder;
        const std::string resultPath = folder.file("VERA01.CSV");
        RunOptions options;
        options.resultPath = resultPath.c_str();

        DialogueInput inputBuffer(c.input);
        FixedOutput outBuffer;
        FixedOutput errBuffer;

        const int status = runBeamvib(inputBuffer, outBuffer, errBuffer, options);
        const Counts end = countsNow();

        // Every value was read; the LF of a last CR LF is left unread, since
        // the CR has ended the line.
        const std::string_view input = c.input;
        ASSERT_EQ(inputBuffer.taken(), input.size() - (input.ends_with("\r\n") ? 1 : 0));
        EXPECT_EQ(status, c.exitStatus);
        EXPECT_FALSE(outBuffer.overflowed() || errBuffer.overflowed()) << "a console buffer overflowed";
        // the run went through to its last record
        EXPECT_NE(outBuffer.text().find("    3"), std::string_view::npos) << outBuffer.text();
        EXPECT_EQ(beam::testing::readFile(resultPath).size(), 575u);
        if (*c.errorText != '\0') {
            EXPECT_NE(errBuffer.text().find(c.errorText), std::string_view::npos) << errBuffer.text();
        } else {
            EXPECT_TRUE(errBuffer.text().empty()) << errBuffer.text();
        }

        const Counts start = inputBuffer.atLastRead();
        EXPECT_EQ(end.newCalls - start.newCalls, 0) << "operator new calls after the dialogue";
        EXPECT_EQ(end.mallocCalls - start.mallocCalls, 0) << "malloc calls after the dialogue";
    }
}

// The analysis itself, with every setting the front ends pass: all sixteen
// modes, another material, the frequency slopes, the other theory and a tip
// load, on a sound beam and on a broken one, and the check of the bending
// model beside it, allocate nothing either.
TEST(AllocationTest, AnAnalysisWithEverySettingAllocatesNothing)
{
    struct Setting {
        const char* name;
        AnalysisSettings settings;
    };
    const Setting settings[] = {
        {"three modes, steel", AnalysisSettings{}},
        {"sixteen modes, brass, with slopes",
         AnalysisSettings{.modeCount = 16, .material = Material{110.0, 8530.0}, .sensitivities = true}},
        {"three modes, a material that is none, with slopes",
         AnalysisSettings{.material = Material{-1.0, 0.0}, .sensitivities = true}},
        {"sixteen modes, shear-deformable, with slopes and a tip load",
         AnalysisSettings{.modeCount = 16,
                          .sensitivities = true,
                          .theory = BeamTheory::timoshenko,
                          .staticLoad = true,
                          .tipLoad = 100.0}},
    };
    const BeamMillimetres beams[] = {{1000, 50, {12, 12, 10.5, 10, 8.25, 8, 6, 5}},
                                     {1000, 50, {0, 12, 10.5, 10, 8.25, 8, 6, 5}}};
    AnalysisWorkspace workspace;
    BeamAnalysis result;
    BeamAnalysis shear;
    for (const Setting& s : settings) {
        for (const BeamMillimetres& b : beams) {
            SCOPED_TRACE(s.name);
            const Counts before = countsNow();
            analyseBeam(b, s.settings, workspace, result);
            checkBendingModel(b, s.settings, result, workspace, shear);
            const Counts after = countsNow();
            EXPECT_EQ(after.newCalls - before.newCalls, 0);
            EXPECT_EQ(after.mallocCalls - before.mallocCalls, 0);
        }
    }
}

} // namespace
} // namespace beam
