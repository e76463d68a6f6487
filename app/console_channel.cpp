/*
 * Carries console bytes in from a descriptor or memory and out through a fixed buffer, where a
 * refusal by the target shows only once a flush happens.
 */
#include "app/console_channel.hpp"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include "io/whole_write.hpp"

namespace beam {

ReadResult DescriptorSource::read(std::span<char> into)
{
    for (;;) {
        const ssize_t n = ::read(descriptor_, into.data(), into.size());
        if (n >= 0) return {static_cast<std::size_t>(n), 0};
        if (errno != EINTR) return {0, errno};
    }
}

bool DescriptorSink::write(std::string_view bytes) { return writeWhole(descriptor_, bytes) == 0; }

ReadResult MemorySource::read(std::span<char> into)
{
    const std::size_t count = std::min({into.size(), chunk_, bytes_.size() - taken_});
    // A zero count with room in `into` means all bytes are taken.
    if (count == 0 && !into.empty()) return {0, errorAtEnd_};
    std::copy_n(bytes_.data() + taken_, count, into.data());
    taken_ += count;
    return {count, 0};
}

bool ConsoleOutput::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // 10000 bytes into an empty buffer send 8192 here and leave 1808 waiting.
        if (length_ == buffer_.size()) flush();
        const std::size_t part = std::min(bytes.size(), buffer_.size() - length_);
        std::copy_n(bytes.data(), part, buffer_.data() + length_);
        length_ += part;
        bytes.remove_prefix(part);
    }
    return !refused_;
}

void ConsoleOutput::flush()
{
    if (length_ > 0 && !refused_) refused_ = !target_.write(std::string_view(buffer_.data(), length_));
    // Emptied even after a refusal; otherwise write() would find no room and loop forever.
    length_ = 0;
}

} // namespace beam
