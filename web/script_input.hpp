#pragma once

// What the page's script writes into the module, and the one rule every
// export that reads it keeps: the script asks for room for exactly n items,
// writes them, and names n again when it asks an export to read them; that
// export takes exactly those n, once. Any other length, a read of nothing
// handed out, or a second read of the same items is refused (kRefused), so
// that no export ever reads what an earlier call left behind.

#include <string_view>

// The WebAssembly module exports its functions by name; a native build (the
// tests, the fuzz targets) links them as plain C functions.
#if defined(__wasm__)
#define BEAMVIB_EXPORT(name) extern "C" __attribute__((export_name(name)))
#else
#define BEAMVIB_EXPORT(name) extern "C"
#endif

extern "C" {

// Room for exactly `size` bytes (0 .. bv_input_limit(), 1 MiB) in the input
// buffer, valid until the next call; nullptr for a size out of that range.
char* bv_input(int size);
int bv_input_limit();
}

namespace beam::web {

// What an export returns for a length that is not the one handed out.
inline constexpr int kRefused = -1;

// The largest input bv_input hands out room for.
inline constexpr int kMaxInputBytes = 1 << 20;

// How many items the script was given room for and has not had read.
class WrittenLength {
public:
    // Room for exactly `count` items, 0 .. `most`: false (and nothing handed
    // out) for any other count.
    bool handOut(int count, int most)
    {
        written_ = count >= 0 && count <= most ? count : kNothing;
        return written_ != kNothing;
    }

    // Whether `count` is what was handed out and not read yet; either way
    // nothing is handed out afterwards.
    bool take(int count)
    {
        const bool matches = count >= 0 && count == written_;
        written_ = kNothing;
        return matches;
    }

private:
    static constexpr int kNothing = -1;
    int written_ = kNothing;
};

// The bytes just written through bv_input, exactly `length` of them, once:
// false (and `bytes` untouched) when `length` is not what bv_input was asked for.
bool takeInput(int length, std::string_view& bytes);

} // namespace beam::web
