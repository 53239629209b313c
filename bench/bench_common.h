// What both blitter benchmark programs share: the cells of the selection table, the frame sizes
// and fully dirty random frames to convert.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gfx/blit/blit.h"
#include "gfx/blit/members.h"
#include "gfx/state.h"

struct BenchCell {
    const char* name;
    int32_t source_bits;  // 8, 16 or 32
    int32_t destination_bits;
    int32_t red_low;
    Blitter portable;
    const char* portable_name;
    Blitter mmx;  // null: the plain copy, the same member in both sets
    const char* mmx_name;
};

#define BENCH_MEMBER(name) name, #name
inline const BenchCell bench_cells[] = {
    {"8 to 8", 8, 8, 0, BENCH_MEMBER(blit_copy), nullptr, ""},
    {"8 to 15", 8, 15, 0, BENCH_MEMBER(blit_8_to_15), BENCH_MEMBER(blit_8_to_15_mmx)},
    {"8 to 15 rl", 8, 15, 1, BENCH_MEMBER(blit_8_to_15_rl), BENCH_MEMBER(blit_8_to_15_rl_mmx)},
    {"8 to 16", 8, 16, 0, BENCH_MEMBER(blit_8_to_16), BENCH_MEMBER(blit_8_to_16_mmx)},
    {"8 to 16 rl", 8, 16, 1, BENCH_MEMBER(blit_8_to_16_rl), BENCH_MEMBER(blit_8_to_16_rl_mmx)},
    {"8 to 24", 8, 24, 0, BENCH_MEMBER(blit_8_to_24), BENCH_MEMBER(blit_8_to_24_mmx)},
    {"8 to 24 rl", 8, 24, 1, BENCH_MEMBER(blit_8_to_24_rl), BENCH_MEMBER(blit_8_to_24_rl_mmx)},
    {"8 to 32", 8, 32, 0, BENCH_MEMBER(blit_8_to_32), BENCH_MEMBER(blit_8_to_32_mmx)},
    {"8 to 32 rl", 8, 32, 1, BENCH_MEMBER(blit_8_to_32_rl), BENCH_MEMBER(blit_8_to_32_rl_mmx)},
    {"16 to 15", 16, 15, 0, BENCH_MEMBER(blit_16_to_15), BENCH_MEMBER(blit_16_to_15_mmx)},
    {"16 to 15 rl", 16, 15, 1, BENCH_MEMBER(blit_16_to_15_rl), BENCH_MEMBER(blit_16_to_15_rl_mmx)},
    {"16 to 16", 16, 16, 0, BENCH_MEMBER(blit_copy), nullptr, ""},
    {"16 to 16 rl", 16, 16, 1, BENCH_MEMBER(blit_16_to_16_rl), BENCH_MEMBER(blit_16_to_16_rl_mmx)},
    {"16 to 24", 16, 24, 0, BENCH_MEMBER(blit_16_to_24), BENCH_MEMBER(blit_16_to_24_mmx)},
    {"16 to 24 rl", 16, 24, 1, BENCH_MEMBER(blit_16_to_24), BENCH_MEMBER(blit_16_to_24_mmx)},
    {"16 to 32", 16, 32, 0, BENCH_MEMBER(blit_16_to_32), BENCH_MEMBER(blit_16_to_32_mmx)},
    {"16 to 32 rl", 16, 32, 1, BENCH_MEMBER(blit_16_to_32), BENCH_MEMBER(blit_16_to_32_mmx)},
    {"32 to 15", 32, 15, 0, BENCH_MEMBER(blit_32_to_15), BENCH_MEMBER(blit_32_to_15_mmx)},
    {"32 to 15 rl", 32, 15, 1, BENCH_MEMBER(blit_32_to_15_rl), BENCH_MEMBER(blit_32_to_15_rl_mmx)},
    {"32 to 16", 32, 16, 0, BENCH_MEMBER(blit_32_to_16), BENCH_MEMBER(blit_32_to_16_mmx)},
    {"32 to 16 rl", 32, 16, 1, BENCH_MEMBER(blit_32_to_16_rl), BENCH_MEMBER(blit_32_to_16_rl_mmx)},
    {"32 to 24", 32, 24, 0, BENCH_MEMBER(blit_32_to_24), BENCH_MEMBER(blit_32_to_24_mmx)},
    {"32 to 24 rl", 32, 24, 1, BENCH_MEMBER(blit_32_to_24_rl), BENCH_MEMBER(blit_32_to_24_rl_mmx)},
    {"32 to 32", 32, 32, 0, BENCH_MEMBER(blit_copy), nullptr, ""},
    {"32 to 32 rl", 32, 32, 1, BENCH_MEMBER(blit_32_to_32_rl), BENCH_MEMBER(blit_32_to_32_rl_mmx)},
};
#undef BENCH_MEMBER

struct BenchSize {
    int32_t width;
    int32_t height;
};
inline const BenchSize bench_sizes[] = {{640, 480}, {1024, 768}};

inline int32_t bench_bytes_of(int32_t bits) {
    return (bits + 7) / 8;
}

inline std::string bench_size_name(const BenchSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// A fully dirty frame of random pixels with a random palette (top bytes clear, as the palette
// operations store them), a destination large enough for 32-bit output and a memcpy source.
struct BenchFrame {
    GfxState state;
    std::vector<uint32_t> page_words;  // 4-byte aligned storage of the page
    std::vector<uint32_t> destination_words;
    std::vector<uint32_t> memcpy_words;
    std::vector<uint8_t> dirty;
    uint32_t palette[256];
    uint32_t table[BLIT_TABLE_ENTRIES];

    uint8_t* page() { return reinterpret_cast<uint8_t*>(page_words.data()); }
    uint8_t* destination() { return reinterpret_cast<uint8_t*>(destination_words.data()); }
    uint8_t* memcpy_source() { return reinterpret_cast<uint8_t*>(memcpy_words.data()); }
};

inline BenchFrame* bench_make_frame(int32_t source_bits, const BenchSize& size) {
    BenchFrame* frame = new BenchFrame{};
    std::mt19937 random(static_cast<uint32_t>(source_bits * 7919 + size.width));
    const int32_t bytes_per_pixel = source_bits / 8;
    const size_t pixels = static_cast<size_t>(size.width) * size.height;
    frame->page_words.resize(pixels * bytes_per_pixel / 4 + 1);
    for (uint32_t& word : frame->page_words) {
        word = random();
    }
    frame->destination_words.assign(pixels, 0);
    frame->memcpy_words.assign(pixels, 0x5A5A5A5A);
    frame->dirty.assign(size.height, 1);
    for (uint32_t& entry : frame->palette) {
        entry = random() & 0xFFFFFF;
    }
    GfxState& state = frame->state;
    state.depth = source_bits;
    state.bytes_per_pixel = bytes_per_pixel;
    state.width = size.width;
    state.height = size.height;
    state.pitch = size.width * bytes_per_pixel;
    state.row_repeat = 1;
    state.visible_page = frame->page();
    state.dirty_lines = frame->dirty.data();
    state.palette = frame->palette;
    return frame;
}

// Makes the frame current for a blitter of the cell's order.
inline void bench_activate(BenchFrame* frame, const BenchCell& cell) {
    gfx_state = &frame->state;
    blit_table = frame->table;
    fill_blit_table(frame->table, cell.red_low);
}

// Table cells: a figure, a rate looked up by benchmark name (0 when it did not run), a ratio and
// a rate in megapixels per second ("-" when a side is missing).
inline std::string bench_format(double value, const char* spec) {
    char text[32];
    std::snprintf(text, sizeof text, spec, value);
    return text;
}

inline double bench_rate(const std::map<std::string, double>& rates, const std::string& name) {
    const auto found = rates.find(name);
    return found == rates.end() ? 0.0 : found->second;
}

inline std::string bench_ratio(double a, double b) {
    return b > 0 && a > 0 ? bench_format(a / b, "%.2f") : std::string("-");
}

inline std::string bench_mpix(double a) {
    return a > 0 ? bench_format(a, "%.0f") : std::string("-");
}

// Writes the table to the named file, when a name was given.
inline void bench_save_table(const std::string& table, const std::string& file_name) {
    if (file_name.empty()) {
        return;
    }
    if (FILE* out = std::fopen(file_name.c_str(), "w")) {
        std::fputs(table.c_str(), out);
        std::fclose(out);
    }
}
