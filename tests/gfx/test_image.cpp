// Drawing targets, coordinate mapping, pixel reads, colour packing, the per-depth primitives and
// the MMX memory routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/image.h"
#include "gfx/pages.h"
#include "gfx/state.h"
#include "runtime/runtime.h"
#include "tests/gfx/recording_driver.h"
#include "tests/sanitizer_only.h"

namespace {

// An ImageBuffer of width x height pixels of bpp bytes, in 32-bit words so that it is aligned.
struct Image {
    Image(int32_t width, int32_t height, int32_t bpp)
        : words(static_cast<size_t>(1 + (width * height * bpp + 3) / 4), 0), bpp(bpp), width(width) {
        buffer()->width_x8 = static_cast<int16_t>(width << 3);
        buffer()->height = static_cast<int16_t>(height);
    }
    ImageBuffer* buffer() { return reinterpret_cast<ImageBuffer*>(words.data()); }
    uint8_t* pixel(int32_t x, int32_t y) { return image_pixels(buffer()) + (y * width + x) * bpp; }
    void set(int32_t x, int32_t y, uint32_t value) { std::memcpy(pixel(x, y), &value, static_cast<size_t>(bpp)); }
    std::vector<uint32_t> words;
    int32_t bpp;
    int32_t width;
};

// Counts through every low-bit combination and past the block loops of each routine.
std::vector<size_t> memory_counts() {
    std::vector<size_t> counts;
    for (size_t count = 0; count <= 40; ++count) {
        counts.push_back(count);
    }
    for (size_t count : {63, 64, 65, 79, 80, 81, 127, 128, 129, 200, 2047, 2048, 2049, 3001}) {
        counts.push_back(count);
    }
    return counts;
}

TEST(MemoryRoutines, CopyAndFillMatchTheCLibraryForEveryCountAndAlignment) {
    EXPECT_EQ(has_mmx(), 1);  // every x86 processor this runs on has MMX
    constexpr size_t SIZE = 3100;
    const MemFillFn fills[] = {mmx_mem_fill, sse2_mem_fill};
    for (size_t count : memory_counts()) {
        for (size_t dst_offset = 0; dst_offset < 16; ++dst_offset) {
            for (size_t src_offset = 0; src_offset < 8; src_offset += 3) {
                static uint8_t source[SIZE];
                for (size_t i = 0; i < SIZE; ++i) {
                    source[i] = static_cast<uint8_t>(i * 37 + 1);
                }
                static uint8_t want[SIZE];
                static uint8_t got[SIZE];
                std::memset(want, 0xEE, SIZE);
                std::memset(got, 0xEE, SIZE);
                std::memcpy(want + dst_offset, source + src_offset, count);
                EXPECT_EQ(mmx_mem_copy(got + dst_offset, source + src_offset, count), got + dst_offset);
                ASSERT_EQ(std::memcmp(want, got, SIZE), 0) << count << " " << dst_offset << " " << src_offset;
            }
            for (MemFillFn fill : fills) {
                if (fill == sse2_mem_fill && simd_level() < SIMD_SSE2) {
                    continue;
                }
                static uint8_t want[SIZE];
                static uint8_t got[SIZE];
                std::memset(want, 0xEE, SIZE);
                std::memset(got, 0xEE, SIZE);
                std::memset(want + dst_offset, 0x5A, count);
                EXPECT_EQ(fill(got + dst_offset, 0x1275A, count), got + dst_offset);  // low byte only
                ASSERT_EQ(std::memcmp(want, got, SIZE), 0)
                    << count << " " << dst_offset << (fill == sse2_mem_fill ? " SSE2" : " MMX");
            }
        }
    }
    // The MMX state is cleared after a block move, so x87 arithmetic still works.
    uint8_t a[64] = {1};
    uint8_t b[64];
    mmx_mem_copy(b, a, sizeof a);
    mmx_mem_fill(b, 0, sizeof b);
    volatile long double x = 1.5L;
    EXPECT_EQ(static_cast<double>(x * 3.0L), 4.5);
    EXPECT_EQ(static_cast<double>(std::sqrt(static_cast<double>(x * 6))), 3.0);
}

// The block moves of the MMX routines (and the string store of the SSE2 fill) are assembly; in
// the address-sanitizer build the routines check the ranges they touch first, so an overrun
// through them is reported like one through memcpy or memset.
TEST(MemoryRoutinesDeathTest, OverrunsThroughTheMmxRoutinesAreReportedBySanitizedBuilds) {
    SKIP_WITHOUT_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> big(64, 0x11);
    const auto copy_into_small = [&big] {
        uint8_t* small = new uint8_t[16];
        mmx_mem_copy(small, big.data(), big.size());
        delete[] small;
    };
    EXPECT_DEATH(copy_into_small(), "heap-buffer-overflow.*WRITE of size 64");
    const auto copy_from_small = [&big] {
        uint8_t* small = new uint8_t[16];
        mmx_mem_copy(big.data(), small, big.size());
        delete[] small;
    };
    EXPECT_DEATH(copy_from_small(), "heap-buffer-overflow.*READ of size 64");
    const auto fill_small = [] {
        uint8_t* small = new uint8_t[16];
        mmx_mem_fill(small, 0, 64);
        delete[] small;
    };
    EXPECT_DEATH(fill_small(), "heap-buffer-overflow.*WRITE of size 64");
    // The string store of the SSE2 fill (large blocks) is assembly too.
    const auto string_fill_small = [] {
        uint8_t* small = new uint8_t[4000];
        sse2_mem_fill(small, 0, 4096);
        delete[] small;
    };
    EXPECT_DEATH(string_fill_small(), "heap-buffer-overflow");
    // An exact fit is no finding.
    uint8_t exact[64];
    mmx_mem_copy(exact, big.data(), sizeof exact);
    mmx_mem_fill(exact, 0, sizeof exact);
}

TEST(NoMode, OperationsReturnTheirNoModeValues) {
    ASSERT_EQ(gfx_state, nullptr);
    Image image(2, 2, 4);
    set_target(image.buffer());
    EXPECT_EQ(read_pixel(image.buffer(), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(read_pixel(nullptr, 0, -1), 0xFFFFFFFFu);
    EXPECT_EQ(query_last_point(2), 0.0f);
    EXPECT_EQ(map_coordinate(5, 0), 0.0f);
    EXPECT_EQ(rgb_to_pixel(0x123456, 1, 2, 3), 0x123456u);
    // The memory routines serve before any mode has chosen them.
    uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t copy[8] = {};
    EXPECT_EQ(mem_copy(copy + 1, row, 6), copy + 1);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 8), std::vector<uint8_t>({0, 1, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(mem_fill(copy, 0x1A5, 3), copy);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 8), std::vector<uint8_t>({0xA5, 0xA5, 0xA5, 3, 4, 5, 6, 0}));
}

TEST(Corners, SortedPairwise) {
    struct Case {
        int32_t in[4];
        int32_t out[4];
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{3, 4, 1, 2}, {1, 2, 3, 4}},
        {{3, 2, 1, 4}, {1, 2, 3, 4}},
        {{-5, 9, -7, 9}, {-7, 9, -5, 9}},
    };
    for (const Case& c : cases) {
        int32_t v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        sort_corners(&v[0], &v[1], &v[2], &v[3]);
        EXPECT_EQ(std::vector<int32_t>(v, v + 4), std::vector<int32_t>(c.out, c.out + 4));
    }
}

class ImageTest : public ::testing::Test {
  protected:
    void mode(int32_t width, int32_t height, int32_t depth) {
        ASSERT_EQ(set_screen_size(width, height, depth, 2, 0, 0), 0);
        driver_calls.clear();
    }
    RecordingDrivers drivers;
};

TEST_F(ImageTest, ReadPixelRoundsHalfAwayFromZeroAndChecksTheImageBounds) {
    mode(320, 200, 32);
    Image image(5, 3, 4);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            image.set(x, y, 0x00100000u * y + 0x100u * x + 0x11u);
        }
    }
    const auto at = [](int32_t x, int32_t y) { return 0x00100000u * y + 0x100u * x + 0x11u; };
    struct Case {
        float x, y;
        uint32_t want;
    };
    const Case cases[] = {
        {0, 0, at(0, 0)},       {2.5f, 0, at(3, 0)},    {2.49f, 1, at(2, 1)},   {-0.4f, 0, at(0, 0)},
        {-0.5f, 0, 0xFFFFFFFF}, {-0.6f, 0, 0xFFFFFFFF}, {4.4f, 2.4f, at(4, 2)}, {4.5f, 0, 0xFFFFFFFF},
        {5, 0, 0xFFFFFFFF},     {0, 2.5f, 0xFFFFFFFF},  {0, 3, 0xFFFFFFFF},     {1e30f, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_pixel(image.buffer(), c.x, c.y), c.want) << c.x << ", " << c.y;
    }
    // Only reads inside the image lock, once each.
    driver_calls.clear();
    read_pixel(image.buffer(), 1, 1);
    read_pixel(image.buffer(), 9, 1);
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock"}));
    EXPECT_EQ(gfx_state->state_flags & (STATE_LOCKED | STATE_AUTO_LOCK), 0u);
}

TEST_F(ImageTest, NegativeYQueriesTheLastPoint) {
    mode(320, 200, 8);
    EXPECT_EQ(read_pixel(nullptr, 2, -1), 0u);  // last_x after a mode set
    gfx_state->last_x = -3.7f;
    gfx_state->last_y = 12.9f;
    struct Case {
        float x, y;
        uint32_t want;
    };
    const Case cases[] = {
        {2, -1, 0xFFFFFFFD}, {2.9f, -0.5f, 0xFFFFFFFD},
        {3, -1, 12},         {0, -1, 0xFFFFFFFD},
        {1, -1, 12},         {9, -1, 0},
        {3, NAN, 12},        {-1, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_pixel(nullptr, c.x, c.y), c.want) << c.x << ", " << c.y;
    }
}

TEST_F(ImageTest, SixteenBitPixelsAreWidenedByBitReplication) {
    mode(320, 200, 16);
    const uint16_t stored[] = {0xFFFF, 0xF800, 0x001F, 0x07E0, 0x0841, 0x0000};
    const uint32_t want[] = {0x00FFFFFF, 0x00FF0000, 0x000000FF, 0x0000FF00, 0x00080808, 0};
    Image image(6, 1, 2);
    for (int32_t x = 0; x < 6; ++x) {
        image.set(x, 0, stored[x]);
    }
    for (int32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(read_pixel(image.buffer(), static_cast<float>(x), 0), want[x]) << x;
    }
    // The screen is read through the work page.
    set_target(nullptr);
    put_pixel(7, 5, 0xF800);
    EXPECT_EQ(read_pixel(nullptr, 7, 5), 0x00FF0000u);
}

TEST_F(ImageTest, ColourToPixelPerDepth) {
    struct Case {
        int32_t depth;
        uint32_t want;
    };
    for (const Case& c : {Case{16, 0xFC08}, Case{32, 0x00FF8040}, Case{8, 0x40}}) {
        mode(64, 48, c.depth);
        EXPECT_EQ(color_to_pixel(0x00FF8040), c.want) << c.depth;
    }
    ASSERT_EQ(set_screen_mode(9, 0, 1, 0, 0), 0);  // 4 bits
    EXPECT_EQ(color_to_pixel(0x00FF804B), 0xBu);
    EXPECT_EQ(rgb_to_pixel(0x1234, 255, 255, 255), 0x1234u);
    mode(64, 48, 16);
    EXPECT_EQ(rgb_to_pixel(0x1234, 255, 255, 255), 0xFFFFu);
    EXPECT_EQ(rgb_to_pixel(0x1234, 0, 0x80, 0), 0x0400u);
}

TEST_F(ImageTest, ImageTargetGrowsTheRowTableAndTheScreenComesBack) {
    ASSERT_EQ(set_screen_mode(13, 0, 2, 0, 0), 0);
    set_pages(1, 0);  // draw on page 1
    set_target(nullptr);
    GfxState* s = gfx_state;
    ASSERT_EQ(s->line_table_capacity, 200);
    s->view_x = 5;  // a screen viewport to be saved and restored
    s->view_y = 6;
    s->view_w = 70;
    s->view_h = 80;

    Image tall(3, 300, 1);
    set_target(tall.buffer());
    EXPECT_EQ(s->target, tall.buffer());
    EXPECT_EQ(s->line_table_capacity, 300);
    EXPECT_EQ(s->line_table[0], image_pixels(tall.buffer()));
    EXPECT_EQ(s->line_table[299], image_pixels(tall.buffer()) + 299 * 3);
    EXPECT_EQ(s->target_pitch, 3);
    EXPECT_EQ(std::vector<int32_t>({s->view_x, s->view_y, s->view_w, s->view_h}), std::vector<int32_t>({0, 0, 3, 300}));
    EXPECT_NE(s->state_flags & STATE_TARGET_IMAGE, 0u);
    put_pixel(2, 299, 0x7F);
    EXPECT_EQ(*tall.pixel(2, 299), 0x7F);

    Image small(4, 2, 1);  // a second image does not replace the saved screen viewport
    set_target(small.buffer());
    EXPECT_EQ(s->line_table_capacity, 300);
    EXPECT_EQ(s->line_table[1], image_pixels(small.buffer()) + 4);

    set_target(nullptr);
    EXPECT_EQ(s->target, nullptr);
    EXPECT_EQ(s->line_table_capacity, 300);
    EXPECT_EQ(s->target_pitch, 320);
    EXPECT_EQ(s->state_flags & STATE_TARGET_IMAGE, 0u);
    EXPECT_EQ(std::vector<int32_t>({s->view_x, s->view_y, s->view_w, s->view_h}), std::vector<int32_t>({5, 6, 70, 80}));
    for (int32_t y = 0; y < 200; ++y) {
        ASSERT_EQ(s->line_table[y], s->pages[1] + y * 320) << y;
    }
}

// The row table's growth fails while this is set (the test is linked with realloc wrapped).
bool refuse_realloc = false;

// An image whose rows the row table cannot take is not made the target: its read fails rather
// than reading the previous target, which stays whole. A target whose header grew beyond what
// the table can take gives way to the screen.
TEST_F(ImageTest, AnImageTheRowTableCannotTakeIsNotReadThroughAnotherTarget) {
    mode(320, 200, 32);
    Image small(2, 2, 4);
    small.set(1, 1, 0x00111111);
    Image tall(2, 300, 4);
    tall.set(0, 0, 0x00222222);
    tall.set(1, 299, 0x00333333);
    EXPECT_EQ(read_pixel(small.buffer(), 1, 1), 0x00111111u);

    refuse_realloc = true;
    EXPECT_EQ(read_pixel(tall.buffer(), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(set_target(tall.buffer()), ERROR_OUT_OF_MEMORY);
    GfxState* s = gfx_state;
    EXPECT_EQ(s->target, small.buffer());
    EXPECT_EQ(std::vector<int32_t>({s->view_x, s->view_y, s->view_w, s->view_h}), std::vector<int32_t>({0, 0, 2, 2}));
    EXPECT_EQ(s->target_pitch, 8);
    EXPECT_EQ(s->line_table[1], image_pixels(small.buffer()) + 8);
    EXPECT_EQ(read_pixel(small.buffer(), 1, 1), 0x00111111u);

    small.buffer()->height = 300;
    EXPECT_EQ(read_pixel(small.buffer(), 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(s->target, nullptr);
    EXPECT_EQ(s->state_flags & STATE_TARGET_IMAGE, 0u);
    EXPECT_EQ(std::vector<int32_t>({s->view_x, s->view_y, s->view_w, s->view_h}),
              std::vector<int32_t>({0, 0, 320, 200}));
    EXPECT_EQ(s->line_table[199], s->pages[s->work_page] + 199 * 320 * 4);
    refuse_realloc = false;

    EXPECT_EQ(read_pixel(tall.buffer(), 1, 299), 0x00333333u);
    EXPECT_EQ(s->line_table_capacity, 300);
}

// A buffer that stays the target while its header changes (reused for another image, or freed
// and allocated again at the same address) is read with the geometry its header now gives.
TEST_F(ImageTest, TheSameBufferWithAnotherHeaderIsMeasuredAgain) {
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);  // 200 rows
    Image image(16, 260, 1);
    for (int32_t i = 0; i < 16 * 260; ++i) {
        image_pixels(image.buffer())[i] = static_cast<uint8_t>(i % 251 + 1);
    }
    const struct {
        int32_t width, height;
        float x, y;
        uint32_t want;
    } steps[] = {
        {4, 4, 3, 3, 3 * 4 + 3 + 1},                  // row 3 of a 4-pixel-wide image
        {2, 2, 3, 3, 0xFFFFFFFF},                     // now 2 x 2: (3, 3) is outside it
        {2, 2, 1, 1, 2 + 1 + 1},                      // rows of 2 pixels
        {16, 260, 5, 250, (250 * 16 + 5) % 251 + 1},  // taller than the row table was
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
        image.buffer()->width_x8 = static_cast<int16_t>(s.width << 3);
        image.buffer()->height = static_cast<int16_t>(s.height);
        EXPECT_EQ(read_pixel(image.buffer(), s.x, s.y), s.want);
        EXPECT_EQ(gfx_state->view_w, s.width);
        EXPECT_EQ(gfx_state->view_h, s.height);
    }
    EXPECT_EQ(gfx_state->line_table_capacity, 260);
    set_target(nullptr);  // the screen's viewport comes back, not one of the image's
    EXPECT_EQ(std::vector<int32_t>({gfx_state->view_w, gfx_state->view_h}), std::vector<int32_t>({320, 200}));
}

TEST_F(ImageTest, PrimitivesPerDepth) {
    for (int32_t depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        mode(40, 10, depth);
        const int32_t bpp = depth / 8;
        EXPECT_NE(gfx_state->state_flags & STATE_HAS_MMX, 0u);

        const uint32_t color = 0xA1B2C3D4u & gfx_state->color_mask;
        put_pixel(39, 9, color);
        EXPECT_EQ(get_pixel(39, 9), color);
        uint32_t raw = 0;
        std::memcpy(&raw, gfx_state->pages[0] + 9 * 40 * bpp + 39 * bpp, static_cast<size_t>(bpp));
        EXPECT_EQ(raw, color);

        std::vector<uint8_t> row(static_cast<size_t>(12 * bpp), 0xEE);
        EXPECT_EQ(fill_pixels(row.data() + bpp, color, 10), row.data() + bpp);
        for (int32_t i = 0; i < 12; ++i) {
            uint32_t v = 0;
            std::memcpy(&v, row.data() + i * bpp, static_cast<size_t>(bpp));
            const uint32_t guard = depth == 8 ? 0xEE : depth == 16 ? 0xEEEE : 0xEEEEEEEE;
            EXPECT_EQ(v, i == 0 || i == 11 ? guard : color) << i;
        }
        std::vector<uint8_t> copy(row.size(), 0);
        EXPECT_EQ(copy_pixels(copy.data(), row.data(), 11), copy.data());
        EXPECT_EQ(std::memcmp(copy.data(), row.data(), static_cast<size_t>(11 * bpp)), 0);
        EXPECT_EQ(copy[static_cast<size_t>(11 * bpp)], 0);
    }
}

// The level that the processor test finds chooses the memory routines and the MMX flag; each
// level the processor has is forced in turn.
TEST_F(ImageTest, MemoryRoutinesFollowTheInstructionLevel) {
    struct LimitReset {
        ~LimitReset() { simd_level_limit = SIMD_SSSE3; }
    } reset;
    const int32_t machine = simd_level();
    for (int32_t level = SIMD_NONE; level <= machine; ++level) {
        SCOPED_TRACE(level);
        simd_level_limit = level;
        mode(16, 4, 8);
        EXPECT_EQ(gfx_state->state_flags & STATE_HAS_MMX, level >= SIMD_MMX ? STATE_HAS_MMX : 0u);
        EXPECT_EQ(mem_copy, level == SIMD_MMX ? &mmx_mem_copy : MemCopyFn(std::memcpy));
        EXPECT_EQ(mem_fill, level == SIMD_MMX    ? &mmx_mem_fill
                            : level >= SIMD_SSE2 ? &sse2_mem_fill
                                                 : MemFillFn(std::memset));
        uint8_t row[16];
        mem_fill(row, 0x5A, sizeof row);
        fill_pixels(gfx_state->pages[0], 7, 16);
        copy_pixels(row + 1, gfx_state->pages[0], 14);
        EXPECT_EQ(std::vector<uint8_t>(row, row + 16),
                  std::vector<uint8_t>({0x5A, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0x5A}));
    }
}

TEST_F(ImageTest, ViewportOffsetAndWorldWindowMapping) {
    mode(320, 200, 8);
    GfxState* s = gfx_state;
    int32_t px;
    int32_t py;
    world_to_pixel(2.5f, -2.5f, &px, &py);
    EXPECT_EQ(px, 3);
    EXPECT_EQ(py, -3);
    s->view_x = 10;
    s->view_y = 20;
    world_to_pixel(1, 2, &px, &py);
    EXPECT_EQ(px, 11);
    EXPECT_EQ(py, 22);
    s->state_flags |= STATE_VIEW_ABSOLUTE;
    world_to_pixel(1, 2, &px, &py);
    EXPECT_EQ(px, 1);
    EXPECT_EQ(py, 2);

    // A world window 0..10 x 0..10 over the whole screen, y pointing up.
    s->view_x = s->view_y = 0;
    s->state_flags = STATE_WORLD_WINDOW;
    s->window_x = 0;
    s->window_y = 0;
    s->window_w = 11;
    s->window_h = 11;
    world_to_pixel(5, 0, &px, &py);
    EXPECT_EQ(px, 160);
    EXPECT_EQ(py, 199);
    EXPECT_FLOAT_EQ(map_coordinate(5, 0), 160);
    EXPECT_FLOAT_EQ(map_coordinate(0, 1), 199);
    EXPECT_FLOAT_EQ(map_coordinate(160, 2), 5);
    EXPECT_FLOAT_EQ(map_coordinate(199, 3), 0);
    EXPECT_EQ(map_coordinate(1, 4), 0.0f);
    s->state_flags |= STATE_WORLD_Y_DOWN;
    world_to_pixel(0, 10, &px, &py);
    EXPECT_EQ(py, 200);
    EXPECT_FLOAT_EQ(map_coordinate(10, 1), 200);
    EXPECT_FLOAT_EQ(map_coordinate(200, 3), 10);
    s->last_x = 5;
    EXPECT_FLOAT_EQ(query_last_point(0), 160);
    EXPECT_FLOAT_EQ(query_last_point(2), 5);
    s->state_flags = 0;
}

TEST_F(ImageTest, LastPointFollowsRelativeCoordinates) {
    mode(320, 200, 8);
    struct Case {
        int32_t kind;
        bool second;
        float want[4];  // x1, y1, x2, y2 after the call
        float last[2];
    };
    const Case cases[] = {
        {0, true, {1, 2, 10, 20}, {10, 20}},         {1, true, {1, 2, 11, 22}, {11, 22}},
        {2, true, {101, 202, 10, 20}, {10, 20}},     {5, false, {101, 202, 0, 0}, {101, 202}},
        {3, true, {101, 202, 111, 222}, {111, 222}}, {4, false, {1, 2, 0, 0}, {1, 2}},
    };
    for (const Case& c : cases) {
        gfx_state->last_x = 100;
        gfx_state->last_y = 200;
        float v[4] = {1, 2, c.second ? 10.0f : 0.0f, c.second ? 20.0f : 0.0f};
        update_last_point(c.kind, &v[0], &v[1], c.second ? &v[2] : nullptr, c.second ? &v[3] : nullptr);
        EXPECT_EQ(std::vector<float>(v, v + 4), std::vector<float>(c.want, c.want + 4)) << c.kind;
        EXPECT_EQ(gfx_state->last_x, c.last[0]) << c.kind;
        EXPECT_EQ(gfx_state->last_y, c.last[1]) << c.kind;
    }
}

}  // namespace

// Every realloc of the test program comes here; the graphics core's row table is among them.
extern "C" void* __real_realloc(void* block, size_t size);
extern "C" void* __wrap_realloc(void* block, size_t size) {
    return refuse_realloc ? nullptr : __real_realloc(block, size);
}
