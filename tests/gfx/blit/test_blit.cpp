// Blitters: every member of the family (portable, MMX, SSE2, SSSE3) against a per-pixel
// reference built from the destination formats, at widths of every remainder of its step; what
// the selection gives for every framebuffer depth, destination, flag, row repeat and instruction
// level, run against the same reference; blit_table; worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/blit/blit.h"
#include "gfx/blit/members.h"
#include "gfx/image.h"
#include "gfx/state.h"
#include "tests/failure_tally.h"

namespace {

// The members of the family that make one conversion, by instruction level (portable, MMX, SSE2,
// SSSE3; null where the conversion has no member of its own at that level).
struct Cell {
    const char* name;
    int32_t source_bits;  // 8, 16 or 32: the source class
    int32_t destination_bits;
    int32_t red_low;
    Blitter members[SIMD_LEVELS];
};

const Cell cells[] = {
    {"8 to 8", 8, 8, 0, {blit_copy, blit_copy}},
    {"8 to 8 rl", 8, 8, 1, {blit_copy, blit_copy}},
    {"8 to 15", 8, 15, 0, {blit_8_to_15, blit_8_to_15_mmx, blit_8_to_15_sse2}},
    {"8 to 15 rl", 8, 15, 1, {blit_8_to_15_rl, blit_8_to_15_rl_mmx, blit_8_to_15_rl_sse2}},
    {"8 to 16", 8, 16, 0, {blit_8_to_16, blit_8_to_16_mmx, blit_8_to_16_sse2}},
    {"8 to 16 rl", 8, 16, 1, {blit_8_to_16_rl, blit_8_to_16_rl_mmx, blit_8_to_16_rl_sse2}},
    {"8 to 24", 8, 24, 0, {blit_8_to_24, blit_8_to_24_mmx, blit_8_to_24_sse2, blit_8_to_24_ssse3}},
    {"8 to 24 rl", 8, 24, 1, {blit_8_to_24_rl, blit_8_to_24_rl_mmx, blit_8_to_24_rl_sse2, blit_8_to_24_rl_ssse3}},
    {"8 to 32", 8, 32, 0, {blit_8_to_32, blit_8_to_32_mmx, blit_8_to_32_sse2}},
    {"8 to 32 rl", 8, 32, 1, {blit_8_to_32_rl, blit_8_to_32_rl_mmx, blit_8_to_32_rl_sse2}},
    {"16 to 15", 16, 15, 0, {blit_16_to_15, blit_16_to_15_mmx, blit_16_to_15_sse2}},
    {"16 to 15 rl", 16, 15, 1, {blit_16_to_15_rl, blit_16_to_15_rl_mmx, blit_16_to_15_rl_sse2}},
    {"16 to 16", 16, 16, 0, {blit_copy, blit_copy}},
    {"16 to 16 rl", 16, 16, 1, {blit_16_to_16_rl, blit_16_to_16_rl_mmx, blit_16_to_16_rl_sse2}},
    {"16 to 24", 16, 24, 0, {blit_16_to_24, blit_16_to_24_mmx, blit_16_to_24_sse2, blit_16_to_24_ssse3}},
    {"16 to 24 rl", 16, 24, 1, {blit_16_to_24, blit_16_to_24_mmx, blit_16_to_24_rl_sse2, blit_16_to_24_rl_ssse3}},
    {"16 to 32", 16, 32, 0, {blit_16_to_32, blit_16_to_32_mmx, blit_16_to_32_sse2}},
    {"16 to 32 rl", 16, 32, 1, {blit_16_to_32, blit_16_to_32_mmx, blit_16_to_32_rl_sse2}},
    {"32 to 15", 32, 15, 0, {blit_32_to_15, blit_32_to_15_mmx, blit_32_to_15_sse2}},
    {"32 to 15 rl", 32, 15, 1, {blit_32_to_15_rl, blit_32_to_15_rl_mmx, blit_32_to_15_rl_sse2}},
    {"32 to 16", 32, 16, 0, {blit_32_to_16, blit_32_to_16_mmx, blit_32_to_16_sse2}},
    {"32 to 16 rl", 32, 16, 1, {blit_32_to_16_rl, blit_32_to_16_rl_mmx, blit_32_to_16_rl_sse2}},
    {"32 to 24", 32, 24, 0, {blit_32_to_24, blit_32_to_24_mmx, blit_32_to_24_sse2, blit_32_to_24_ssse3}},
    {"32 to 24 rl", 32, 24, 1, {blit_32_to_24_rl, blit_32_to_24_rl_mmx, blit_32_to_24_rl_sse2, blit_32_to_24_rl_ssse3}},
    {"32 to 32", 32, 32, 0, {blit_copy, blit_copy}},
    {"32 to 32 rl", 32, 32, 1, {blit_32_to_32_rl, blit_32_to_32_rl_mmx, blit_32_to_32_rl_sse2, blit_32_to_32_rl_ssse3}},
};

const char* const level_names[SIMD_LEVELS] = {"portable", "MMX", "SSE2", "SSSE3"};

// The processor's own level, whatever limit a test has set.
int32_t machine_level() {
    const int32_t saved = simd_level_limit;
    simd_level_limit = SIMD_SSSE3;
    const int32_t level = simd_level();
    simd_level_limit = saved;
    return level;
}

// The lowest instruction level that a member is written for: what a processor must have to run it.
int32_t level_of(Blitter member) {
    for (int32_t level = SIMD_NONE; level < SIMD_LEVELS; ++level) {
        for (const Cell& cell : cells) {
            if (cell.members[level] == member) {
                return level;
            }
        }
    }
    return -1;
}

int32_t destination_bytes(int32_t bits) {
    return (bits + 7) / 8;
}

// What a conversion does, by its formats alone.
struct Conversion {
    int32_t source_bits;  // 8, 16 or 32: the source class
    int32_t destination_bits;
    int32_t red_low;
};

Conversion conversion_of(const Cell& cell) {
    return {cell.source_bits, cell.destination_bits, cell.red_low};
}

// Palette indices to an 8-bit display, and 16 or 32 bits to their own format in red-high order,
// pass unchanged.
bool is_plain_copy(const Conversion& c) {
    return c.source_bits == c.destination_bits && (c.source_bits == 8 || !c.red_low);
}

// Destination bytes of one pixel and the mask of their significant bits, from the format tables:
// an n-bit component is the top n bits of the 8-bit component (565 fields widened with zero low
// bits); bit 15 of a 15-bit pixel and the top byte of a converted 32-bit pixel carry no colour.
struct RefPixel {
    uint8_t bytes[4];
    uint8_t mask[4];
};

RefPixel reference_pixel(const Conversion& cell, const uint8_t* source, const uint32_t* palette) {
    RefPixel out{};
    const int32_t source_bytes = cell.source_bits / 8;
    if (is_plain_copy(cell)) {
        std::memcpy(out.bytes, source, source_bytes);
        std::memset(out.mask, 0xFF, source_bytes);
        return out;
    }
    uint32_t r, g, b;
    if (cell.source_bits == 8) {
        const uint32_t e = palette[source[0]];
        r = e & 0xFF;
        g = (e >> 8) & 0xFF;
        b = (e >> 16) & 0xFF;
    } else if (cell.source_bits == 16) {
        const uint32_t p = source[0] | (source[1] << 8);
        r = (p >> 11) << 3;
        g = ((p >> 5) & 0x3F) << 2;
        b = (p & 0x1F) << 3;
    } else {
        r = source[2];
        g = source[1];
        b = source[0];
    }
    const uint32_t first = cell.red_low ? b : r;  // component in the high field
    const uint32_t last = cell.red_low ? r : b;   // component in the low field
    uint32_t value = 0;
    uint32_t significant = 0;
    switch (cell.destination_bits) {
        case 15:
            value = ((first >> 3) << 10) | ((g >> 3) << 5) | (last >> 3);
            significant = 0x7FFF;
            break;
        case 16:
            value = ((first >> 3) << 11) | ((g >> 2) << 5) | (last >> 3);
            significant = 0xFFFF;
            break;
        case 24:
        case 32:
            // Red high is 0x00RRGGBB, i.e. the bytes blue, green, red in memory.
            value = (first << 16) | (g << 8) | last;
            significant = 0x00FFFFFF;
            break;
    }
    for (int32_t i = 0; i < destination_bytes(cell.destination_bits); ++i) {
        out.bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        out.mask[i] = static_cast<uint8_t>(significant >> (8 * i));
    }
    return out;
}

// A hand-made mode: framebuffer, dirty flags, palette and blit_table owned by the test.
class BlitTest : public ::testing::Test {
  protected:
    GfxState state{};
    std::vector<uint8_t> page;
    std::vector<uint8_t> dirty;
    std::vector<uint32_t> palette = std::vector<uint32_t>(256);
    std::vector<uint32_t> table = std::vector<uint32_t>(BLIT_TABLE_ENTRIES, 0xDEADBEEF);
    std::mt19937 random{12345};

    void SetUp() override {
        gfx_state = &state;
        blit_table = table.data();
    }
    void TearDown() override {
        gfx_state = nullptr;
        blit_table = nullptr;
        simd_level_limit = SIMD_SSSE3;
    }

    // A random frame of the given geometry; about a third of the rows clean, the last one dirty
    // (so that a read past the end of the page would be seen).
    void make_frame(int32_t depth, int32_t width, int32_t height, int32_t row_repeat) {
        const int32_t bytes_per_pixel = depth <= 8 ? 1 : depth <= 16 ? 2 : 4;
        state.depth = depth;
        state.bytes_per_pixel = bytes_per_pixel;
        state.width = width;
        state.height = height;
        state.row_repeat = row_repeat;
        state.pitch = width * bytes_per_pixel;
        page.assign(static_cast<size_t>(state.pitch) * height, 0);  // exactly the page, no slack
        for (uint8_t& byte : page) {
            byte = static_cast<uint8_t>(random());
        }
        dirty.assign(static_cast<size_t>(height) * row_repeat, 0);
        for (int32_t row = 0; row < height; ++row) {
            const uint32_t pick = random() % 3;
            dirty[row] = pick == 0 ? 0 : pick == 1 ? 1 : static_cast<uint8_t>(0x80 | random());
        }
        dirty[height - 1] = 1;
        for (uint32_t& entry : palette) {
            entry = static_cast<uint32_t>(random());  // the top byte is set too: it must not matter
        }
        state.visible_page = page.data();
        state.dirty_lines = dirty.data();
        state.palette = palette.data();
    }

    // Runs member into a destination of size bytes prefilled with noise; returns the destination.
    std::vector<uint8_t> run(Blitter member, int32_t destination_pitch, size_t size, uint32_t noise_seed) {
        std::vector<uint8_t> destination(size);
        std::mt19937 noise(noise_seed);
        for (uint8_t& byte : destination) {
            byte = static_cast<uint8_t>(noise());
        }
        member(destination.data(), destination_pitch);
        return destination;
    }

    // Checks a member on the current frame against the reference of its conversion: every pixel
    // of every destination row of a dirty row holds its colour in the significant bits, and every
    // other byte is untouched. Returns the first wrong byte, described; empty when all are right.
    // slack: bytes between the end of a destination row and the start of the next. With 0 the
    // destination is exactly width pixels per row and ends with the last row, so a write past
    // it is a sanitizer finding; with slack a 16-byte guard follows the last row.
    std::string check_member(const Conversion& cell, Blitter member, int32_t slack) {
        const int32_t source_bytes = cell.source_bits / 8;
        const int32_t pixel_bytes = destination_bytes(cell.destination_bits);
        const int32_t destination_pitch = state.width * pixel_bytes + slack;
        const size_t rows = static_cast<size_t>(state.height) * state.row_repeat;
        const size_t size = destination_pitch * rows + (slack == 0 ? 0 : 16);
        const uint32_t noise_seed = random();
        const std::vector<uint8_t> before = run([](uint8_t*, int32_t) {}, destination_pitch, size, noise_seed);
        const std::vector<uint8_t> after = run(member, destination_pitch, size, noise_seed);

        std::vector<uint8_t> expected = before;
        std::vector<uint8_t> mask(size, 0xFF);
        for (int32_t row = 0; row < state.height; ++row) {
            if (dirty[row] == 0) {
                continue;
            }
            const uint8_t* source_row = page.data() + static_cast<size_t>(row) * state.pitch;
            for (int32_t repeat = 0; repeat < state.row_repeat; ++repeat) {
                const size_t row_start = static_cast<size_t>(row * state.row_repeat + repeat) * destination_pitch;
                for (int32_t x = 0; x < state.width; ++x) {
                    const RefPixel pixel = reference_pixel(cell, source_row + x * source_bytes, palette.data());
                    for (int32_t i = 0; i < pixel_bytes; ++i) {
                        expected[row_start + x * pixel_bytes + i] = pixel.bytes[i];
                        mask[row_start + x * pixel_bytes + i] = pixel.mask[i];
                    }
                }
            }
        }
        for (size_t i = 0; i < size; ++i) {
            if (((after[i] ^ expected[i]) & mask[i]) != 0) {
                return "byte " + std::to_string(i) + " (row " + std::to_string(i / destination_pitch) + ", offset " +
                       std::to_string(i % destination_pitch) + ") is " + std::to_string(after[i]) + ", expected " +
                       std::to_string(expected[i]) + " under mask " + std::to_string(mask[i]);
            }
        }
        return "";
    }
};

// Widths 0 to 40 give every remainder of every step (1, 2, 4, 8 and 16 pixels), and some more
// than once; the wider ones take the main loops through several steps.
std::vector<int32_t> test_widths() {
    std::vector<int32_t> widths;
    for (int32_t width = 0; width <= 40; ++width) {
        widths.push_back(width);
    }
    for (int32_t width : {47, 64, 100, 129}) {
        widths.push_back(width);
    }
    return widths;
}

TEST_F(BlitTest, EveryPortableMemberWritesEveryPixelOfItsRowsInSingleAndDoubleScan) {
    FailureTally tally;
    for (const Cell& cell : cells) {
        for (int32_t width : test_widths()) {
            for (int32_t row_repeat : {1, 2}) {
                for (int32_t slack : {0, 6}) {
                    make_frame(cell.source_bits, width, 3, row_repeat);
                    fill_blit_table(table.data(), cell.red_low);
                    const std::string wrong = check_member(conversion_of(cell), cell.members[SIMD_NONE], slack);
                    tally.check(wrong.empty(), [&] {
                        return std::string(cell.name) + " portable, width " + std::to_string(width) + ", row_repeat " +
                               std::to_string(row_repeat) + ", slack " + std::to_string(slack) + ": " + wrong;
                    });
                }
            }
        }
    }
    EXPECT_TRUE(tally.none_failed());
}

// The MMX, SSE2 and SSSE3 members the processor can run.
TEST_F(BlitTest, EveryVectorMemberWritesEveryPixelOfItsRows) {
    const int32_t level = machine_level();
    ASSERT_GE(level, SIMD_MMX);
    FailureTally tally;
    for (const Cell& cell : cells) {
        for (int32_t l = SIMD_MMX; l <= level; ++l) {
            const Blitter member = cell.members[l];
            if (member == nullptr) {
                continue;
            }
            for (int32_t width : test_widths()) {
                for (int32_t slack : {0, 6}) {
                    make_frame(cell.source_bits, width, 3, 1);
                    fill_blit_table(table.data(), cell.red_low);
                    std::string wrong = check_member(conversion_of(cell), member, slack);

                    // x87 arithmetic still works afterwards (an MMX member cleared the MMX state).
                    volatile double a = 1.5;
                    volatile double b = a * 3.0 + 0.25;
                    if (b != 4.75) {
                        wrong += " x87 arithmetic gives " + std::to_string(b) + " after it";
                    }
                    tally.check(wrong.empty(), [&] {
                        return std::string(cell.name) + " " + level_names[l] + ", width " + std::to_string(width) +
                               ", slack " + std::to_string(slack) + ": " + wrong;
                    });
                }
            }
        }
    }
    EXPECT_TRUE(tally.none_failed());
}

// Every pair the family supports: the selection gives a blitter that converts the frame as the
// reference says, in single and double scan (the vector set writes each row once, so it must not
// serve a double-scan mode), with and without the MMX flag, at every instruction level limit; and
// never one written for a level above what the flag, the limit and the processor allow. (Which of
// the members allowed serves is seen only in speed, by the benchmarks.)
TEST_F(BlitTest, SelectionConvertsEverySupportedPairAtEveryLevel) {
    const int32_t machine = machine_level();
    FailureTally tally;
    for (int32_t depth : {1, 2, 4, 8, 15, 16, 24, 32}) {
        const int32_t source_bits = depth <= 8 ? 8 : depth <= 16 ? 16 : 32;
        for (int32_t destination_bits : {8, 15, 16, 24, 32}) {
            if (destination_bits == 8 && source_bits != 8) {
                continue;  // refused (below)
            }
            for (int32_t red_low : {0, 1}) {
                const Conversion conversion{source_bits, destination_bits, red_low};
                for (uint32_t flags : {0u, STATE_HAS_MMX}) {
                    for (int32_t row_repeat : {1, 2}) {
                        for (int32_t limit = SIMD_NONE; limit <= SIMD_SSSE3; ++limit) {
                            simd_level_limit = limit;
                            make_frame(depth, 21, 3, row_repeat);  // whole steps of every member and a tail
                            state.state_flags = flags;
                            const Blitter blitter = select_blitter(destination_bits, red_low);
                            const bool vector = flags != 0 && row_repeat == 1;
                            const int32_t allowed =
                                vector ? std::max<int32_t>(SIMD_MMX, std::min(limit, machine)) : SIMD_NONE;
                            std::string wrong;
                            if (blitter == nullptr) {
                                wrong = "no blitter";
                            } else if (level_of(blitter) > allowed) {
                                wrong = std::string("a member for ") + level_names[level_of(blitter)] +
                                        " where at most " + level_names[allowed] + " may run";
                            } else {
                                wrong = check_member(conversion, blitter, 0);
                            }
                            tally.check(wrong.empty(), [&] {
                                return "depth " + std::to_string(depth) + " to " + std::to_string(destination_bits) +
                                       (red_low ? " red low" : "") + (flags ? ", MMX flag" : "") + ", row_repeat " +
                                       std::to_string(row_repeat) + ", limit " + level_names[limit] + ": " + wrong;
                            });
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(tally.none_failed());

    // Any non-zero red_low picks the red-low order.
    simd_level_limit = SIMD_SSSE3;
    make_frame(32, 21, 3, 1);
    state.state_flags = 0;
    const Blitter blitter = select_blitter(16, 0x100);
    ASSERT_NE(blitter, nullptr);
    EXPECT_EQ(check_member({32, 16, 1}, blitter, 0), "");
}

TEST_F(BlitTest, SelectionRefusesEveryUnsupportedPair) {
    for (uint32_t flags : {0u, STATE_HAS_MMX}) {
        state.state_flags = flags;
        state.row_repeat = 1;
        for (int32_t depth : {1, 2, 4, 8, 15, 16, 24, 32}) {
            state.depth = depth;
            for (int32_t bits : {-1, 0, 1, 4, 7, 12, 14, 17, 31, 33, 64}) {
                for (int32_t red_low : {0, 1}) {
                    EXPECT_EQ(select_blitter(bits, red_low), nullptr) << "depth " << depth << ", bits " << bits;
                }
            }
            if (depth > 8) {
                EXPECT_EQ(select_blitter(8, 0), nullptr) << "depth " << depth << " to 8";
                EXPECT_EQ(select_blitter(8, 1), nullptr) << "depth " << depth << " to 8";
            }
        }
        for (int32_t depth : {-8, 0, 3, 5, 12, 64}) {
            state.depth = depth;
            for (int32_t bits : {8, 15, 16, 24, 32}) {
                EXPECT_EQ(select_blitter(bits, 0), nullptr) << "depth " << depth << ", bits " << bits;
            }
        }
    }
    // Without a mode there is nothing to select.
    gfx_state = nullptr;
    EXPECT_EQ(select_blitter(16, 0), nullptr);
}

TEST_F(BlitTest, EverySelectionFillsBlitTableForItsOrder) {
    state.depth = 16;
    FailureTally tally;
    for (int32_t bits : {32, 12, 8}) {  // supported or not, the table is filled
        for (int32_t red_low : {0, 1, 0}) {
            select_blitter(bits, red_low);
            uint32_t wrong = 0x10000;  // the first pixel looked up wrongly, if any
            for (uint32_t p = 0; p < 0x10000 && wrong == 0x10000; ++p) {
                const uint32_t r = (p >> 11) << 3;
                const uint32_t g = ((p >> 5) & 0x3F) << 2;
                const uint32_t b = (p & 0x1F) << 3;
                const uint32_t expected = red_low ? (b << 16) | (g << 8) | r : (r << 16) | (g << 8) | b;
                if ((table[p & 0xFF] | table[256 + (p >> 8)]) != expected) {
                    wrong = p;
                }
            }
            tally.check(wrong == 0x10000, [&] {
                return "bits " + std::to_string(bits) + ", red_low " + std::to_string(red_low) + ": pixel " +
                       std::to_string(wrong) + " looks up " +
                       std::to_string(table[wrong & 0xFF] | table[256 + (wrong >> 8)]);
            });
        }
    }
    EXPECT_TRUE(tally.none_failed());
}

// Worked values through select_blitter, in both sets.
struct Worked {
    const char* name;
    int32_t depth;
    int32_t destination_bits;
    int32_t red_low;
    uint32_t source;  // palette entry (depth 8, index 0 used) or pixel
    std::vector<uint8_t> expected;
    std::vector<uint8_t> mask;  // empty: all bits significant
};

TEST_F(BlitTest, WorkedValues) {
    const std::vector<Worked> worked = {
        {"entry FF/80/01 to 15", 8, 15, 0, 0x0180FF, {0x00, 0x7E}, {0xFF, 0x7F}},
        {"entry FF/80/01 to 15 rl", 8, 15, 1, 0x0180FF, {0x1F, 0x02}, {0xFF, 0x7F}},
        {"entry FF/80/01 to 24", 8, 24, 0, 0x0180FF, {0x01, 0x80, 0xFF}, {}},
        {"entry FF/80/01 to 24 rl", 8, 24, 1, 0x0180FF, {0xFF, 0x80, 0x01}, {}},
        {"RGB565 F800 to 32", 16, 32, 0, 0xF800, {0x00, 0x00, 0xF8, 0x00}, {}},
        {"RGB565 F800 to 32 rl", 16, 32, 1, 0xF800, {0xF8, 0x00, 0x00, 0x00}, {}},
        {"RGB565 FFFF to 32", 16, 32, 0, 0xFFFF, {0xF8, 0xFC, 0xF8, 0x00}, {}},
        {"RGB565 FFFF to 32 rl", 16, 32, 1, 0xFFFF, {0xF8, 0xFC, 0xF8, 0x00}, {}},
        {"RGB565 FFFF to 24", 16, 24, 0, 0xFFFF, {0xF8, 0xFC, 0xF8}, {}},
        {"FF123456 to 15", 32, 15, 0, 0xFF123456, {0xCA, 0x08}, {0xFF, 0x7F}},
        {"FF123456 to 16", 32, 16, 0, 0xFF123456, {0xAA, 0x11}, {}},
        {"FF123456 to 16 rl", 32, 16, 1, 0xFF123456, {0xA2, 0x51}, {}},
        {"FF123456 to 24", 32, 24, 0, 0xFF123456, {0x56, 0x34, 0x12}, {}},
        {"FF123456 to 24 rl", 32, 24, 1, 0xFF123456, {0x12, 0x34, 0x56}, {}},
        {"FF123456 to 32 rl", 32, 32, 1, 0xFF123456, {0x12, 0x34, 0x56, 0x00}, {0xFF, 0xFF, 0xFF, 0x00}},
    };
    constexpr int32_t width = 21;  // whole steps of every member and a tail
    for (const Worked& w : worked) {
        for (int32_t level = SIMD_NONE; level <= machine_level(); ++level) {
            const uint32_t flags = level == SIMD_NONE ? 0u : STATE_HAS_MMX;
            simd_level_limit = level;
            make_frame(w.depth, width, 1, 1);
            dirty[0] = 1;
            state.state_flags = flags;
            palette[0] = w.source;
            for (int32_t x = 0; x < width; ++x) {
                if (w.depth == 8) {
                    page[x] = 0;
                } else {
                    std::memcpy(&page[x * state.bytes_per_pixel], &w.source, state.bytes_per_pixel);
                }
            }
            const Blitter blitter = select_blitter(w.destination_bits, w.red_low);
            if (blitter == nullptr) {
                ADD_FAILURE() << w.name << ", " << level_names[level] << ": no blitter";
                continue;
            }
            const size_t pixel_bytes = w.expected.size();
            std::vector<uint8_t> destination(width * pixel_bytes);
            blitter(destination.data(), static_cast<int32_t>(destination.size()));
            for (size_t i = 0; i < destination.size(); ++i) {
                const uint8_t mask = w.mask.empty() ? 0xFF : w.mask[i % pixel_bytes];
                EXPECT_EQ(destination[i] & mask, w.expected[i % pixel_bytes] & mask)
                    << w.name << ", " << level_names[level] << ", byte " << i;
            }
        }
    }
}

TEST_F(BlitTest, CopyPassesEveryByteIncludingTheTopByteOfThirtyTwoBitPixels) {
    make_frame(32, 5, 3, 1);
    dirty.assign(dirty.size(), 1);
    state.state_flags = STATE_HAS_MMX;
    const Blitter blitter = select_blitter(32, 0);
    ASSERT_EQ(blitter, blit_copy);
    std::vector<uint8_t> destination(page.size());
    blitter(destination.data(), state.pitch);
    EXPECT_EQ(destination, page);
}

}  // namespace
