// The per-pixel rules of the conversions, shared by the portable members and by the tails of the
// vector members (the pixels of a row after its last whole vector step).
//
// The vector member files include this header before they switch the compiler to their
// instruction set, so these inline functions are always compiled for the plain processor and
// can be inlined into code of any level.
#pragma once

#include <cstdint>
#include <cstring>

// --- Loads and stores at any byte address. ---

inline uint32_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store16(uint8_t* p, uint32_t v) {
    const uint16_t h = static_cast<uint16_t>(v);
    std::memcpy(p, &h, sizeof h);
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// One pixel as three bytes in memory order: bytes 0, 1, 2 of the colour.
inline void store24(uint8_t* d, uint32_t c) {
    d[0] = static_cast<uint8_t>(c);
    d[1] = static_cast<uint8_t>(c >> 8);
    d[2] = static_cast<uint8_t>(c >> 16);
}

// Four 0x00xxxxxx colours as 12 bytes: the low three bytes of each, in pixel order, stored as
// three 32-bit words.
inline void store_four_as_24(uint8_t* d, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
    store32(d, c0 | (c1 << 24));
    store32(d + 4, (c1 >> 8) | (c2 << 16));
    store32(d + 8, (c2 >> 16) | (c3 << 8));
}

// --- Palette entries (r | g << 8 | b << 16) to 15 and 16 bits. ---

inline uint32_t entry_to_15(uint32_t e) {
    return ((e & 0xF8) << 7) | ((e >> 6) & 0x03E0) | ((e >> 19) & 0x1F);
}
inline uint32_t entry_to_15_rl(uint32_t e) {
    return ((e >> 3) & 0x1F) | ((e >> 6) & 0x03E0) | ((e >> 9) & 0x7C00);
}
inline uint32_t entry_to_16(uint32_t e) {
    return ((e & 0xF8) << 8) | ((e >> 5) & 0x07E0) | ((e >> 19) & 0x1F);
}
inline uint32_t entry_to_16_rl(uint32_t e) {
    return ((e >> 3) & 0x1F) | ((e >> 5) & 0x07E0) | ((e >> 8) & 0xF800);
}

// --- 32-bit pixels (0x??RRGGBB) to 15 and 16 bits. ---

inline uint32_t rgb_to_15(uint32_t p) {
    return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x1F);
}
inline uint32_t rgb_to_15_rl(uint32_t p) {
    return ((p >> 19) & 0x1F) | ((p >> 6) & 0x03E0) | ((p << 7) & 0x7C00);
}
inline uint32_t rgb_to_16(uint32_t p) {
    return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x1F);
}
inline uint32_t rgb_to_16_rl(uint32_t p) {
    return ((p >> 19) & 0x1F) | ((p >> 5) & 0x07E0) | ((p << 8) & 0xF800);
}

// --- 32-bit colours. ---

// Red and blue bytes exchanged, green kept, top byte cleared.
inline uint32_t swap_red_blue(uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
inline uint32_t low24(uint32_t c) {
    return c & 0x00FFFFFF;
}
inline uint32_t reversed24(uint32_t c) {
    return __builtin_bswap32(c) >> 8;
}

// --- RGB565 pixels, two at a time in one 32-bit word (first pixel in the low half); a single
// pixel goes through with a zero high half. ---

inline uint32_t pair_565_to_555(uint32_t q) {
    return (q & 0x001F001F) | ((q >> 1) & 0x7FE07FE0);
}
inline uint32_t pair_565_to_555_rl(uint32_t q) {
    return ((q >> 11) & 0x001F001F) | ((q >> 1) & 0x03E003E0) | ((q & 0x001F001F) << 10);
}
inline uint32_t pair_565_to_565_rl(uint32_t q) {
    return ((q >> 11) & 0x001F001F) | (q & 0x07E007E0) | ((q & 0x001F001F) << 11);
}

// One RGB565 pixel through the two halves of blit_table.
inline uint32_t from_blit_table(const uint32_t* table, uint32_t p) {
    return table[p & 0xFF] | table[256 + ((p >> 8) & 0xFF)];
}

// One RGB565 pixel widened to 0x00RRGGBB (and to 0x00BBGGRR): each field at the top of its byte,
// low bits zero; the same colours as blit_table gives for either order.
inline uint32_t rgb565_to_32(uint32_t p) {
    return ((p & 0xF800) << 8) | ((p & 0x07E0) << 5) | ((p & 0x001F) << 3);
}
inline uint32_t rgb565_to_32_rl(uint32_t p) {
    return ((p & 0xF800) >> 8) | ((p & 0x07E0) << 5) | ((p & 0x001F) << 19);
}
