#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "report/record_editing.hpp"

namespace beam {

// What one read of the console gave: `count` bytes, none at the end of the
// input, or none and the system's error number when the read failed.
struct ReadResult {
    std::size_t count = 0;
    int error = 0;
};

// Where the console's input comes from.
class ByteSource {
public:
    virtual ReadResult read(std::span<char> into) = 0;

protected:
    ~ByteSource() = default;
};

// A descriptor read with read(2); an interrupted read is tried again.
class DescriptorSource final : public ByteSource {
public:
    explicit DescriptorSource(int descriptor) : descriptor_(descriptor) {}
    ReadResult read(std::span<char> into) override;

private:
    int descriptor_;
};

// A descriptor written with write(2): a short or interrupted write goes on
// with the bytes still to go. False when the system refused them.
class DescriptorSink final : public report::ByteSink {
public:
    explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}
    bool write(std::string_view bytes) override;

private:
    int descriptor_;
};

// Input held in memory, handed out at most `chunk` bytes per read; after the
// last byte, end of input or the error number `errorAtEnd`.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes, std::size_t chunk = 4096, int errorAtEnd = 0)
        : bytes_(bytes), chunk_(chunk == 0 ? 1 : chunk), errorAtEnd_(errorAtEnd)
    {
    }
    ReadResult read(std::span<char> into) override;
    std::size_t taken() const { return taken_; }

private:
    std::string_view bytes_;
    std::size_t chunk_;
    int errorAtEnd_;
    std::size_t taken_ = 0;
};

// Output gathered in memory.
class MemorySink final : public report::ByteSink {
public:
    bool write(std::string_view bytes) override
    {
        text.append(bytes);
        return true;
    }
    std::string text;
};

// The console's standard output: its bytes wait in a buffer the run owns and
// go to the target at each flush, in the order they were written. Once the
// target has refused bytes, nothing more is sent, and refused() says so.
class ConsoleOutput final : public report::ByteSink {
public:
    explicit ConsoleOutput(report::ByteSink& target) : target_(target) {}
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;
    ~ConsoleOutput() { flush(); }

    bool write(std::string_view bytes) override;
    void flush();
    bool refused() const { return refused_; }

private:
    report::ByteSink& target_;
    std::array<char, 8192> buffer_; // the first length_ bytes wait for the flush
    std::size_t length_ = 0;
    bool refused_ = false;
};

// A stream shown beside the console, such as the diagnostics: what the
// console holds is flushed before each write, so that on a shared terminal
// every line stands where the run wrote it.
class TiedSink final : public report::ByteSink {
public:
    TiedSink(report::ByteSink& target, ConsoleOutput& console) : target_(target), console_(console) {}
    bool write(std::string_view bytes) override
    {
        console_.flush();
        return target_.write(bytes);
    }

private:
    report::ByteSink& target_;
    ConsoleOutput& console_;
};

} // namespace beam
