// Drawing operations, checked by properties that any correct drawing has: clipped equals
// unclipped within the viewport, the screen equals an image, lines are the same both ways with
// max(|dx|, |dy|) + 1 connected pixels, ellipses are symmetric with one-pixel outlines, a flood
// fill is a breadth-first search, get and put restore, world coordinates equal mapped pixels; in
// every depth and on both targets; and bad arguments draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/draw.h"
#include "gfx/draw_internal.h"
#include "gfx/image.h"
#include "gfx/pages.h"
#include "gfx/state.h"
#include "runtime/runtime.h"
#include "tests/gfx/recording_driver.h"

namespace {

// Pi as a float, for arc angles: the arc tests take a full outline as the span from 1 to 1 + 2 *
// PI, and the upper half as the span from 0 to PI.
constexpr float PI = 3.14159265358979f;

// Pairs a pixel depth in bits with the way the tests reach it: through a numbered mode, or through
// set_screen_size at that depth when mode is 0.
struct DepthMode {
    int32_t depth;
    int32_t mode;  // numbered mode, or 0 for set_screen_size
};
// Each depth loop runs over these six entries. The four smallest depths come from numbered modes,
// so their screen size is whatever that mode sets. Only the 16- and 32-bit entries use the width
// and height passed to set_depth_mode.
const DepthMode DEPTHS[] = {{1, 2}, {2, 1}, {4, 7}, {8, 13}, {16, 0}, {32, 0}};

// Returns the mode-set result, which the tests assert is 0. For a numbered mode, width and height
// are ignored, so callers read gfx_state->width and height afterwards rather than assuming 160 x
// 120.
int32_t set_depth_mode(const DepthMode& m, int32_t width = 160, int32_t height = 120) {
    return m.mode > 0 ? set_screen_mode(m.mode, 0, 1, 0, 0) : set_screen_size(width, height, m.depth, 1, 0, 0);
}

// An ImageBuffer of the current mode's pixel format, in 32-bit words so that it is aligned.
struct Buffer {
    // One leading word holds the header, which image_buffer_bytes counts as 4 bytes. The pixel
    // bytes plus `extra` are rounded up to whole words, and everything starts as zero. For
    // example, 30 x 20 at 4 bytes per pixel is 2400 bytes, or 600 words, so 601 in all. The width
    // is stored shifted left by 3 in an int16, so 4095 (32760) is the widest that fits.
    Buffer(int32_t width, int32_t height, size_t extra = 0)
        : words(1 + (static_cast<size_t>(width) * height * gfx_state->bytes_per_pixel + extra + 3) / 4, 0) {
        get()->width_x8 = static_cast<int16_t>(width << 3);
        get()->height = static_cast<int16_t>(height);
    }
    // The vector's first word viewed as the library's image header. Because the vector holds
    // 32-bit words, its data is 4-byte aligned.
    ImageBuffer* get() { return reinterpret_cast<ImageBuffer*>(words.data()); }
    // Owns the header and pixel storage. Tests that need the raw bytes, such as the sentinel
    // checks on get_image, read this vector directly.
    std::vector<uint32_t> words;
};

// A null image means the screen, whose size comes from the current mode. An image's width is
// recovered from width_x8 by shifting back.
int32_t target_width(ImageBuffer* image) {
    return image ? image->width_x8 >> 3 : gfx_state->width;
}
int32_t target_height(ImageBuffer* image) {
    return image ? image->height : gfx_state->height;
}

// Image rows are packed at width times bytes per pixel. Screen rows step by the mode's pitch
// within the current work page, which is the memory drawing writes to.
uint8_t* address(ImageBuffer* image, int32_t x, int32_t y) {
    const int32_t bpp = gfx_state->bytes_per_pixel;
    if (image) {
        return image_pixels(image) + (static_cast<size_t>(y) * target_width(image) + x) * bpp;
    }
    return gfx_state->pages[gfx_state->work_page] + static_cast<size_t>(y) * gfx_state->pitch + x * bpp;
}

// Copies only bytes_per_pixel bytes into a zeroed word, so the rest of the word stays zero. Using
// memcpy lets it read pixels at any alignment, as the image shifted by 2 bytes requires.
uint32_t pixel(ImageBuffer* image, int32_t x, int32_t y) {
    uint32_t v = 0;
    std::memcpy(&v, address(image, x, y), static_cast<size_t>(gfx_state->bytes_per_pixel));
    return v;
}

// Writes only the first bytes_per_pixel bytes of v. Callers pass values that already fit the
// depth, either masked or small constants.
void set_pixel(ImageBuffer* image, int32_t x, int32_t y, uint32_t v) {
    std::memcpy(address(image, x, y), &v, static_cast<size_t>(gfx_state->bytes_per_pixel));
}

using Pixels = std::vector<uint32_t>;

// Reads the target in row-major order, so a pixel's index is y * width + x. The tests rely on that
// layout when they index snapshots directly.
Pixels snapshot(ImageBuffer* image) {
    Pixels out;
    for (int32_t y = 0; y < target_height(image); ++y) {
        for (int32_t x = 0; x < target_width(image); ++x) {
            out.push_back(pixel(image, x, y));
        }
    }
    return out;
}

// The inverse of snapshot. `pixels` must hold width * height values in row-major order. The first
// test restores a screen snapshot into images of the screen's size to give all three targets the
// same start.
void restore(ImageBuffer* image, const Pixels& pixels) {
    size_t i = 0;
    for (int32_t y = 0; y < target_height(image); ++y) {
        for (int32_t x = 0; x < target_width(image); ++x) {
            set_pixel(image, x, y, pixels[i++]);
        }
    }
}

// The same seed gives the same pixels on any target of the same size. Values are masked with
// color_mask, so every pixel is a legal colour for the current depth.
void fill_random(ImageBuffer* image, uint32_t seed) {
    std::mt19937 random(seed);
    for (int32_t y = 0; y < target_height(image); ++y) {
        for (int32_t x = 0; x < target_width(image); ++x) {
            set_pixel(image, x, y, random() & gfx_state->color_mask);
        }
    }
}

// Writes `value` unmasked, so callers pass 0 or colours already within the depth.
void fill_value(ImageBuffer* image, uint32_t value) {
    for (int32_t y = 0; y < target_height(image); ++y) {
        for (int32_t x = 0; x < target_width(image); ++x) {
            set_pixel(image, x, y, value);
        }
    }
}

using Point = std::pair<int32_t, int32_t>;
using PointSet = std::set<Point>;

// The pixels of the target that differ from `before`.
PointSet changed(ImageBuffer* image, const Pixels& before) {
    PointSet out;
    size_t i = 0;
    for (int32_t y = 0; y < target_height(image); ++y) {
        for (int32_t x = 0; x < target_width(image); ++x) {
            // Compares in the same row-major order as snapshot, so `before` must come from this
            // same target at this same size.
            if (pixel(image, x, y) != before[i++]) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

// The pixels one drawing call changes on a target of zeros, drawing with colour 1.
PointSet drawn(ImageBuffer* image, const std::function<void()>& draw) {
    // Clearing to zero first makes any nonzero colour show as a changed pixel. Drawing colour 1
    // with XOR onto 0 also gives 1, so XOR and plain drawings compare as sets. A pixel XORed twice
    // returns to 0 and drops out of the set.
    fill_value(image, 0);
    const Pixels zero = snapshot(image);
    draw();
    return changed(image, zero);
}

// Breadth-first from one point through the eight neighbours. The set is connected exactly when the
// search reaches every point. For example, {(0,0),(1,1)} is connected diagonally, but
// {(0,0),(2,0)} is not. An empty set counts as connected.
bool eight_connected(const PointSet& points) {
    if (points.empty()) {
        return true;
    }
    PointSet seen = {*points.begin()};
    std::deque<Point> queue = {*points.begin()};
    while (!queue.empty()) {
        const Point p = queue.front();
        queue.pop_front();
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const Point q = {p.first + dx, p.second + dy};
                if (points.count(q) && !seen.count(q)) {
                    seen.insert(q);
                    queue.push_back(q);
                }
            }
        }
    }
    return seen.size() == points.size();
}

// A fixture whose RecordingDrivers member lives for the length of each test. The bad-argument test
// that needs no mode at all uses a plain TEST instead.
class DrawTest : public ::testing::Test {
  protected:
    // Sets a 32-bit screen of the given size, then clears driver_calls so later call_sequence
    // checks see only drawing calls. The ASSERT leaves only this helper on failure, not the
    // calling test.
    void mode32(int32_t width = 160, int32_t height = 120) {
        ASSERT_EQ(set_screen_size(width, height, 32, 1, 0, 0), 0);
        driver_calls.clear();
    }
    // Built fresh for each test by the fixture. The lock and unlock test reads what was recorded
    // through driver_calls and call_sequence.
    RecordingDrivers drivers;
};

// --- Every operation in every depth on both targets. ---

// A scene of every operation with pixel coordinates, partly outside a 160 x 120 target.
void draw_scene(ImageBuffer* t, const ImageBuffer* sprite) {
    select_draw_routines();  // the line style starts at its first bit
    // Resetting the last point means draw_line_to below starts from (0, 0) on every target, so the
    // three drawings of the scene can be compared pixel for pixel.
    gfx_state->last_x = 0;
    gfx_state->last_y = 0;
    EXPECT_EQ(draw_point(t, 5, 5, 7, 0), 0);
    EXPECT_EQ(draw_line(t, -30, 10, 200, 90, 9, 0, LINE_SOLID), 0);
    EXPECT_EQ(draw_line(t, 150, -20, 20, 300, 3, DRAW_XOR, 0xF0F0), 0);
    // Endpoints around a million pixels away must be clipped down to the target, not refused. The
    // bad-argument test shows the same holds up to 1e9.
    EXPECT_EQ(draw_line(t, -1e6f, -5e5f, 1e6f, 7e5f, 0x12345, DRAW_XOR, 0x3333), 0);
    EXPECT_EQ(draw_line_to(t, 80, 2, 0, DRAW_FOREGROUND, 0xFF00), 0);
    EXPECT_EQ(draw_box(t, 10, 20, 170, 60, 5, 0, 0xCCCC), 0);
    // Corners given right-to-left, filled with XOR.
    EXPECT_EQ(draw_box(t, 100, 70, 40, 110, 0xA5A5A5A5, DRAW_FILL | DRAW_XOR, LINE_SOLID), 0);
    EXPECT_EQ(draw_ellipse(t, 20, 30, 70, 1, 6, 0), 0);
    EXPECT_EQ(draw_ellipse(t, 150, 100, 60, 0.5f, 0xFFFFFF, DRAW_FILL | DRAW_INVERT), 0);
    // Centre at x = -99950 with radius 100000, so the right end lies at x = 50. Only a thin sliver
    // of a huge outline crosses the target.
    EXPECT_EQ(draw_ellipse(t, -99950, 60, 100000, 1, 2, DRAW_XOR), 0);
    EXPECT_EQ(draw_arc(t, 40, 60, 50, 0.7f, 0.3f, 4, 4, DRAW_PIE | DRAW_XOR), 0);
    // Corners at y = -20 and x = 180 lie outside a 160 x 120 target, so the sides and fill are
    // clipped at two edges.
    const float star[] = {80, -20, 110, 130, 20, 30, 180, 40, 30, 110};
    EXPECT_EQ(draw_polygon(t, star, 5, 11, DRAW_FILL | DRAW_XOR, LINE_SOLID), 0);
    EXPECT_EQ(draw_polygon(t, star, 5, 13, 0, 0xF00F), 0);
    // The 30 x 20 sprite spans x -10..19 and y 95..114, past the left edge of the target.
    EXPECT_EQ(put_image(t, -10, 95, sprite, 0, DRAW_XOR), 0);
    // This sprite spans x 140..169, past the right edge of a 160-wide target.
    EXPECT_EQ(put_image(t, 140, 10, sprite, 1, DRAW_TRANSPARENT), 0);
    // Blocks that end on either side of the viewport's (17, 23)-(133, 91) edges and of a 50 x 40
    // image's.
    for (int32_t k = 0; k < 7; ++k) {
        // Sprites end at x 129..135, across the viewport's right edge at 133.
        put_image(t, 100 + k, 60, sprite, 0, DRAW_XOR);
        // Sprites end at x 46..52, across the right edge of the 50 x 40 image at 49.
        put_image(t, 17 + k, 60, sprite, 0, DRAW_XOR);
        // Sprites end at y 87..93, across the viewport's bottom edge at 91.
        put_image(t, 60, 68 + k, sprite, 0, DRAW_XOR);
        // Sprites end at y 36..42, across the bottom edge of the 50 x 40 image at 39.
        put_image(t, 60, 17 + k, sprite, 0, DRAW_XOR);
    }
}

// The processor levels whose drawing routines differ: the portable members, and the SSE2 ones.
const int32_t LEVELS[] = {SIMD_NONE, SIMD_SSSE3};

// Sets the processor level that the next mode set chooses routines for, for one scope.
struct SimdLimit {
    // Holds simd_level_limit for the lifetime of the object. The limit only affects the next mode
    // set, which is why the tests create it before set_depth_mode in each pass.
    explicit SimdLimit(int32_t level) : saved(simd_level_limit) { simd_level_limit = level; }
    ~SimdLimit() { simd_level_limit = saved; }
    // The limit in force before this scope, put back by the destructor.
    int32_t saved;
};

// For each depth and processor level, the same scene is drawn on the screen, on an aligned image
// and on an image shifted by 2 bytes, all starting from identical random pixels. All three must
// match, every value must stay within color_mask, and the second level must reproduce the first
// level's screen.
TEST_F(DrawTest, TheScreenAndAnImageGetTheSamePixelsInEveryDepthAndLevelWithColoursMasked) {
    for (const DepthMode& m : DEPTHS) {
        // Kept across the level loop, so the screen drawn with each later level is compared with
        // the first one.
        Pixels first_level;
        for (int32_t level : LEVELS) {
            const SimdLimit limit(level);
            ASSERT_EQ(set_depth_mode(m), 0) << m.depth;
            Buffer sprite(30, 20);
            fill_random(sprite.get(), 99);
            const int32_t w = gfx_state->width;
            const int32_t h = gfx_state->height;
            Buffer image(w, h);
            // An image whose pixels start 2 bytes past a multiple of 4, as a caller's buffer may.
            Buffer shifted_words(w, h, 4);
            // The header is placed 2 bytes into the buffer. The 4 extra bytes given to the Buffer
            // leave room for the pixels that now run 2 bytes further. The header written by Buffer
            // at offset 0 is overwritten, so it is set again here.
            ImageBuffer* shifted = reinterpret_cast<ImageBuffer*>(reinterpret_cast<uint8_t*>(shifted_words.get()) + 2);
            shifted->width_x8 = static_cast<int16_t>(w << 3);
            shifted->height = static_cast<int16_t>(h);
            // The screen is randomised first and copied into both images, so the three targets
            // start identical.
            fill_random(nullptr, 1);
            restore(image.get(), snapshot(nullptr));
            restore(shifted, snapshot(nullptr));
            draw_scene(nullptr, sprite.get());
            draw_scene(image.get(), sprite.get());
            draw_scene(shifted, sprite.get());
            const Pixels screen = snapshot(nullptr);
            EXPECT_EQ(screen, snapshot(image.get())) << "depth " << m.depth;
            EXPECT_EQ(screen, snapshot(shifted)) << "depth " << m.depth;
            for (uint32_t v : screen) {
                ASSERT_EQ(v & ~gfx_state->color_mask, 0u) << "depth " << m.depth;
            }
            // The first pass only records; each later pass compares.
            if (first_level.empty()) {
                first_level = screen;
            } else {
                EXPECT_EQ(screen, first_level) << "depth " << m.depth;
            }
        }
    }
}

// Clipped drawing equals unclipped drawing restricted to the viewport; on a smaller image, the
// drawing on the screen restricted to the image.
TEST_F(DrawTest, ClippedDrawingEqualsUnclippedDrawingWithinTheViewportInEveryDepth) {
    // The scene is drawn once unclipped and once through a viewport from the same random start.
    // Outside the viewport, the clipped result must keep the starting pixels; inside, it must
    // equal the unclipped drawing.
    for (const DepthMode& m : DEPTHS) {
        ASSERT_EQ(set_depth_mode(m), 0) << m.depth;
        Buffer sprite(30, 20);
        fill_random(sprite.get(), 98);
        const int32_t w = gfx_state->width;
        const int32_t h = gfx_state->height;
        fill_random(nullptr, 2);
        const Pixels base = snapshot(nullptr);
        draw_scene(nullptr, sprite.get());
        const Pixels full = snapshot(nullptr);

        restore(nullptr, base);
        // These bounds match the edges that draw_scene's sprite loop crosses.
        const int32_t vx0 = 17, vy0 = 23, vx1 = 133, vy1 = 91;
        // Absolute, so scene coordinates stay screen pixels. A relative viewport would move the
        // whole scene by (17, 23) as well as clip it.
        ASSERT_EQ(set_viewport(vx0, vy0, vx1, vy1, 0, 0, VIEW_ABSOLUTE), 0);
        draw_scene(nullptr, sprite.get());
        // Reset so the next draw_scene on the small image runs under the default viewport.
        ASSERT_EQ(reset_viewport(), 0);
        const Pixels clipped = snapshot(nullptr);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // The viewport's corners are inclusive, so x from 17 to 133 is 117 columns.
                const bool inside = x >= vx0 && x <= vx1 && y >= vy0 && y <= vy1;
                const size_t i = static_cast<size_t>(y) * w + x;
                ASSERT_EQ(clipped[i], inside ? full[i] : base[i]) << "depth " << m.depth << " at " << x << ", " << y;
            }
        }

        // The image starts as the top-left 50 x 40 of the base pixels. An image target clips to
        // its own size, so the result must equal the corner of the unclipped screen drawing.
        Buffer small(50, 40);
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 50; ++x) {
                set_pixel(small.get(), x, y, base[static_cast<size_t>(y) * w + x]);
            }
        }
        draw_scene(small.get(), sprite.get());
        for (int32_t y = 0; y < 40; ++y) {
            for (int32_t x = 0; x < 50; ++x) {
                ASSERT_EQ(pixel(small.get(), x, y), full[static_cast<size_t>(y) * w + x])
                    << "depth " << m.depth << " at " << x << ", " << y;
            }
        }
    }
}

// --- Lines. ---

TEST_F(DrawTest, LinesAreTheSameBothWaysWithMaxDeltaPlusOneConnectedPixels) {
    // With coordinates from -20 to 139 on a 120-wide screen, lines cross both side edges. C++ %
    // keeps the sign, so y runs from -20 to 89: for example, -15 % 90 is -15 and 139 % 90 is 49.
    // Lines can leave through the top but never the bottom.
    mode32(120, 90);
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coord(-20, 139);
    for (int32_t k = 0; k < 200; ++k) {
        const int32_t x1 = coord(random), y1 = coord(random) % 90, x2 = coord(random), y2 = coord(random) % 90;
        // Drawn with XOR, a pixel drawn twice would vanish: the count shows each pixel once.
        const PointSet forward = drawn(nullptr, [&] { draw_line(nullptr, x1, y1, x2, y2, 1, DRAW_XOR, LINE_SOLID); });
        // Drawn plainly and in reverse, this must give the same set. Since the forward line used
        // XOR, the match also shows that no pixel of the forward line was drawn twice.
        const PointSet backward = drawn(nullptr, [&] { draw_line(nullptr, x2, y2, x1, y1, 1, 0, LINE_SOLID); });
        EXPECT_EQ(forward, backward) << x1 << "," << y1 << " " << x2 << "," << y2;
        // A solid line is drawn in runs, a styled one pixel by pixel: two complementary styles
        // together give the solid line.
        const PointSet halves = drawn(nullptr, [&] {
            select_draw_routines();  // both styles from their bit 15
            draw_line(nullptr, x1, y1, x2, y2, 1, 0, 0xAAAA);
            select_draw_routines();
            draw_line(nullptr, x1, y1, x2, y2, 1, 0, 0x5555);
        });
        EXPECT_EQ(halves, forward) << x1 << "," << y1 << " " << x2 << "," << y2;
        // y1 and y2 are always below 90 here, so only their lower bound needs checking.
        const bool inside = x1 >= 0 && x1 < 120 && x2 >= 0 && x2 < 120 && y1 >= 0 && y2 >= 0;
        if (inside) {
            // The length of a line with both ends inside, for example (0,0)-(5,2) gives max(5, 2)
            // + 1 = 6 pixels, with both endpoints among them.
            const size_t want = static_cast<size_t>(std::max(std::abs(x2 - x1), std::abs(y2 - y1))) + 1;
            EXPECT_EQ(forward.size(), want);
            EXPECT_TRUE(forward.count({x1, y1}) && forward.count({x2, y2}));
            EXPECT_TRUE(eight_connected(forward));
        }
    }
}

TEST_F(DrawTest, TheStyleCarriesOnAlongAPolylineAndFromOneLineToTheNext) {
    mode32();
    // A row segment as a string of 1 for a set pixel and 0 for a clear one.
    const auto row_bits = [](int32_t y, int32_t from, int32_t to) {
        std::string bits;
        for (int32_t x = from; x <= to; ++x) {
            bits += pixel(nullptr, x, y) ? '1' : '0';
        }
        return bits;
    };
    // A dashed polyline along one row keeps the rhythm of one line: a side that starts where the
    // last ended gives the shared pixel the same bit again.
    select_draw_routines();
    fill_value(nullptr, 0);
    // The 31-pixel row is the 16-bit style once, followed by its first 15 bits again, as the
    // expected string shows.
    draw_line(nullptr, 0, 5, 30, 5, 1, 0, 0xF0E0);
    const std::string one_line = row_bits(5, 0, 30);
    // The three sides reach x 7, then 19, then 19 + 11 = 30, so together they cover row 6 from 0
    // to 30 like the single line above. The pixels at 7 and 19 are shared between sides.
    select_draw_routines();
    draw_line(nullptr, 0, 6, 7, 6, 1, 0, 0xF0E0);
    draw_line_to(nullptr, 19, 6, 1, 0, 0xF0E0);
    draw_line_to(nullptr, 11, 0, 1, DRAW_RELATIVE, 0xF0E0);
    EXPECT_EQ(row_bits(6, 0, 30), one_line);
    EXPECT_EQ(one_line, "1111000011100000111100001110000");
    // A line elsewhere continues with the next bit; the style reads from bit 15 in the drawing
    // direction.
    select_draw_routines();
    // Drawn from x 3 down to 0, the bits 1 0 1 0 land on pixels 3, 2, 1 and 0, which reads as
    // "0101" from left to right.
    draw_line(nullptr, 3, 10, 0, 10, 1, 0, 0xA000);  // bits 1010: pixels 3 and 1
    // The style goes on with bit 11 after the four pixels above. Bits 11..8 of 0x0A00 are 1010, so
    // pixels 40 and 42 are set.
    draw_line(nullptr, 40, 10, 43, 10, 1, 0, 0x0A00);
    EXPECT_EQ(row_bits(10, 0, 3), "0101");
    EXPECT_EQ(row_bits(10, 40, 43), "1010");
}

// --- Boxes. ---

TEST_F(DrawTest, ABoxOutlineIsFourLinesEachPixelOnceAndTheFillCoversIt) {
    mode32();
    struct Case {
        int32_t x1, y1, x2, y2;
    };
    // A normal box, its corners swapped, a vertical line, a horizontal line and a single pixel.
    const Case cases[] = {{10, 10, 40, 30}, {40, 30, 10, 10}, {5, 5, 5, 20}, {5, 5, 20, 5}, {7, 7, 7, 7}};
    for (const Case& c : cases) {
        // Four lines around the corners. Corners drawn twice collapse in the point set.
        const PointSet lines = drawn(nullptr, [&] {
            draw_line(nullptr, c.x1, c.y1, c.x2, c.y1, 1, 0, LINE_SOLID);
            draw_line(nullptr, c.x2, c.y1, c.x2, c.y2, 1, 0, LINE_SOLID);
            draw_line(nullptr, c.x2, c.y2, c.x1, c.y2, 1, 0, LINE_SOLID);
            draw_line(nullptr, c.x1, c.y2, c.x1, c.y1, 1, 0, LINE_SOLID);
        });
        const PointSet outline =
            drawn(nullptr, [&] { draw_box(nullptr, c.x1, c.y1, c.x2, c.y2, 1, DRAW_XOR, 0xFFFF); });
        EXPECT_EQ(outline, lines) << c.x1 << "," << c.y1;
        const PointSet fill = drawn(nullptr, [&] { draw_box(nullptr, c.x1, c.y1, c.x2, c.y2, 1, DRAW_FILL, 0); });
        // Fill size from inclusive corners: (10,10)-(40,30) gives 31 * 21 = 651 pixels, and
        // (7,7)-(7,7) gives 1.
        const size_t w = static_cast<size_t>(std::abs(c.x2 - c.x1) + 1);
        const size_t h = static_cast<size_t>(std::abs(c.y2 - c.y1) + 1);
        EXPECT_EQ(fill.size(), w * h);
        for (const Point& p : outline) {
            EXPECT_TRUE(fill.count(p));
        }
    }
    // XOR twice restores, styled or not.
    fill_random(nullptr, 3);
    const Pixels before = snapshot(nullptr);
    // Each of the two boxes is XORed twice, the first one reaching past the screen's edges, so
    // clipping must treat both passes alike for the screen to return to `before`.
    for (int32_t k = 0; k < 2; ++k) {
        draw_box(nullptr, -5, 3, 100, 200, 0x5A5A5A, DRAW_XOR, LINE_SOLID);
        draw_box(nullptr, 3, 3, 90, 100, 0x5A5A5A, DRAW_XOR | DRAW_FILL, LINE_SOLID);
    }
    EXPECT_EQ(snapshot(nullptr), before);
}

// --- Ellipses and arcs. ---

TEST(EllipseRows, HalfWidthsAreExactForSmallAndLargeRadii) {
    // Exact in unsigned 64 bits for radii below 30000: (2xB)^2 <= A^2 B^2 - (2yA)^2.
    const auto fits = [](uint64_t a, uint64_t b, uint64_t x, uint64_t y) {
        // Doubled coordinates with diameters A = 2a + 1 and B = 2b + 1. The check 2y < B comes
        // first so the unsigned subtraction cannot wrap. For a = b = 2, A = B = 5: at y = 0,
        // (10x)^2 <= 625 allows x up to 2; at y = 2, 625 - 400 = 225 allows x up to 1.
        const uint64_t big_a = 2 * a + 1, big_b = 2 * b + 1;
        return 2 * y < big_b &&
               (2 * x * big_b) * (2 * x * big_b) <= big_a * big_a * big_b * big_b - (2 * y * big_a) * (2 * y * big_a);
    };
    std::mt19937 random(11);
    for (int32_t k = 0; k < 400; ++k) {
        // The first 200 cases use small radii below 40; the rest go up to 29999, where the
        // products still fit in 64 bits.
        const uint64_t a = random() % (k < 200 ? 40 : 30000);
        const uint64_t b = random() % (k < 200 ? 40 : 30000);
        for (int32_t j = 0; j < 10; ++j) {
            // Rows go up to b + 1, so each radius also checks the row just outside the ellipse,
            // which must give -1.
            const uint64_t y = random() % (b + 2);
            const int64_t w =
                ellipse_half_width(static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(y));
            if (y > b) {
                ASSERT_EQ(w, -1);
                continue;
            }
            ASSERT_GE(w, 0);
            const uint64_t u = static_cast<uint64_t>(w);
            // The result must be the widest half-width that still fits. Being capped at a counts
            // as widest, since the row's width never exceeds the radius.
            ASSERT_TRUE(fits(a, b, u, y) && (u == a || !fits(a, b, u + 1, y))) << a << " " << b << " " << y;
        }
    }
    // Radii near the largest: the ends of the axes.
    const int64_t big = (1 << 30) - 2;
    EXPECT_EQ(ellipse_half_width(big, big, 0), big);
    // At the top row of a circle this large, the half-width should be close to the square root of
    // the radius.
    EXPECT_NEAR(static_cast<double>(ellipse_half_width(big, big, big)), std::sqrt(static_cast<double>(big)), 1.0);
    EXPECT_EQ(ellipse_half_width(3, big, 0), 3);
}

TEST_F(DrawTest, EllipsesAreSymmetricWithOnePixelOutlinesInsideTheirFill) {
    // A 260 x 200 screen with the centre at (130, 100) leaves room for the widest case, x radius
    // 90, and the tallest, y radius 100 * 0.05... no: the tallest is 5 * 100 / 100 = 5 for radius
    // 5 at aspect 100, and 90 * 0.83 for the 90 case, both within the screen.
    mode32(260, 200);
    struct Case {
        float radius, aspect;
    };
    const Case cases[] = {{0, 1},     {1, 1},      {2, 1},  {7, 1},      {40, 1},
                          {50, 0.3f}, {60, 0.05f}, {30, 3}, {90, 0.83f}, {5, 100}};
    const int32_t cx = 130, cy = 100;
    for (const Case& c : cases) {
        const PointSet fill = drawn(nullptr, [&] { draw_ellipse(nullptr, cx, cy, c.radius, c.aspect, 1, DRAW_FILL); });
        const PointSet outline = drawn(nullptr, [&] { draw_ellipse(nullptr, cx, cy, c.radius, c.aspect, 1, 0); });
        // XOR equal to the plain outline means no outline pixel is drawn twice.
        const PointSet xored = drawn(nullptr, [&] { draw_ellipse(nullptr, cx, cy, c.radius, c.aspect, 1, DRAW_XOR); });
        EXPECT_EQ(xored, outline) << c.radius << " " << c.aspect;  // no pixel drawn twice
        PointSet boundary;
        for (const Point& p : fill) {
            // The fill must mirror across the centre column and across the centre row.
            EXPECT_TRUE(fill.count({2 * cx - p.first, p.second}) && fill.count({p.first, 2 * cy - p.second}));
            // A fill pixel with a 4-neighbour outside the fill lies on the boundary. The outline
            // must be exactly those pixels: one pixel thick and lying inside the fill.
            const Point n[4] = {
                {p.first + 1, p.second}, {p.first - 1, p.second}, {p.first, p.second + 1}, {p.first, p.second - 1}};
            for (const Point& q : n) {
                if (!fill.count(q)) {
                    boundary.insert(p);
                }
            }
        }
        EXPECT_EQ(outline, boundary) << c.radius << " " << c.aspect;
        EXPECT_TRUE(eight_connected(outline)) << c.radius << " " << c.aspect;
        // The radii: the longer one is the radius, the other scaled by the aspect.
        int32_t right = 0, top = 0;
        for (const Point& p : fill) {
            right = std::max(right, p.first - cx);
            top = std::max(top, cy - p.second);
        }
        // For radius 50 at aspect 0.3, the x radius is 50 and the y radius 15. For radius 30 at
        // aspect 3, the x radius is 30 / 3 = 10 and the y radius is 30.
        const float rx = c.aspect <= 1 ? c.radius : c.radius / c.aspect;
        const float ry = c.aspect <= 1 ? c.radius * c.aspect : c.radius;
        EXPECT_EQ(right, static_cast<int32_t>(std::lround(rx))) << c.radius << " " << c.aspect;
        EXPECT_EQ(top, static_cast<int32_t>(std::lround(ry))) << c.radius << " " << c.aspect;
        // Each row's half-width is the exact one.
        std::vector<int32_t> half(static_cast<size_t>(top) + 1, -1);
        for (const Point& p : fill) {
            if (p.second <= cy) {
                half[static_cast<size_t>(cy - p.second)] =
                    std::max(half[static_cast<size_t>(cy - p.second)], p.first - cx);
            }
        }
        for (int32_t dy = 0; dy <= top; ++dy) {
            EXPECT_EQ(half[static_cast<size_t>(dy)], ellipse_half_width(right, top, dy)) << c.radius << " " << dy;
        }
    }
}

TEST_F(DrawTest, TheDefaultAspectMakesCirclesRoundOnA4To3Display) {
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);  // 320 x 200
    // The expected aspect is 200 * 4 / (320 * 3) = 800 / 960, which is 5/6.
    EXPECT_FLOAT_EQ(screen_aspect(), 200.0f * 4 / (320 * 3));
    const PointSet circle = drawn(nullptr, [] { draw_ellipse(nullptr, 100, 100, 60, ASPECT_DEFAULT, 1, DRAW_FILL); });
    int32_t top = 0;
    for (const Point& p : circle) {
        top = std::max(top, 100 - p.second);
    }
    EXPECT_EQ(top, 50);  // 60 x 5/6
    mode32(640, 480);
    // For 640 x 480, 480 * 4 / (640 * 3) is exactly 1.
    EXPECT_FLOAT_EQ(screen_aspect(), 1.0f);
}

TEST_F(DrawTest, ArcsArePartsOfTheOutlineAndPieSlicesDrawEachPixelOnce) {
    mode32(200, 200);
    const float r = 60, aspect = 0.7f;
    const PointSet outline = drawn(nullptr, [&] { draw_ellipse(nullptr, 100, 100, r, aspect, 1, 0); });
    // Angles from 1 to 1 + 2 * PI make a full turn that starts part way round, and the result must
    // still be the whole outline.
    const PointSet whole = drawn(nullptr, [&] { draw_arc(nullptr, 100, 100, r, aspect, 1, 1 + 2 * PI, 1, 0); });
    EXPECT_EQ(whole, outline);
    const PointSet upper = drawn(nullptr, [&] { draw_arc(nullptr, 100, 100, r, aspect, 0, PI, 1, 0); });
    const PointSet lower = drawn(nullptr, [&] { draw_arc(nullptr, 100, 100, r, aspect, PI, 2 * PI, 1, 0); });
    PointSet both = upper;
    both.insert(lower.begin(), lower.end());
    EXPECT_EQ(both, outline);
    for (const Point& p : upper) {
        // Angles from 0 to PI must stay on or above the centre row, so angles grow towards smaller
        // y.
        EXPECT_LE(p.second, 100);
        EXPECT_TRUE(outline.count(p));
    }
    // A quarter from the right end up to the top; wrapping through 0 works the same.
    const PointSet quarter = drawn(nullptr, [&] { draw_arc(nullptr, 100, 100, r, aspect, 0, PI / 2, 1, 0); });
    for (const Point& p : quarter) {
        EXPECT_TRUE(p.first >= 100 && p.second <= 100);
    }
    // The right end of the outline is at 100 + 60 = 160, and the top at 100 - 60 * 0.7 = 58.
    EXPECT_TRUE(quarter.count({160, 100}) && quarter.count({100, 58}));
    // A span from -PI/2 to PI/2 passes through angle 0 and must stay in the right half.
    const PointSet wrapped = drawn(nullptr, [&] { draw_arc(nullptr, 100, 100, r, aspect, -PI / 2, PI / 2, 1, 0); });
    for (const Point& p : wrapped) {
        EXPECT_GE(p.first, 100);
    }
    for (float start : {0.3f, 2.0f, -1.0f}) {
        const float end = start + 1.1f;
        const PointSet pie = drawn(nullptr, [&] { draw_arc(nullptr, 100, 100, r, aspect, start, end, 1, DRAW_PIE); });
        const PointSet xored =
            drawn(nullptr, [&] { draw_arc(nullptr, 100, 100, r, aspect, start, end, 1, DRAW_PIE | DRAW_XOR); });
        // XOR equal to the plain slice means each pixel is drawn once, including where the two
        // radii meet the arc and each other.
        EXPECT_EQ(xored, pie) << start;
        EXPECT_TRUE(pie.count({100, 100}));
        EXPECT_TRUE(eight_connected(pie)) << start;
    }
}

// --- Polygons. ---

TEST_F(DrawTest, PolygonsFillByTheEvenOddRuleAndCoverTheirOutline) {
    mode32();
    // A rectangle as a polygon is the filled box.
    const float rect[] = {10, 10, 50, 10, 50, 30, 10, 30};
    // A polygon of the four corners must fill exactly the pixels of the filled box with the same
    // corners.
    const PointSet polygon = drawn(nullptr, [&] { draw_polygon(nullptr, rect, 4, 1, DRAW_FILL, 0); });
    const PointSet box = drawn(nullptr, [&] { draw_box(nullptr, 10, 10, 50, 30, 1, DRAW_FILL, 0); });
    EXPECT_EQ(polygon, box);
    // Drawn with XOR, any corner drawn twice would be missing from the outline, so equality with
    // the box outline also shows each side joins the next without overlap.
    const PointSet rect_outline = drawn(nullptr, [&] { draw_polygon(nullptr, rect, 4, 1, DRAW_XOR, LINE_SOLID); });
    const PointSet box_outline = drawn(nullptr, [&] { draw_box(nullptr, 10, 10, 50, 30, 1, 0, LINE_SOLID); });
    EXPECT_EQ(rect_outline, box_outline);
    // A five-pointed star drawn in one stroke: its centre lies inside twice, so it stays empty.
    const float star[] = {80, 5, 105, 95, 30, 40, 130, 40, 55, 95};
    const PointSet fill = drawn(nullptr, [&] { draw_polygon(nullptr, star, 5, 1, DRAW_FILL, 0); });
    const PointSet xored = drawn(nullptr, [&] { draw_polygon(nullptr, star, 5, 1, DRAW_FILL | DRAW_XOR, 0); });
    const PointSet outline = drawn(nullptr, [&] { draw_polygon(nullptr, star, 5, 1, 0, LINE_SOLID); });
    EXPECT_EQ(xored, fill);  // each pixel once
    EXPECT_FALSE(fill.count({80, 50}));
    EXPECT_TRUE(fill.count({80, 20}) && fill.count({50, 45}) && fill.count({110, 45}));
    for (const Point& p : outline) {
        EXPECT_TRUE(fill.count(p));
    }
    // Random polygons: the pixels whose centres lie inside by the even-odd rule (a ray to the
    // right crosses the sides an odd number of times) together with the outline.
    std::mt19937 random(12);
    for (int32_t k = 0; k < 30; ++k) {
        // Three to nine random corners within 120 x 90, so the sides often cross each other.
        const int32_t n = 3 + static_cast<int32_t>(random() % 7);
        std::vector<float> corners;
        for (int32_t i = 0; i < n; ++i) {
            corners.push_back(static_cast<float>(random() % 120));
            corners.push_back(static_cast<float>(random() % 90));
        }
        // Now and then a corner that the sides pass straight through, on a row of its own.
        if (k % 3 == 0) {
            // A square with a fifth corner at (20 + k, 35), the only corner on row 35. For k = 0
            // that corner is (20, 35), which cuts into the square from its left side.
            corners = {10, 10, 60, 10, 60, 60, 10, 60, 35, 35};
            corners[8] = static_cast<float>(20 + k);
        }
        const int32_t count = static_cast<int32_t>(corners.size() / 2);
        const PointSet filled = drawn(nullptr, [&] { draw_polygon(nullptr, corners.data(), count, 1, DRAW_FILL, 0); });
        const PointSet edge = drawn(nullptr, [&] { draw_polygon(nullptr, corners.data(), count, 1, 0, LINE_SOLID); });
        PointSet want = edge;
        for (int32_t y = 0; y < 120; ++y) {
            for (int32_t x = 0; x < 160; ++x) {
                bool inside = false;
                // Each side runs from corner j to corner i, with j starting at the last corner so
                // that the closing side is included.
                for (int32_t i = 0, j = count - 1; i < count; j = i++) {
                    const double xi = corners[2 * i], yi = corners[2 * i + 1];
                    const double xj = corners[2 * j], yj = corners[2 * j + 1];
                    // The side counts when it spans row y with one end strictly below and one at
                    // or above, and it crosses the row to the right of x. This half-open test
                    // counts a corner lying exactly on the row once rather than twice. Pixel
                    // centres are taken at whole coordinates.
                    if ((yi > y) != (yj > y) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) {
                        inside = !inside;
                    }
                }
                if (inside) {
                    want.insert({x, y});
                }
            }
        }
        EXPECT_EQ(filled, want) << "polygon " << k;
    }
    // One and two points: a pixel and a line.
    const float two[] = {3, 3, 9, 5};
    // A single corner with the fill flag draws just that pixel.
    EXPECT_EQ(drawn(nullptr, [&] { draw_polygon(nullptr, two, 1, 1, DRAW_FILL, 0); }), (PointSet{{3, 3}}));
    // Drawn with XOR, a two-corner polygon gives the same pixels as one line, so the way back
    // along the same pixels does not draw them a second time.
    EXPECT_EQ(drawn(nullptr, [&] { draw_polygon(nullptr, two, 2, 1, DRAW_XOR, LINE_SOLID); }),
              drawn(nullptr, [&] { draw_line(nullptr, 3, 3, 9, 5, 1, 0, LINE_SOLID); }));
}

// --- Flood fill. ---

// The region a fill must reach: breadth-first from the seed through 4-neighbours inside the
// rectangle that pass the test.
PointSet search(ImageBuffer* t, Point seed, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                const std::function<bool(uint32_t)>& in) {
    // The seed itself must pass the test, or the region is empty. The search then spreads through
    // the four neighbours within the inclusive rectangle.
    PointSet region;
    if (!in(pixel(t, seed.first, seed.second))) {
        return region;
    }
    std::deque<Point> queue = {seed};
    region.insert(seed);
    while (!queue.empty()) {
        const Point p = queue.front();
        queue.pop_front();
        const Point n[4] = {
            {p.first + 1, p.second}, {p.first - 1, p.second}, {p.first, p.second + 1}, {p.first, p.second - 1}};
        for (const Point& q : n) {
            if (q.first >= x0 && q.first <= x1 && q.second >= y0 && q.second <= y1 && !region.count(q) &&
                in(pixel(t, q.first, q.second))) {
                region.insert(q);
                queue.push_back(q);
            }
        }
    }
    return region;
}

TEST_F(DrawTest, AFloodFillIsABreadthFirstSearchInEveryDepthOnBothTargets) {
    for (const DepthMode& m : DEPTHS) {
        // For numbered modes the screen can be larger than 96 x 72. The test only uses its
        // top-left 96 x 72.
        ASSERT_EQ(set_depth_mode(m, 96, 72), 0);
        const int32_t w = 96, h = 72;  // the image, and the part of the screen drawn on
        const uint32_t mask = gfx_state->color_mask;
        Buffer image(w, h);
        Buffer tile(3, 2);
        for (int32_t k = 0; k < 6; ++k) {
            // Six tile colours, masked to the depth.
            set_pixel(tile.get(), k % 3, k / 3, (0x1234567u * (k + 1)) & mask);
        }
        // Seeded by depth, so each depth gets its own repeatable scenes and seeds.
        std::mt19937 random(static_cast<uint32_t>(m.depth));
        for (ImageBuffer* t : {static_cast<ImageBuffer*>(nullptr), image.get()}) {
            // Viewport on the screen: the region ends there.
            const int32_t x0 = t ? 0 : 5, y0 = t ? 0 : 4, x1 = t ? w - 1 : 84, y1 = t ? h - 1 : 63;
            for (int32_t mode = 0; mode < 6; ++mode) {
                // A scene with walls of colour 1 and specks of the fill colour 2 (and 3).
                fill_value(t, 0);
                for (int32_t k = 0; k < 40; ++k) {
                    // One shape in four uses the fill colour 2, some use 3, and the rest use the
                    // wall colour 1. At depth 1, the mask reduces 2 to 0 and 3 to 1.
                    const uint32_t colour = k % 4 == 0 ? 2 & mask : (k % 7 == 0 ? 3 & mask : 1);
                    const float ax = random() % w, ay = random() % h;
                    if (k % 3 == 0) {
                        draw_ellipse(t, ax, ay, static_cast<float>(random() % 20), 1, colour, 0);
                    } else {
                        draw_line(t, ax, ay, random() % w, random() % h, colour, 0, LINE_SOLID);
                    }
                }
                const Point seed = {x0 + static_cast<int32_t>(random() % (x1 - x0 + 1)),
                                    y0 + static_cast<int32_t>(random() % (y1 - y0 + 1))};
                const uint32_t seed_colour = pixel(t, seed.first, seed.second);
                uint32_t fill = 2 & mask;
                uint32_t flags = 0;
                const ImageBuffer* pattern = nullptr;
                // With border colour 1, the fill spreads through any colour except 1, crossing
                // specks that are already the fill colour.
                std::function<bool(uint32_t)> in = [](uint32_t v) { return v != 1; };
                if (mode == 1) {
                    // Fill with the border colour itself: the region is still everything reachable
                    // that is not 1.
                    fill = 1;  // the border colour itself
                } else if (mode == 2) {
                    flags = FILL_OWN_COLOR;
                    // The region is the seed's colour, and it is filled with a colour one step
                    // away from it.
                    fill = (seed_colour + 1) & mask;
                    in = [seed_colour](uint32_t v) { return v == seed_colour; };
                } else if (mode == 3) {
                    pattern = tile.get();
                } else if (mode == 4) {
                    flags = FILL_OWN_COLOR;
                    pattern = tile.get();
                    in = [seed_colour](uint32_t v) { return v == seed_colour; };
                } else if (mode == 5) {
                    // XOR with the border colour: some filled pixels turn into the border colour,
                    // others into colours of the region.
                    fill = 1;
                    flags = DRAW_XOR;
                }
                // Found from the pixels before the fill, so the expectation does not depend on the
                // order in which the fill writes.
                const PointSet region = search(t, seed, x0, y0, x1, y1, in);
                const Pixels before = snapshot(t);
                const int32_t tw = target_width(t);
                // Absolute, so the seed and bounds are screen pixels. The reset below lets the
                // next scene draw unclipped.
                if (!t) {
                    ASSERT_EQ(set_viewport(x0, y0, x1, y1, 0, 0, VIEW_ABSOLUTE), 0);
                }
                ASSERT_EQ(flood_fill(t, seed.first, seed.second, fill, 1, pattern, flags), 0);
                reset_viewport();
                for (int32_t y = 0; y < target_height(t); ++y) {
                    for (int32_t x = 0; x < tw; ++x) {
                        uint32_t want = before[static_cast<size_t>(y) * tw + x];
                        if (region.count({x, y})) {
                            // The tile is indexed by x % 3 and y % 2 of the target, so the pattern
                            // is anchored to the target's origin, not to the seed. Pixels outside
                            // the region, including those beyond the viewport, must keep their
                            // earlier values.
                            want = pattern ? pixel(tile.get(), x % 3, y % 2) : mode == 5 ? want ^ 1 : fill;
                        }
                        ASSERT_EQ(pixel(t, x, y), want) << "depth " << m.depth << " mode " << mode << " at " << x
                                                        << ", " << y << (t ? " image" : " screen");
                    }
                }
            }
        }
    }
}

TEST_F(DrawTest, AFloodFillOfTheLargestImageNeedsNoDeepStack) {
    // An 8-bit mode, so each image pixel is one byte and rows are w bytes apart.
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    // The largest size the header fields can hold: 4095 * 8 = 32760 fits width_x8, and 32767 fits
    // height. That is about 134 million pixels.
    const int32_t w = 4095, h = 32767;
    Buffer image(w, h);
    // A serpentine: walls every 16 columns, open at the top and the bottom in turn.
    uint8_t* p = image_pixels(image.get());
    for (int32_t x = 15; x < w; x += 16) {
        // x / 16 odd leaves the gap at the bottom row, even at the top. The wall at 15 opens at
        // the top, the wall at 31 at the bottom, and so on, so the region from (0,0) snakes
        // through every column.
        const int32_t gap = (x / 16) % 2 ? h - 1 : 0;
        for (int32_t y = 0; y < h; ++y) {
            if (y != gap) {
                p[static_cast<size_t>(y) * w + x] = 1;
            }
        }
    }
    // The region is every pixel of the seed's colour 0, filled with 7. With a border argument of
    // 0, FILL_OWN_COLOR selects the region by the seed's colour.
    ASSERT_EQ(flood_fill(image.get(), 0, 0, 7, 0, nullptr, FILL_OWN_COLOR), 0);
    size_t filled = 0, walls = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        filled += p[i] == 7;
        walls += p[i] == 1;
    }
    // Every pixel must be either wall or filled, so the fill reached the columns past the last
    // wall at 4079 as well.
    EXPECT_EQ(filled + walls, static_cast<size_t>(w) * h);
}

// --- Image blocks. ---

TEST_F(DrawTest, GetThenPutRestoresAndEachRasterOperationWorksPerPixelInEveryLevel) {
    for (const DepthMode& m : DEPTHS) {
        for (int32_t level : LEVELS) {
            const SimdLimit limit(level);
            ASSERT_EQ(set_depth_mode(m), 0);
            const uint32_t mask = gfx_state->color_mask;
            Buffer image(64, 48);
            for (ImageBuffer* t : {static_cast<ImageBuffer*>(nullptr), image.get()}) {
                fill_random(t, 5);
                const Pixels before = snapshot(t);
                // Corners (30,22) and (10,10) given in reverse make a block 30 - 10 + 1 = 21 wide
                // and 22 - 10 + 1 = 13 tall.
                const int32_t bytes = image_buffer_bytes(21, 13);
                Buffer block(21, 13, 8);
                ASSERT_EQ(get_image(t, 30, 22, 10, 10, block.get(), bytes, 0), 0);
                EXPECT_EQ(block.get()->width_x8, 21 << 3);
                EXPECT_EQ(block.get()->height, 13);
                // The target is cleared before the put, so the check below sees only the pixels
                // the put brought back.
                draw_box(t, 0, 0, 63, 47, 0, DRAW_FILL, 0);
                // (10, 10) is the block's top-left corner after the swapped corners are sorted, so
                // the block goes back where it came from.
                ASSERT_EQ(put_image(t, 10, 10, block.get(), 0, DRAW_COPY), 0);
                for (int32_t y = 10; y <= 22; ++y) {
                    for (int32_t x = 10; x <= 30; ++x) {
                        ASSERT_EQ(pixel(t, x, y), before[static_cast<size_t>(y) * target_width(t) + x]);
                    }
                }
                // Each operation, pixel by pixel, against random targets; the key is a source value.
                const uint32_t key = pixel(block.get(), 3, 4);
                struct Op {
                    uint32_t flag;
                    std::function<uint32_t(uint32_t, uint32_t)> f;
                };
                // The expected result per pixel from the destination d and source s. INVERT is
                // masked because ~s sets bits above the depth.
                const Op ops[] = {
                    {DRAW_COPY, [](uint32_t, uint32_t s) { return s; }},
                    {DRAW_INVERT, [mask](uint32_t, uint32_t s) { return ~s & mask; }},
                    {DRAW_AND, [](uint32_t d, uint32_t s) { return d & s; }},
                    {DRAW_OR, [](uint32_t d, uint32_t s) { return d | s; }},
                    {DRAW_XOR, [](uint32_t d, uint32_t s) { return d ^ s; }},
                    {DRAW_TRANSPARENT, [key](uint32_t d, uint32_t s) { return s == key ? d : s; }},
                };
                for (const Op& op : ops) {
                    // A different random target for each operation, so AND, OR and XOR see varied
                    // destination bits.
                    fill_random(t, 6 + op.flag);
                    const Pixels under = snapshot(t);
                    ASSERT_EQ(put_image(t, 2, 3, block.get(), key, op.flag), 0);
                    for (int32_t y = 0; y < 13; ++y) {
                        for (int32_t x = 0; x < 21; ++x) {
                            const uint32_t d = under[static_cast<size_t>(y + 3) * target_width(t) + x + 2];
                            ASSERT_EQ(pixel(t, x + 2, y + 3), op.f(d, pixel(block.get(), x, y)))
                                << "depth " << m.depth << " op " << op.flag << " level " << level;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(DrawTest, GetWritesNothingUnlessTheRectangleFitsTheViewportAndTheCapacity) {
    mode32();
    Buffer block(10, 10, 64);
    // True when no word of the block, header included, differs from the sentinel written before
    // the call.
    const auto untouched = [&] {
        for (size_t i = 0; i < block.words.size(); ++i) {
            if (block.words[i] != 0xABABABABu) {
                return false;
            }
        }
        return true;
    };
    const int32_t need = image_buffer_bytes(10, 10);
    // The 4-byte header plus 10 * 10 pixels of 4 bytes each.
    EXPECT_EQ(need, 4 + 10 * 10 * 4);
    // A relative viewport, so get coordinates are counted from (20, 20). It is 80 wide, so
    // relative x 75..84 runs past its last column, 79.
    ASSERT_EQ(set_viewport(20, 20, 99, 79, 0, 0, 0), 0);
    struct Case {
        float x1, y1, x2, y2;
        int32_t capacity;
    };
    const Case cases[] = {
        {0, 0, 9, 9, need - 1},  // one byte short
        {-1, 0, 8, 9, need},     // leaves the viewport
        {75, 0, 84, 9, need},    // past its right edge
        {0, 0, NAN, 9, need},    // not a number
        {0, 0, 9, 9, -5},        // a negative capacity
    };
    for (const Case& c : cases) {
        std::fill(block.words.begin(), block.words.end(), 0xABABABABu);
        EXPECT_EQ(get_image(nullptr, c.x1, c.y1, c.x2, c.y2, block.get(), c.capacity, 0), ERROR_ILLEGAL_CALL);
        EXPECT_TRUE(untouched()) << c.x1 << " " << c.capacity;
    }
    // A null destination is refused.
    EXPECT_EQ(get_image(nullptr, 0, 0, 9, 9, nullptr, need, 0), ERROR_ILLEGAL_CALL);
    // At exactly the needed capacity and inside the viewport, the same call succeeds.
    EXPECT_EQ(get_image(nullptr, 0, 0, 9, 9, block.get(), need, 0), 0);
    // A block inside the target image itself is refused, for get and put.
    Buffer image(40, 40);
    // A header 400 bytes into the image's own storage, inside its pixels.
    ImageBuffer* inner = reinterpret_cast<ImageBuffer*>(image.words.data() + 100);
    EXPECT_EQ(get_image(image.get(), 0, 0, 4, 4, inner, 1000, 0), ERROR_ILLEGAL_CALL);
    EXPECT_EQ(put_image(image.get(), 0, 0, image.get(), 0, 0), ERROR_ILLEGAL_CALL);
    // Put: null, a negative size; an empty block draws nothing.
    EXPECT_EQ(put_image(nullptr, 0, 0, nullptr, 0, 0), ERROR_ILLEGAL_CALL);
    // A negative height is refused, while a zero height below is accepted and draws nothing.
    block.get()->height = -3;
    EXPECT_EQ(put_image(nullptr, 0, 0, block.get(), 0, 0), ERROR_ILLEGAL_CALL);
    block.get()->height = 0;
    EXPECT_EQ(put_image(nullptr, 0, 0, block.get(), 0, 0), 0);
}

// --- Viewport, world window, clearing. ---

TEST_F(DrawTest, TheViewportOffsetsAndClipsAndCanBeFilledAndFramed) {
    mode32(100, 80);
    fill_value(nullptr, 0);
    // Corners given in reverse are sorted to x 20..60, so the width is 41. The fill colour 3
    // covers the inclusive corners. The border colour 4 lies one pixel outside them, and (18, 9)
    // shows it is only one pixel wide.
    ASSERT_EQ(set_viewport(60, 50, 20, 10, 3, 4, VIEW_FILL | VIEW_BORDER), 0);
    EXPECT_EQ(gfx_state->view_x, 20);
    EXPECT_EQ(gfx_state->view_w, 41);
    EXPECT_EQ(pixel(nullptr, 20, 10), 3u);
    EXPECT_EQ(pixel(nullptr, 60, 50), 3u);
    EXPECT_EQ(pixel(nullptr, 19, 9), 4u);
    EXPECT_EQ(pixel(nullptr, 61, 51), 4u);
    EXPECT_EQ(pixel(nullptr, 40, 9), 4u);
    EXPECT_EQ(pixel(nullptr, 18, 9), 0u);
    // Relative coordinates: (0, 0) is the viewport's corner; outside it nothing is drawn.
    draw_point(nullptr, 0, 0, 9, 0);
    draw_point(nullptr, -1, 0, 9, 0);
    EXPECT_EQ(pixel(nullptr, 20, 10), 9u);
    EXPECT_EQ(pixel(nullptr, 19, 10), 4u);
    // The last point follows a clipped point, unlike a refused call, which leaves it as it was.
    EXPECT_FLOAT_EQ(query_last_point(0), -1.0f);
    // Absolute coordinates, same clipping.
    ASSERT_EQ(set_viewport(20, 10, 60, 50, 0, 0, VIEW_ABSOLUTE), 0);
    draw_point(nullptr, 21, 11, 8, 0);
    draw_point(nullptr, 0, 0, 8, 0);
    EXPECT_EQ(pixel(nullptr, 21, 11), 8u);
    EXPECT_EQ(pixel(nullptr, 0, 0), 0u);
    // Clearing fills the viewport only.
    gfx_state->bg_color = 5;
    ASSERT_EQ(clear_view(nullptr), 0);
    EXPECT_EQ(pixel(nullptr, 20, 10), 5u);
    EXPECT_EQ(pixel(nullptr, 19, 10), 4u);
    // A frame at the screen's edge is clipped; a rectangle off the screen changes nothing.
    ASSERT_EQ(set_viewport(0, 0, 99, 79, 0, 6, VIEW_BORDER), 0);
    // A corner off the screen, y 80 on an 80-row screen, or an unknown flag is each refused, and
    // the viewport keeps its 100-pixel width.
    EXPECT_EQ(set_viewport(-1, 0, 10, 10, 0, 0, 0), ERROR_ILLEGAL_CALL);
    EXPECT_EQ(set_viewport(0, 0, 10, 80, 0, 0, 0), ERROR_ILLEGAL_CALL);
    EXPECT_EQ(set_viewport(0, 0, 10, 10, 0, 0, 0x100), ERROR_ILLEGAL_CALL);
    EXPECT_EQ(gfx_state->view_w, 100);
    ASSERT_EQ(reset_viewport(), 0);
    EXPECT_EQ(gfx_state->state_flags & STATE_VIEW_ABSOLUTE, 0u);
    // An image target is cleared whole; the screen's viewport is kept meanwhile.
    ASSERT_EQ(set_viewport(10, 10, 20, 20, 0, 0, 0), 0);
    Buffer image(7, 5);
    // An image is cleared to bg_color 5 in all 7 * 5 = 35 pixels, regardless of the screen's
    // viewport.
    ASSERT_EQ(clear_view(image.get()), 0);
    EXPECT_EQ(snapshot(image.get()), Pixels(35, 5));
    EXPECT_EQ(map_coordinate(3, 0), 3.0f);  // back on the screen
    EXPECT_EQ(gfx_state->view_x, 10);
}

TEST_F(DrawTest, WorldCoordinatesDrawAsTheirMappedPixels) {
    mode32(160, 120);
    // A relative viewport of 100 x 80 pixels at (10, 20).
    ASSERT_EQ(set_viewport(10, 20, 109, 99, 0, 0, 0), 0);
    for (uint32_t y_flag : {0u, WINDOW_Y_DOWN}) {
        // The window's corners are given reversed. Without WINDOW_Y_DOWN, world y grows upward, so
        // y = -1 maps to the viewport's bottom row, 99.
        ASSERT_EQ(set_world_window(2, 1, -2, -1, y_flag), 0);
        // The bounds reach the viewport's corner pixels.
        int32_t px, py;
        world_to_pixel(-2, -1, &px, &py);
        EXPECT_EQ(px, 10);
        EXPECT_EQ(py, y_flag ? 20 : 99);
        world_to_pixel(2, 1, &px, &py);
        EXPECT_EQ(px, 109);
        EXPECT_EQ(py, y_flag ? 99 : 20);
        // Drawing in world coordinates equals drawing at the mapped pixels.
        const float line[4] = {-1.3f, 0.2f, 1.7f, -0.9f};
        const float tri[6] = {-1.9f, -0.8f, 0.3f, 0.95f, 1.5f, -0.2f};
        // Line, triangle and box are drawn in world coordinates. The pixel version below must
        // match them exactly, rounding included.
        const PointSet world = drawn(nullptr, [&] {
            draw_line(nullptr, line[0], line[1], line[2], line[3], 1, 0, LINE_SOLID);
            draw_polygon(nullptr, tri, 3, 1, DRAW_FILL | DRAW_XOR, 0);
            draw_box(nullptr, -0.5f, -0.5f, 0.25f, 0.75f, 1, DRAW_XOR, LINE_SOLID);
        });
        // Slots 0..3 hold the line's ends and slots 4..9 the triangle's corners; slots 10 and 11
        // are not used.
        int32_t mapped[12];
        for (int32_t k = 0; k < 2; ++k) {
            world_to_pixel(line[2 * k], line[2 * k + 1], &mapped[2 * k], &mapped[2 * k + 1]);
        }
        for (int32_t k = 0; k < 3; ++k) {
            world_to_pixel(tri[2 * k], tri[2 * k + 1], &mapped[4 + 2 * k], &mapped[5 + 2 * k]);
        }
        int32_t box[4];
        world_to_pixel(-0.5f, -0.5f, &box[0], &box[1]);
        world_to_pixel(0.25f, 0.75f, &box[2], &box[3]);
        const float pixel_tri[6] = {static_cast<float>(mapped[4]), static_cast<float>(mapped[5]),
                                    static_cast<float>(mapped[6]), static_cast<float>(mapped[7]),
                                    static_cast<float>(mapped[8]), static_cast<float>(mapped[9])};
        // Without the world window and with an absolute viewport, the mapped screen pixels are
        // drawn directly, under the same clip rectangle.
        ASSERT_EQ(reset_world_window(), 0);
        ASSERT_EQ(set_viewport(10, 20, 109, 99, 0, 0, VIEW_ABSOLUTE), 0);
        const PointSet pixels = drawn(nullptr, [&] {
            draw_line(nullptr, mapped[0], mapped[1], mapped[2], mapped[3], 1, 0, LINE_SOLID);
            draw_polygon(nullptr, pixel_tri, 3, 1, DRAW_FILL | DRAW_XOR, 0);
            draw_box(nullptr, box[0], box[1], box[2], box[3], 1, DRAW_XOR, LINE_SOLID);
        });
        EXPECT_EQ(world, pixels);
        // Back to the relative viewport, so the next pass's world window maps onto it the same
        // way.
        ASSERT_EQ(set_viewport(10, 20, 109, 99, 0, 0, 0), 0);
    }
    // The last point stays in world coordinates; query_last_point maps it.
    ASSERT_EQ(set_world_window(0, 0, 99, 79, 0), 0);
    draw_point(nullptr, 99, 79, 1, 0);
    EXPECT_FLOAT_EQ(query_last_point(2), 99.0f);
    // Indices 0 and 1 give the viewport pixel that the stored world point maps to. World y 79 is
    // the top row when y points up, hence (99, 0).
    EXPECT_NEAR(query_last_point(0), 99.0f, 0.01f);
    EXPECT_NEAR(query_last_point(1), 0.0f, 0.01f);
    // A new viewport gets the same window.
    ASSERT_EQ(set_viewport(0, 0, 49, 39, 0, 0, 0), 0);
    int32_t px, py;
    world_to_pixel(99, 0, &px, &py);
    EXPECT_EQ(px, 49);
    EXPECT_EQ(py, 39);
    // A window of zero width, a NaN bound, and an unknown flag are each refused, and the earlier
    // window stays in force.
    EXPECT_EQ(set_world_window(1, 0, 1, 5, 0), ERROR_ILLEGAL_CALL);
    EXPECT_EQ(set_world_window(0, NAN, 1, 5, 0), ERROR_ILLEGAL_CALL);
    EXPECT_EQ(set_world_window(0, 0, 1, 5, 2), ERROR_ILLEGAL_CALL);
    world_to_pixel(99, 0, &px, &py);
    EXPECT_EQ(px, 49);  // unchanged
}

// --- Last point, relative forms, colours, the screen's bracket. ---

TEST_F(DrawTest, RelativeFormsAndTheLastPointFollowEachOperation) {
    mode32();
    Buffer block(10, 20);
    // The last point as stored, without any mapping.
    const auto last = [] { return std::make_pair(gfx_state->last_x, gfx_state->last_y); };
    const float points[] = {1, 1, 5, 1, 3, 4};
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        std::pair<float, float> want;
    };
    // Each case starts with the last point at (10, 20). A relative point becomes (13, 24). The
    // "line step" ends at (11, 21) + (5, 6) = (16, 27). A box with only its second corner relative
    // ends at (1 + 4, 1 + 4). Ellipses and arcs leave their centre, polygons their first corner,
    // fills their seed, and puts their position.
    const Case cases[] = {
        {"point", [] { return draw_point(nullptr, 3, 4, 1, DRAW_RELATIVE); }, {13, 24}},
        {"line", [] { return draw_line(nullptr, 1, 1, 5, 6, 1, 0, LINE_SOLID); }, {5, 6}},
        {"line step",
         [] { return draw_line(nullptr, 1, 1, 5, 6, 1, DRAW_RELATIVE | DRAW_SECOND_RELATIVE, 0xFFFF); },
         {16, 27}},
        {"line to", [] { return draw_line_to(nullptr, 2, 3, 1, DRAW_RELATIVE, LINE_SOLID); }, {12, 23}},
        {"box", [] { return draw_box(nullptr, 1, 1, 4, 4, 1, DRAW_SECOND_RELATIVE, LINE_SOLID); }, {5, 5}},
        {"ellipse", [] { return draw_ellipse(nullptr, 2, 2, 3, 1, 1, DRAW_RELATIVE); }, {12, 22}},
        {"arc", [] { return draw_arc(nullptr, 30, 40, 3, 1, 0, 1, 1, 0); }, {30, 40}},
        {"polygon", [&] { return draw_polygon(nullptr, points, 3, 1, DRAW_RELATIVE, LINE_SOLID); }, {11, 21}},
        {"fill", [] { return flood_fill(nullptr, 50, 60, 1, 1, nullptr, 0); }, {50, 60}},
        {"get",
         [&] { return get_image(nullptr, 1, 1, 2, 2, block.get(), image_buffer_bytes(10, 20), DRAW_RELATIVE); },
         {2, 2}},
        {"put", [&] { return put_image(nullptr, 7, 8, block.get(), 0, 0); }, {7, 8}},
    };
    for (const Case& c : cases) {
        gfx_state->last_x = 10;
        gfx_state->last_y = 20;
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(last(), c.want) << c.name;
    }
    // The relative line is the absolute line at the moved points.
    gfx_state->last_x = 10;
    gfx_state->last_y = 20;
    // Relative to (10, 20), the ends become (11, 21) and (11 + 5, 21 + 6) = (16, 27), the absolute
    // line drawn below.
    const PointSet relative =
        drawn(nullptr, [] { draw_line(nullptr, 1, 1, 5, 6, 1, DRAW_RELATIVE | DRAW_SECOND_RELATIVE, LINE_SOLID); });
    const PointSet absolute = drawn(nullptr, [] { draw_line(nullptr, 11, 21, 16, 27, 1, 0, LINE_SOLID); });
    EXPECT_EQ(relative, absolute);
}

TEST_F(DrawTest, ColoursComeFromTheFlagsAndAreMaskedInSmallDepths) {
    ASSERT_EQ(set_screen_mode(1, 0, 1, 0, 0), 0);  // 2 bits
    fill_value(nullptr, 0);
    // In 2 bits, 0xFF is masked down to 3.
    draw_point(nullptr, 1, 1, 0xFF, 0);
    EXPECT_EQ(pixel(nullptr, 1, 1), 3u);
    gfx_state->fg_color = 2;
    gfx_state->bg_color = 1;
    // DRAW_FOREGROUND and DRAW_BACKGROUND take fg_color and bg_color in place of the colour
    // argument. Inverting 1 in 2 bits gives 2.
    draw_point(nullptr, 2, 1, 0, DRAW_FOREGROUND);
    draw_point(nullptr, 3, 1, 3, DRAW_BACKGROUND);
    draw_point(nullptr, 4, 1, 1, DRAW_INVERT);
    EXPECT_EQ(pixel(nullptr, 2, 1), 2u);
    EXPECT_EQ(pixel(nullptr, 3, 1), 1u);
    EXPECT_EQ(pixel(nullptr, 4, 1), 2u);
    mode32();
    // A new 32-bit mode sets the foreground to all ones.
    EXPECT_EQ(gfx_state->fg_color, 0xFFFFFFFFu);
    draw_point(nullptr, 1, 1, 0, DRAW_FOREGROUND);
    EXPECT_EQ(read_pixel(nullptr, 1, 1), 0xFFFFFFFFu);
}

TEST_F(DrawTest, TheScreenIsLockedOnceAndTheChangedRowsMarkedDirty) {
    // An 8-bit screen with two pages. The dirty rows are cleared by hand so that only this line's
    // rows show.
    ASSERT_EQ(set_screen_size(100, 80, 8, 2, 0, 0), 0);
    std::memset(gfx_state->dirty_lines, 0, 80);
    driver_calls.clear();
    draw_line(nullptr, 10, 20, 50, 40, 1, 0, LINE_SOLID);
    // One lock and one unlock for the whole line, not one pair per pixel or per row.
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock"}));
    for (int32_t y = 0; y < 80; ++y) {
        EXPECT_EQ(gfx_state->dirty_lines[y], y >= 20 && y <= 40 ? 0xFF : 0) << y;
    }
    // Each operation's rows: a fill marks every row it reached; nothing drawn, nothing marked.
    std::memset(gfx_state->dirty_lines, 0, 80);
    // Radius 10 at aspect 0.5 is 5 rows each way from y 30, so rows 25..35 are marked. The line
    // off to the right marks no row at all.
    draw_ellipse(nullptr, 30, 30, 10, 0.5f, 1, DRAW_FILL);
    draw_line(nullptr, 500, 20, 600, 40, 1, 0, LINE_SOLID);
    for (int32_t y = 0; y < 80; ++y) {
        EXPECT_EQ(gfx_state->dirty_lines[y], y >= 25 && y <= 35 ? 0xFF : 0) << y;
    }
    // An image takes no lock and marks nothing; neither does a work page that is not shown.
    Buffer image(10, 10);
    std::memset(gfx_state->dirty_lines, 0, 80);
    driver_calls.clear();
    draw_box(image.get(), 0, 0, 9, 9, 1, DRAW_FILL, 0);
    EXPECT_TRUE(call_sequence().empty());
    // Page 1 becomes the work page, as the pixel checks below show. Drawing there leaves page 0
    // unchanged and marks no rows.
    set_pages(1, 0);
    draw_box(nullptr, 0, 0, 9, 9, 1, DRAW_FILL, 0);
    EXPECT_EQ(gfx_state->pages[1][0], 1);
    EXPECT_EQ(gfx_state->pages[0][0], 0);
    for (int32_t y = 0; y < 80; ++y) {
        EXPECT_EQ(gfx_state->dirty_lines[y], 0) << y;
    }
}

// --- Bad arguments. ---

TEST(DrawNoMode, EveryOperationIsAnIllegalCall) {
    // No mode has been set, so the shared state is null and every call must refuse rather than
    // draw.
    ASSERT_EQ(gfx_state, nullptr);
    const float points[] = {0, 0};
    const int32_t results[] = {
        draw_point(nullptr, 0, 0, 1, 0),
        draw_line(nullptr, 0, 0, 1, 1, 1, 0, LINE_SOLID),
        draw_line_to(nullptr, 1, 1, 1, 0, LINE_SOLID),
        draw_box(nullptr, 0, 0, 1, 1, 1, 0, LINE_SOLID),
        draw_ellipse(nullptr, 0, 0, 1, 1, 1, 0),
        draw_arc(nullptr, 0, 0, 1, 1, 0, 1, 1, 0),
        draw_polygon(nullptr, points, 1, 1, 0, LINE_SOLID),
        flood_fill(nullptr, 0, 0, 1, 1, nullptr, 0),
        get_image(nullptr, 0, 0, 1, 1, nullptr, 0, 0),
        put_image(nullptr, 0, 0, nullptr, 0, 0),
        set_viewport(0, 0, 1, 1, 0, 0, 0),
        reset_viewport(),
        set_world_window(0, 0, 1, 1, 0),
        reset_world_window(),
        clear_view(nullptr),
    };
    for (int32_t r : results) {
        EXPECT_EQ(r, ERROR_ILLEGAL_CALL);
    }
    // The refusals also set the error number.
    EXPECT_EQ(get_error_number(), ERROR_ILLEGAL_CALL);
    // Without a mode there is no pixel size, so the byte count is 0 and the aspect is 0.
    EXPECT_EQ(image_buffer_bytes(1, 1), 0);
    EXPECT_EQ(screen_aspect(), 0.0f);
}

TEST_F(DrawTest, BadArgumentsDrawNothingAndKeepTheLastPoint) {
    mode32();
    fill_random(nullptr, 4);
    const Pixels before = snapshot(nullptr);
    // Infinite and NaN inputs, used in the cases below.
    const float inf = INFINITY;
    // The NaN in the second corner makes the whole polygon refused, not just one side.
    const float points[] = {0, 0, NAN, 3, 5, 5};
    Buffer tile(1, 1);
    // A zero-width tile cannot serve as a pattern.
    tile.get()->width_x8 = 0;
    Buffer negative(2, 2);
    // A target whose header holds a negative height.
    negative.get()->height = -2;
    struct Case {
        const char* name;
        std::function<int32_t()> call;
    };
    const Case cases[] = {
        {"NaN point", [] { return draw_point(nullptr, NAN, 1, 1, 0); }},
        {"infinite line", [&] { return draw_line(nullptr, 0, 0, inf, 1, 1, 0, LINE_SOLID); }},
        {"huge line", [] { return draw_line(nullptr, 0, 0, 3e9f, 1, 1, 0, LINE_SOLID); }},
        {"just past the limit", [] { return draw_point(nullptr, 1073741824.0f, 0, 1, 0); }},
        {"transparent line", [] { return draw_line(nullptr, 0, 0, 5, 5, 1, DRAW_TRANSPARENT, LINE_SOLID); }},
        {"fore and back", [] { return draw_point(nullptr, 1, 1, 1, DRAW_FOREGROUND | DRAW_BACKGROUND); }},
        {"unknown flag", [] { return draw_point(nullptr, 1, 1, 1, 0x80000); }},
        {"fill flag on a line", [] { return draw_line(nullptr, 0, 0, 5, 5, 1, DRAW_FILL, LINE_SOLID); }},
        {"negative radius", [] { return draw_ellipse(nullptr, 50, 50, -3, 1, 1, 0); }},
        {"huge radius", [] { return draw_ellipse(nullptr, 50, 50, 2e9f, 1, 1, 0); }},
        {"negative aspect", [] { return draw_ellipse(nullptr, 50, 50, 3, -1, 1, DRAW_FILL); }},
        {"NaN aspect", [] { return draw_ellipse(nullptr, 50, 50, 3, NAN, 1, DRAW_FILL); }},
        {"infinite angle", [&] { return draw_arc(nullptr, 50, 50, 3, 1, 0, inf, 1, 0); }},
        {"NaN corner", [&] { return draw_polygon(nullptr, points, 3, 1, DRAW_FILL, 0); }},
        {"no points", [&] { return draw_polygon(nullptr, nullptr, 3, 1, 0, 0); }},
        {"zero points", [&] { return draw_polygon(nullptr, points, 0, 1, 0, 0); }},
        {"empty tile", [&] { return flood_fill(nullptr, 5, 5, 1, 1, tile.get(), 0); }},
        {"NaN seed", [] { return flood_fill(nullptr, NAN, 5, 1, 1, nullptr, 0); }},
        {"negative target", [&] { return draw_point(negative.get(), 0, 0, 1, 0); }},
        {"negative box", [&] { return draw_box(negative.get(), 0, 0, 1, 1, 1, DRAW_FILL, 0); }},
    };
    for (const Case& c : cases) {
        // Each case starts with the last point at (3, 4). A refused call must leave it there, set
        // the error number, and leave the screen unchanged.
        gfx_state->last_x = 3;
        gfx_state->last_y = 4;
        EXPECT_EQ(c.call(), ERROR_ILLEGAL_CALL) << c.name;
        EXPECT_EQ(get_error_number(), ERROR_ILLEGAL_CALL) << c.name;
        EXPECT_EQ(gfx_state->last_x, 3) << c.name;
        EXPECT_EQ(gfx_state->last_y, 4) << c.name;
        EXPECT_EQ(snapshot(nullptr), before) << c.name;
    }
    // Far but representable coordinates are clipped, not refused.
    EXPECT_EQ(draw_line(nullptr, -1e9f, -1e9f, 1e9f, 1e9f, 1, 0, LINE_SOLID), 0);
    EXPECT_EQ(get_error_number(), 0);
}

}  // namespace
