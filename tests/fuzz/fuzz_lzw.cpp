// Fuzzes the decoder of the built-in data's 12-bit LZW codes. The first two bytes choose the
// destination's capacity, the rest is the code stream. The destination is allocated to exactly
// that capacity, so a write past it is caught, and a second decoding into a larger buffer must
// start with the same bytes: a decoder that stops for want of room keeps what it had written.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/palette.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr int32_t LARGE_CAPACITY = 1 << 16;

uint8_t* allocate(int32_t size) {
    return static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = fuzz_input(data, size);
    const int32_t capacity = fuzz_u16(&in) % (BUILTIN_DATA_SIZE + 64);
    const int32_t source_length = static_cast<int32_t>(fuzz_take(&in, size));
    // The code stream in a block of its own exact size.
    uint8_t* source = allocate(source_length);
    if (source_length > 0) {
        std::memcpy(source, data + in.at, static_cast<size_t>(source_length));
    }

    uint8_t* small = allocate(capacity);
    int32_t small_length = capacity;
    const int32_t small_result = lzw_decode(source, source_length, small, &small_length);
    if (small_length < 0 || small_length > capacity || (small_result != 0 && small_result != -1)) {
        std::abort();
    }

    uint8_t* large = allocate(LARGE_CAPACITY);
    int32_t large_length = LARGE_CAPACITY;
    const int32_t large_result = lzw_decode(source, source_length, large, &large_length);
    if (large_length < 0 || large_length > LARGE_CAPACITY) {
        std::abort();
    }
    // The same codes decode to the same bytes, whatever the room; with less room the result is a
    // prefix, and a stream that fits both ends the same way.
    if (small_length > large_length || std::memcmp(small, large, static_cast<size_t>(small_length)) != 0) {
        std::abort();
    }
    if (small_result == 0 && (large_result != 0 || large_length != small_length)) {
        std::abort();
    }

    std::free(large);
    std::free(small);
    std::free(source);
    return 0;
}
