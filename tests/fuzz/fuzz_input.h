// Reads a fuzzer's input as a stream of small values; past the end every read gives 0, so any
// input, however short, drives a complete and deterministic run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at;
};

inline FuzzInput fuzz_input(const uint8_t* data, size_t size) {
    return {data, size, 0};
}

inline bool fuzz_done(const FuzzInput* in) {
    return in->at >= in->size;
}

inline uint8_t fuzz_byte(FuzzInput* in) {
    return in->at < in->size ? in->data[in->at++] : 0;
}

inline uint16_t fuzz_u16(FuzzInput* in) {
    const uint16_t low = fuzz_byte(in);
    return static_cast<uint16_t>(low | (fuzz_byte(in) << 8));
}

inline uint32_t fuzz_u32(FuzzInput* in) {
    const uint32_t low = fuzz_u16(in);
    return low | (static_cast<uint32_t>(fuzz_u16(in)) << 16);
}

// A 32-bit argument: mostly small values around the interesting range, sometimes the extremes,
// sometimes any bit pattern.
inline int32_t fuzz_argument(FuzzInput* in) {
    const uint8_t kind = fuzz_byte(in);
    switch (kind & 3) {
        case 0:
            return static_cast<int8_t>(fuzz_byte(in));
        case 1:
            return static_cast<int16_t>(fuzz_u16(in));
        case 2: {
            const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -65536, -32768,        -1,
                                        0,         32767,         65535,  INT32_MAX - 1, INT32_MAX};
            return extremes[(kind >> 2) % (sizeof extremes / sizeof extremes[0])];
        }
        default:
            return static_cast<int32_t>(fuzz_u32(in));
    }
}

// How many of `wanted` bytes the rest of the input still holds.
inline size_t fuzz_take(FuzzInput* in, size_t wanted) {
    const size_t left = in->size - (in->at < in->size ? in->at : in->size);
    return wanted < left ? wanted : left;
}
