// Loading bitmaps and raw images: every depth of file into every pixel format, the screen and
// its clipping, the raw formats, and every error path. Fixtures are written into a temporary
// directory by a small bitmap writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gfx/bmp.h"
#include "gfx/image.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/state.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "tests/allocation_failures.h"
#include "tests/failure_tally.h"
#include "tests/gfx/quiet_driver.h"
#include "tests/gfx/recording_driver.h"
#include "tests/temp_folder.h"

namespace fs = std::filesystem;

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A bitmap to write: pixel (x, y), y counted from the top, is a palette index for files of 8
// bits or fewer, the stored pixel value for 16-bit files and files with colour masks, and
// 0x00RRGGBB otherwise.
struct Bmp {
    int32_t width = 4;
    int32_t height = 4;
    uint32_t bits = 8;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    uint32_t compression = 0;
    uint32_t info_size = 40;
    uint32_t colours_used = 0;
    bool top_down = false;               // rows top first, written with a negative height
    std::vector<uint32_t> masks;         // red, green, blue (and alpha): in the header or after it
    int64_t offset = -1;                 // default: right after the palette and after_palette
    std::vector<uint8_t> after_palette;  // bytes between the palette and the rows
    bool rows = true;                    // false: the header and palette only
    std::vector<uint8_t> codes;          // run-length codes as they stand, instead of encoding
    std::function<uint32_t(int32_t x, int32_t y)> pixel = [](int32_t, int32_t) { return 0u; };
};

bool masked(const Bmp& b) {
    return b.compression == 3 || b.compression == 6;
}

// One row of run-length codes: runs of equal pixels as counted runs, other pixels as absolute
// runs (three or more) or runs of one. Four-bit runs hold one index twice.
void encode_run_lengths(const Bmp& b, int32_t y, std::vector<uint8_t>& out) {
    const bool four = b.bits == 4;
    int32_t x = 0;
    while (x < b.width) {
        int32_t same = 1;
        while (x + same < b.width && same < 255 && b.pixel(x + same, y) == b.pixel(x, y)) {
            ++same;
        }
        if (same >= 2) {
            const uint32_t p = b.pixel(x, y);
            out.push_back(static_cast<uint8_t>(same));
            out.push_back(static_cast<uint8_t>(four ? (p << 4) | p : p));
            x += same;
            continue;
        }
        int32_t n = 1;
        while (x + n < b.width && n < 255 && b.pixel(x + n, y) != b.pixel(x + n - 1, y)) {
            ++n;
        }
        if (n < 3) {
            out.push_back(1);
            out.push_back(static_cast<uint8_t>(four ? b.pixel(x, y) << 4 : b.pixel(x, y)));
            ++x;
            continue;
        }
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(n));
        const size_t start = out.size();
        for (int32_t i = 0; i < n; ++i) {
            if (!four) {
                out.push_back(static_cast<uint8_t>(b.pixel(x + i, y)));
            } else if (i % 2 == 0) {
                out.push_back(static_cast<uint8_t>(b.pixel(x + i, y) << 4));
            } else {
                out.back() |= static_cast<uint8_t>(b.pixel(x + i, y));
            }
        }
        if ((out.size() - start) % 2) {
            out.push_back(0);
        }
        x += n;
    }
}

std::vector<uint8_t> encode(const Bmp& b) {
    const bool core = b.info_size == 12;
    const bool masks_in_header = masked(b) && b.info_size >= 52;
    std::vector<uint8_t> header;  // the info header
    put32(header, b.info_size);
    if (core) {
        put16(header, static_cast<uint32_t>(b.width));
        put16(header, static_cast<uint32_t>(b.height));
        put16(header, 1);
        put16(header, b.bits);
    } else {
        put32(header, static_cast<uint32_t>(b.width));
        put32(header, static_cast<uint32_t>(b.top_down ? -b.height : b.height));
        put16(header, 1);
        put16(header, b.bits);
        put32(header, b.compression);
        put32(header, 0);  // image size
        put32(header, 2835);
        put32(header, 2835);
        put32(header, b.colours_used);
        put32(header, 0);
        for (size_t i = 0; masks_in_header && i < b.masks.size(); ++i) {
            put32(header, b.masks[i]);
        }
    }
    header.resize(b.info_size, 0);
    std::vector<uint8_t> body;  // what follows the info header up to the pixels
    for (size_t i = 0; masked(b) && !masks_in_header && i < b.masks.size(); ++i) {
        put32(body, b.masks[i]);
    }
    for (uint32_t c : b.palette) {
        body.push_back(static_cast<uint8_t>(c));  // blue, green, red, unused
        body.push_back(static_cast<uint8_t>(c >> 8));
        body.push_back(static_cast<uint8_t>(c >> 16));
        if (!core) {
            body.push_back(0x77);
        }
    }
    body.insert(body.end(), b.after_palette.begin(), b.after_palette.end());

    std::vector<uint8_t> out;
    put16(out, 0x4D42);
    put32(out, 0);  // file size: not used
    put32(out, 0);
    put32(out, static_cast<uint32_t>(b.offset >= 0 ? b.offset : 14 + static_cast<int64_t>(b.info_size + body.size())));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    if (!b.codes.empty() || (b.rows && (b.compression == 1 || b.compression == 2))) {
        if (!b.codes.empty()) {
            out.insert(out.end(), b.codes.begin(), b.codes.end());
            return out;
        }
        for (int32_t y = b.height - 1; y >= 0; --y) {
            encode_run_lengths(b, y, out);
            out.push_back(0);
            out.push_back(y == 0 ? 1 : 0);  // end of bitmap after the last row, else end of line
        }
        return out;
    }
    for (int32_t n = 0; b.rows && n < b.height; ++n) {
        const int32_t y = b.top_down ? n : b.height - 1 - n;
        const size_t start = out.size();
        if (b.bits < 8) {
            uint32_t acc = 0;
            int32_t filled = 0;
            for (int32_t x = 0; x < b.width; ++x) {
                acc = (acc << b.bits) | (b.pixel(x, y) & ((1u << b.bits) - 1));
                filled += static_cast<int32_t>(b.bits);
                if (filled == 8) {
                    out.push_back(static_cast<uint8_t>(acc));
                    acc = 0;
                    filled = 0;
                }
            }
            if (filled) {
                out.push_back(static_cast<uint8_t>(acc << (8 - filled)));
            }
        } else {
            for (int32_t x = 0; x < b.width; ++x) {
                const uint32_t p = b.pixel(x, y);
                if (b.bits == 8) {
                    out.push_back(static_cast<uint8_t>(p));
                } else if (b.bits == 16) {
                    put16(out, p);
                } else if (b.bits == 32 && masked(b)) {
                    put32(out, p);
                } else {
                    out.push_back(static_cast<uint8_t>(p));
                    out.push_back(static_cast<uint8_t>(p >> 8));
                    out.push_back(static_cast<uint8_t>(p >> 16));
                    if (b.bits == 32) {
                        out.push_back(0xA5);
                    }
                }
            }
        }
        while ((out.size() - start) % 4) {
            out.push_back(0xCC);
        }
    }
    return out;
}

std::vector<uint32_t> grey_ramp(size_t n) {
    std::vector<uint32_t> p;
    for (size_t i = 0; i < n; ++i) {
        p.push_back(static_cast<uint32_t>(0x00030507 * (i + 1)) & 0xFFFFFF);
    }
    return p;
}

uint32_t rgb_at(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(x * 8 + 3) & 0xFF) << 16 | (static_cast<uint32_t>(y * 8 + 5) & 0xFF) << 8 |
           static_cast<uint32_t>((x * 5 + y * 3 + 1) & 0xFF);
}

// 0x00RRGGBB as an RGB 5-6-5 pixel.
uint32_t to565(uint32_t c) {
    return ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F);
}

// A caller buffer of exactly the bytes an image needs, so that the sanitizer sees any overrun.
struct Buffer {
    Buffer(int32_t width, int32_t height, int32_t bpp)
        : bytes(4 + static_cast<size_t>(width) * height * bpp, 0), width(width), bpp(bpp) {}
    ImageBuffer* image() { return reinterpret_cast<ImageBuffer*>(bytes.data()); }
    uint32_t at(int32_t x, int32_t y) const {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + 4 + (static_cast<size_t>(y) * width + x) * bpp, static_cast<size_t>(bpp));
        return v;
    }
    std::vector<uint8_t> bytes;
    int32_t width;
    int32_t bpp;
};

class BmpTest : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            if (!bytes.empty()) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            }
            std::fclose(f);
        }
        return path;
    }
    std::string write(const std::string& name, const Bmp& bmp) { return write(name, encode(bmp)); }

    // Loads through a string variable whose text has no terminating NUL; checks that the
    // loader stored its result as the error number and closed the file (which Windows would
    // not let us delete while it is open).
    int32_t load(const std::string& path, ImageBuffer* destination, int32_t capacity = -2) {
        std::vector<char> text(path.begin(), path.end());
        StringDesc name{text.data(), static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size())};
        set_error_number(-7);
        const int32_t result =
            capacity == -2 ? load_bmp(&name, destination) : load_bmp_bounded(&name, destination, capacity);
        EXPECT_EQ(get_error_number(), result);
        EXPECT_EQ(name.data, text.data());  // a string variable is left alone
        std::error_code error;
        if (fs::exists(path)) {
            EXPECT_TRUE(fs::remove(path, error)) << "still open: " << path;
        }
        return result;
    }

    void mode(int32_t depth) {
        ASSERT_EQ(set_screen_size(320, 200, depth, 2, 0, 0), 0);
        std::memset(gfx_state->dirty_lines, 0, 200);
        driver_calls.clear();
    }

    RecordingDrivers drivers;
    TempFolder temp;
    fs::path dir = temp.path;
};

TEST_F(BmpTest, TrueColourFileIntoAThirtyTwoBitImage) {
    mode(32);
    Bmp bmp;
    bmp.width = 64;
    bmp.height = 64;
    bmp.bits = 24;
    bmp.pixel = rgb_at;
    Buffer buffer(64, 64, 4);
    ASSERT_EQ(load(write("rgb.bmp", bmp), buffer.image()), 0);
    EXPECT_EQ(buffer.image()->width_x8, 512);
    EXPECT_EQ(buffer.image()->height, 64);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            ASSERT_EQ(buffer.at(x, y), rgb_at(x, y)) << x << ", " << y;
        }
    }
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock"}));
    EXPECT_EQ(calls_of("set_palette").size(), 256u);
}

// Every depth of file into every pixel format, with odd widths and short palettes.
TEST_F(BmpTest, EveryFileDepthIntoEveryPixelFormat) {
    struct Case {
        uint32_t bits;
        int32_t width;
        int32_t height;
        size_t palette_size;
    };
    const Case files[] = {
        {1, 10, 3, 2}, {1, 33, 2, 2},  {2, 5, 3, 4},  {4, 3, 4, 16}, {4, 9, 2, 12},
        {8, 3, 3, 16}, {8, 7, 2, 256}, {24, 5, 3, 0}, {24, 4, 2, 0}, {32, 3, 2, 0},
    };
    for (int32_t depth : {8, 16, 32}) {
        for (const Case& c : files) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << depth << " file " << c.bits << " bits " << c.width << "x" << c.height);
            mode(depth);
            Bmp bmp;
            bmp.width = c.width;
            bmp.height = c.height;
            bmp.bits = c.bits;
            bmp.palette = grey_ramp(c.palette_size);
            const uint32_t colours = c.palette_size ? static_cast<uint32_t>(c.palette_size) : 1;
            if (c.bits <= 8) {
                bmp.pixel = [colours](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 7 + y * 3) % colours; };
            } else {
                bmp.pixel = rgb_at;
            }
            const std::vector<uint8_t> file = encode(bmp);
            if (c.bits < 8) {
                // Packed rows, most significant bits first, each padded to four bytes.
                const size_t packed = (static_cast<size_t>(c.width) * c.bits + 7) / 8;
                EXPECT_EQ(file.size(), 54 + 4 * c.palette_size + c.height * ((packed + 3) / 4 * 4));
            }
            const uint32_t before_tail = gfx_state->palette[255];
            Buffer buffer(c.width, c.height, depth / 8);
            const int32_t result = load(write("f.bmp", file), buffer.image());
            if (c.bits > 8 && depth == 8) {
                EXPECT_EQ(result, 1);  // no true colour in an indexed mode; the buffer stays as it was
                EXPECT_EQ(buffer.image()->width_x8, 0);
                EXPECT_TRUE(driver_calls.empty());
                continue;
            }
            ASSERT_EQ(result, 0);
            EXPECT_EQ(buffer.image()->width_x8, c.width * 8);
            EXPECT_EQ(buffer.image()->height, c.height);
            for (size_t i = 0; i < c.palette_size; ++i) {
                const uint32_t p = bmp.palette[i];
                EXPECT_EQ(gfx_state->palette[i], ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
            }
            if (c.palette_size < 256) {
                EXPECT_EQ(gfx_state->palette[255], before_tail);
            }
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < c.width; ++x) {
                    const uint32_t p = bmp.pixel(x, y);
                    const uint32_t colour = c.bits <= 8 ? bmp.palette[p] : p;
                    const uint32_t want = depth == 8 ? p : depth == 16 ? to565(colour) : colour;
                    ASSERT_EQ(buffer.at(x, y), want) << x << ", " << y;
                }
            }
        }
    }
}

// 24-bit rows into 32-bit images at every instruction level the processor has, at widths of
// every remainder of the wide conversion's step and its tail.
TEST_F(BmpTest, TrueColourRowsAtEveryInstructionLevel) {
    const int32_t saved_limit = simd_level_limit;
    const int32_t top = simd_level();
    for (const int32_t level : {SIMD_NONE, SIMD_SSSE3}) {
        if (level > top) {
            continue;
        }
        simd_level_limit = level;
        for (int32_t width = 1; width <= 21; ++width) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", width " << width);
            mode(32);
            Bmp bmp;
            bmp.bits = 24;
            bmp.width = width;
            bmp.height = 2;
            bmp.pixel = rgb_at;
            Buffer buffer(width, 2, 4);
            ASSERT_EQ(load(write("w.bmp", bmp), buffer.image(), 4 + width * 2 * 4), 0);
            for (int32_t y = 0; y < 2; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    ASSERT_EQ(buffer.at(x, y), rgb_at(x, y)) << x << ", " << y;
                }
            }
        }
    }
    simd_level_limit = saved_limit;
}

TEST_F(BmpTest, ShortPaletteReplacesOnlyItsEntriesAndReachesTheDriver) {
    mode(8);
    const std::vector<uint32_t> before(gfx_state->palette, gfx_state->palette + 256);
    Bmp bmp;
    bmp.palette = grey_ramp(16);
    Buffer buffer(4, 4, 1);
    const std::string path = write("p.bmp", bmp);
    ASSERT_EQ(encode(bmp)[10], 118);
    ASSERT_EQ(load(path, buffer.image()), 0);
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t p = i < 16 ? bmp.palette[i] : 0;
        const uint32_t want = i < 16 ? ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16) : before[i];
        EXPECT_EQ(gfx_state->palette[i], want) << i;
    }
    const auto sent = calls_of("set_palette");
    ASSERT_EQ(sent.size(), 256u);
    EXPECT_EQ(sent[1].args, (std::vector<int32_t>{1, 0x06, 0x0A, 0x0E}));
}

TEST_F(BmpTest, ScreenLoadKeepsTheTopLeftPartAndMarksTheVisiblePage) {
    mode(8);
    Bmp bmp;
    bmp.width = 400;
    bmp.height = 250;
    bmp.palette = grey_ramp(256);
    bmp.pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 3 + y * 5) & 0xFF; };
    gfx_state->pages[0][0] = 0x99;
    Buffer other(2, 2, 1);
    set_target(other.image());  // the loader draws on the screen, whatever the target
    ASSERT_EQ(load(write("big.bmp", bmp), nullptr), 0);
    EXPECT_EQ(gfx_state->target, nullptr);
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            ASSERT_EQ(gfx_state->pages[0][y * 320 + x], bmp.pixel(x, y)) << x << ", " << y;
        }
        ASSERT_EQ(gfx_state->dirty_lines[y], 0xFF) << y;
    }

    // A small file on a hidden work page: only its own corner changes, and no row is marked.
    set_pages(1, 0);
    std::memset(gfx_state->dirty_lines, 0, 200);
    bmp.width = 3;
    bmp.height = 2;
    ASSERT_EQ(load(write("small.bmp", bmp), nullptr), 0);
    EXPECT_EQ(gfx_state->pages[1][0], bmp.pixel(0, 0));
    EXPECT_EQ(gfx_state->pages[1][320 + 2], bmp.pixel(2, 1));
    EXPECT_EQ(gfx_state->pages[1][3], 0);
    EXPECT_EQ(gfx_state->pages[1][2 * 320], 0);
    for (int32_t y = 0; y < 200; ++y) {
        ASSERT_EQ(gfx_state->dirty_lines[y], 0) << y;
    }
}

TEST_F(BmpTest, RawImages) {
    // Into a buffer, even before any mode: the data as it stands.
    std::vector<uint8_t> raw = {0xFD, 1, 2, 3, 4, 8, 0};
    const std::vector<uint8_t> data = {0x10, 0, 1, 0, 9, 8, 7, 6};  // a 2 x 1 image of 4-byte pixels
    raw.insert(raw.end(), data.begin(), data.end());
    Buffer buffer(2, 1, 4);
    ASSERT_EQ(load(write("a.raw", raw), buffer.image()), 0);
    EXPECT_EQ(buffer.bytes, (std::vector<uint8_t>{0x10, 0, 1, 0, 9, 8, 7, 6, 0, 0, 0, 0}));
    // A shorter file than its length is cut short: the bytes up to its end stay, and the load
    // says it was truncated.
    raw.resize(raw.size() - 3);
    Buffer partial(2, 1, 4);
    ASSERT_EQ(load(write("b.raw", raw), partial.image()), 3);
    EXPECT_EQ(partial.bytes[4], 9);
    EXPECT_EQ(partial.bytes[5], 0);

    // Onto the screen: the start of the work page; without a palette after the data the
    // palette keeps its values.
    mode(8);
    const std::vector<uint32_t> palette(gfx_state->palette, gfx_state->palette + 256);
    std::vector<uint8_t> screen = {0xFE, 100, 0, 0, 0};
    for (int i = 0; i < 100; ++i) {
        screen.push_back(static_cast<uint8_t>(i + 1));
    }
    ASSERT_EQ(load(write("c.raw", screen), nullptr), 0);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(gfx_state->pages[0][i], i + 1);
    }
    EXPECT_EQ(gfx_state->pages[0][100], 0);
    EXPECT_EQ(std::vector<uint32_t>(gfx_state->palette, gfx_state->palette + 256), palette);
    EXPECT_EQ(gfx_state->dirty_lines[199], 0xFF);
    EXPECT_EQ(calls_of("lock").size(), 1u);
    EXPECT_EQ(calls_of("unlock").size(), 1u);
    // The same on the screen: a file shorter than its length is truncated.
    screen.resize(screen.size() - 10);
    screen[1] = 100;
    ASSERT_EQ(load(write("c2.raw", screen), nullptr), 3);
    EXPECT_EQ(gfx_state->pages[0][89], 90);

    // A palette after the data replaces the whole palette and is sent; data beyond the
    // screen's size is not written.
    std::vector<uint8_t> full = {0xFE};
    put32(full, 320 * 200 + 4);
    full.resize(full.size() + 320 * 200 + 4, 0x42);
    for (int i = 0; i < 256; ++i) {
        put32(full, static_cast<uint32_t>(i * 0x010203));
    }
    driver_calls.clear();
    ASSERT_EQ(load(write("d.raw", full), nullptr), 0);
    EXPECT_EQ(gfx_state->pages[0][320 * 200 - 1], 0x42);
    // The palette read starts right after the screen's bytes: the 4 extra data bytes first.
    EXPECT_EQ(gfx_state->palette[0], 0x42424242u);
    EXPECT_EQ(gfx_state->palette[2], 0x010203u);
    EXPECT_EQ(calls_of("set_palette").size(), 256u);
}

TEST_F(BmpTest, ErrorsAndTheirNumbers) {
    mode(32);
    Bmp base;
    base.bits = 24;
    base.pixel = rgb_at;
    struct Case {
        const char* what;
        std::function<void(Bmp&)> change;
        int32_t want;
    };
    const Case cases[] = {
        {"15 bits per pixel", [](Bmp& b) { b.bits = 15; }, 3},
        {"64 bits per pixel", [](Bmp& b) { b.bits = 64; }, 3},
        {"info header of 100 bytes", [](Bmp& b) { b.info_size = 100; }, 3},
        {"data offset inside the header", [](Bmp& b) { b.offset = 50; }, 3},
        {"zero width", [](Bmp& b) { b.width = 0; }, 3},
        {"negative width", [](Bmp& b) { b.width = -4; }, 3},
        {"width beyond an image header", [](Bmp& b) { b.width = 4096; }, 3},
        {"height beyond an image header", [](Bmp& b) { b.height = 32768; }, 3},
        {"top-down height beyond an image header",
         [](Bmp& b) {
             b.height = 40000;
             b.top_down = true;
         },
         3},
        {"huge width", [](Bmp& b) { b.width = 0x7FFFFFFF; }, 3},
        {"7 bits per pixel",
         [](Bmp& b) {
             b.bits = 7;
             b.rows = false;
         },
         3},
        {"embedded JPEG", [](Bmp& b) { b.compression = 4; }, 3},
        {"embedded PNG", [](Bmp& b) { b.compression = 5; }, 3},
        {"unknown compression", [](Bmp& b) { b.compression = 7; }, 3},
        {"OS/2 Huffman coding",
         [](Bmp& b) {
             b.info_size = 64;
             b.bits = 1;
             b.compression = 3;
         },
         3},
        {"OS/2 24-bit run lengths",
         [](Bmp& b) {
             b.info_size = 64;
             b.compression = 4;
         },
         3},
        {"run-length 8 on a 4-bit file",
         [](Bmp& b) {
             b.bits = 4;
             b.compression = 1;
         },
         3},
        {"run-length 4 on an 8-bit file",
         [](Bmp& b) {
             b.bits = 8;
             b.compression = 2;
         },
         3},
        {"run lengths stored top-down",
         [](Bmp& b) {
             b.bits = 8;
             b.compression = 1;
             b.top_down = true;
         },
         3},
        {"colour masks on an 8-bit file",
         [](Bmp& b) {
             b.bits = 8;
             b.compression = 3;
             b.masks = {0xE0, 0x1C, 0x03};
         },
         3},
        {"colour masks beyond the pixel's bits",
         [](Bmp& b) {
             b.compression = 3;
             b.masks.assign(3, 0xFFFFFFFF);
         },
         3},
        {"a colour mask with a hole",
         [](Bmp& b) {
             b.bits = 16;
             b.compression = 3;
             b.masks = {0xF000, 0x0F0F, 0x00F0};
         },
         3},
        {"a 16-bit mask beyond 16 bits",
         [](Bmp& b) {
             b.bits = 16;
             b.compression = 3;
             b.masks = {0x1F800, 0x07E0, 0x001F};
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bmp bmp = base;
        c.change(bmp);
        bmp.rows = bmp.rows && bmp.width <= 100 && bmp.height <= 100;  // for huge sizes the header is what counts
        const std::vector<uint8_t> file = encode(bmp);
        Buffer buffer(4, 4, 4);
        driver_calls.clear();
        EXPECT_EQ(load(write("e.bmp", file), buffer.image()), c.want);
        EXPECT_EQ(buffer.image()->width_x8, 0);  // refused before anything was written
        EXPECT_TRUE(driver_calls.empty());
    }
    // A huge width is refused on the screen too.
    Bmp wide = base;
    wide.width = 0x7FFFFFFF;
    wide.rows = false;
    EXPECT_EQ(load(write("w.bmp", wide), nullptr), 3);
    std::vector<uint8_t> file = encode(Bmp{});

    EXPECT_EQ(load((dir / "missing.bmp").string(), nullptr), 2);
    EXPECT_EQ(load(write("t.txt", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}), nullptr), 3);
    EXPECT_EQ(load(write("bad.bmp", std::vector<uint8_t>{'B', 'A', 0, 0}), nullptr), 3);
    EXPECT_EQ(load(write("empty.bmp", std::vector<uint8_t>{}), nullptr), 3);
    EXPECT_EQ(load(write("cut.bmp", std::vector<uint8_t>(file.begin(), file.begin() + 53)), nullptr), 3);
    EXPECT_EQ(load(write("cutraw.raw", std::vector<uint8_t>{0xFE, 1, 0}), nullptr), 3);
    Bmp short_palette = Bmp{};
    short_palette.palette = grey_ramp(16);
    file = encode(short_palette);
    EXPECT_EQ(load(write("cutpal.bmp", std::vector<uint8_t>(file.begin(), file.begin() + 60)), nullptr), 3);

    // Direct colour in a mode of one byte per pixel: 1, and the destination is left as it was.
    for (uint32_t bits : {16u, 24u, 32u}) {
        mode(8);
        Bmp direct = base;
        direct.bits = bits;
        Buffer buffer(4, 4, 1);
        std::memset(buffer.bytes.data(), 0xA5, buffer.bytes.size());
        const std::vector<uint8_t> before = buffer.bytes;
        EXPECT_EQ(load(write("d.bmp", direct), buffer.image()), 1) << bits;
        EXPECT_EQ(buffer.bytes, before) << bits;
        EXPECT_TRUE(driver_calls.empty()) << bits;
    }

    // No memory for the load's buffers: BmpOutOfMemory below.

    // Without a mode: a bitmap fails with 1, also into a buffer.
    set_screen_mode(0, 0, 0, 0, 0);
    Buffer buffer(4, 4, 4);
    EXPECT_EQ(load(write("n.bmp", base), buffer.image()), 1);
    EXPECT_EQ(load(write("n.bmp", base), nullptr), 1);
}

TEST_F(BmpTest, TruncatedPixelsKeepTheRowsAlreadyRead) {
    mode(8);
    Bmp bmp;
    bmp.width = 4;
    bmp.height = 4;
    bmp.pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>(1 + x + 4 * y); };
    std::vector<uint8_t> file = encode(bmp);
    file.resize(54 + 4 * 2 + 2);  // the bottom two rows and half of the third
    Buffer buffer(4, 4, 1);
    EXPECT_EQ(load(write("t.bmp", file), buffer.image()), 3);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(buffer.at(x, y), y >= 2 ? bmp.pixel(x, y) : 0u) << x << ", " << y;
        }
    }
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock"}));

    // The same for packed rows: a 1-bit file without its last row's data.
    bmp.bits = 1;
    bmp.pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>(x + y) & 1; };
    bmp.palette = grey_ramp(2);
    file = encode(bmp);
    file.resize(file.size() - 4);
    Buffer packed(4, 4, 1);
    EXPECT_EQ(load(write("t1.bmp", file), packed.image()), 3);
    EXPECT_EQ(packed.at(1, 1), 0u);
    EXPECT_EQ(packed.at(0, 1), 1u);
    EXPECT_EQ(packed.at(0, 0), 0u);
    EXPECT_EQ(packed.at(1, 0), 0u);  // the top row was never read
}

TEST_F(BmpTest, OddCasesTheFormatAllows) {
    mode(32);
    // Every bitmap load writes its palette entries into the screen palette, also a true-colour
    // file loaded into a buffer.
    Bmp with_palette;
    with_palette.bits = 24;
    with_palette.palette = {0x00112233, 0x00445566};
    Buffer any(4, 4, 4);
    ASSERT_EQ(load(write("p.bmp", with_palette), any.image()), 0);
    EXPECT_EQ(gfx_state->palette[0], 0x00332211u);
    EXPECT_EQ(gfx_state->palette[1], 0x00665544u);

    // Palette lengths and gaps: the colours-used field counts the entries (none meaning 2^bits),
    // bytes between the palette and the data offset are skipped, and entries beyond 256 are
    // read past.
    struct Case {
        const char* what;
        uint32_t bits;
        size_t entries;         // written
        uint32_t colours_used;  // the field
        size_t gap;             // bytes after the palette
        size_t replaced;        // entries that reach the screen palette
    };
    const Case cases[] = {
        {"4 bits, two colours used", 4, 2, 2, 0, 2},
        {"4 bits, none said, a gap after 16 entries", 4, 16, 0, 40, 16},
        {"8 bits, 300 entries", 8, 300, 300, 0, 256},
        {"8 bits, 300 entries and a gap", 8, 300, 300, 12, 256},
        {"24 bits, two colours used and a gap", 24, 2, 2, 64, 2},
        {"24 bits, two colours used", 24, 2, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode(32);
        std::fill(gfx_state->palette, gfx_state->palette + 256, 0x00ABCDEFu);
        Bmp bmp;
        bmp.bits = c.bits;
        bmp.width = 5;
        bmp.height = 3;
        bmp.palette = grey_ramp(c.entries);
        bmp.colours_used = c.colours_used;
        bmp.after_palette.assign(c.gap, 0xEE);
        const uint32_t colours = c.entries ? static_cast<uint32_t>(std::min<size_t>(c.entries, 1u << c.bits)) : 0;
        bmp.pixel = [colours](int32_t x, int32_t y) {
            return colours ? static_cast<uint32_t>(x + 2 * y) % colours : rgb_at(x, y);
        };
        Buffer buffer(5, 3, 4);
        ASSERT_EQ(load(write("g.bmp", bmp), buffer.image()), 0);
        for (size_t i = 0; i < 256; ++i) {
            const uint32_t p = i < c.replaced ? bmp.palette[i] : 0;
            const uint32_t want = i < c.replaced ? ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16) : 0x00ABCDEF;
            ASSERT_EQ(gfx_state->palette[i], want) << i;
        }
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                const uint32_t p = bmp.pixel(x, y);
                EXPECT_EQ(buffer.at(x, y), c.bits <= 8 ? bmp.palette[p] : p) << x << ", " << y;
            }
        }
    }
}

// Heights the header words cannot hold, and top-down files: the header is written only when
// it states the image exactly, and no load writes outside its buffer.
TEST_F(BmpTest, HostileHeightsAndTopDownRows) {
    mode(32);
    Bmp bmp;
    bmp.bits = 24;
    bmp.width = 2;
    bmp.pixel = rgb_at;
    for (const int32_t height : {INT32_MIN, -32769, -40000, -65536 - 2, 32768, 65538}) {
        SCOPED_TRACE(height);
        bmp.height = height;  // written as it stands
        bmp.rows = false;
        std::vector<uint8_t> file = encode(bmp);
        file.resize(file.size() + 1024, 0x33);              // rows enough to write outside the buffer
        EXPECT_EQ(load(write("h.bmp", file), nullptr), 3);  // a bad header, or rows cut short
        for (const int32_t capacity : {-2, 64, 4 + 2 * 8 * 4}) {
            std::vector<uint8_t> memory(4096 + 64 + 4096, 0x5A);
            const int32_t result =
                load(write("h.bmp", file), reinterpret_cast<ImageBuffer*>(memory.data() + 4096), capacity);
            EXPECT_EQ(result, 3) << capacity;
            EXPECT_EQ(memory, std::vector<uint8_t>(memory.size(), 0x5A)) << capacity;
        }
    }

    // A top-down file loads top row first; its header says how many rows it has.
    bmp.height = 3;
    bmp.top_down = true;
    bmp.rows = true;
    Buffer buffer(2, 3, 4);
    ASSERT_EQ(load(write("t.bmp", bmp), buffer.image()), 0);
    EXPECT_EQ(buffer.image()->height, 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 2; ++x) {
            EXPECT_EQ(buffer.at(x, y), rgb_at(x, y)) << x << ", " << y;
        }
    }
    // Onto the screen, too, and cut short: the rows read stay.
    mode(32);
    std::vector<uint8_t> file = encode(bmp);
    file.resize(file.size() - 8);
    ASSERT_EQ(load(write("t.bmp", file), nullptr), 3);
    const uint32_t* page = reinterpret_cast<const uint32_t*>(gfx_state->pages[0]);
    EXPECT_EQ(page[1], rgb_at(1, 0));
    EXPECT_EQ(page[320 + 1], rgb_at(1, 1));
    EXPECT_EQ(page[640], 0u);
}

// Rounds a channel value of 0..max to 0..255, as a bitmap's colour masks are read.
uint32_t to_8_bits(uint32_t value, uint32_t max) {
    return static_cast<uint32_t>(std::lround(value * 255.0 / max));
}

// The colour a 16-bit pixel without masks stands for: 5-5-5.
uint32_t colour_of_555(uint32_t p) {
    return to_8_bits((p >> 10) & 31, 31) << 16 | to_8_bits((p >> 5) & 31, 31) << 8 | to_8_bits(p & 31, 31);
}

uint32_t in_mode(uint32_t colour, int32_t depth) {
    return depth == 16 ? to565(colour) : colour;
}

// Every info header form with every depth it carries, rows bottom first and top first, into
// 8-, 16- and 32-bit images and onto the screen: the same colours whatever the form (palette
// indices in 8-bit modes, where direct-colour files give 1).
TEST_F(BmpTest, EveryHeaderFormAndDepth) {
    FailureTally tally;
    for (const uint32_t info_size : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        for (const uint32_t bits : {1u, 2u, 4u, 8u, 16u, 24u, 32u}) {
            for (const bool top_down : {false, true}) {
                if (info_size == 12 && (top_down || bits == 16 || bits == 32)) {
                    continue;  // 16-bit sizes that cannot be negative; no such depths
                }
                for (const int32_t depth : {8, 16, 32}) {
                    for (const bool screen : {false, true}) {
                        const std::string what =
                            (testing::Message()
                             << "header " << info_size << ", " << bits << " bits" << (top_down ? ", top-down" : "")
                             << ", mode " << depth << (screen ? ", screen" : ", image"))
                                .GetString();
                        mode(depth);
                        Bmp bmp;
                        bmp.info_size = info_size;
                        bmp.bits = bits;
                        bmp.top_down = top_down;
                        bmp.width = 7;
                        bmp.height = 5;
                        if (bits <= 8) {
                            bmp.palette = grey_ramp(size_t{1} << bits);
                            bmp.pixel = [bits](int32_t x, int32_t y) {
                                return static_cast<uint32_t>(x * 3 + y) % (1u << bits);
                            };
                        } else if (bits == 16) {
                            bmp.pixel = [](int32_t x, int32_t y) {
                                return static_cast<uint32_t>(x * 4721 + y * 1237) & 0x7FFF;
                            };
                        } else {
                            bmp.pixel = rgb_at;
                        }
                        const int32_t bpp = depth / 8;
                        Buffer buffer(7, 5, bpp);
                        const int32_t result = load(write("f.bmp", bmp), screen ? nullptr : buffer.image());
                        const int32_t want_result = bits > 8 && depth == 8 ? 1 : 0;
                        if (result != want_result) {
                            tally.check(false, what + ": result " + std::to_string(result));
                            continue;
                        }
                        if (result != 0) {
                            tally.check(true, what);
                            continue;
                        }
                        if (!screen && (buffer.image()->width_x8 != 7 * 8 || buffer.image()->height != 5)) {
                            tally.check(false, what + ": header " + std::to_string(buffer.image()->width_x8 >> 3) +
                                                   " x " + std::to_string(buffer.image()->height));
                            continue;
                        }
                        std::string wrong;
                        for (int32_t y = 0; y < 5 && wrong.empty(); ++y) {
                            for (int32_t x = 0; x < 7 && wrong.empty(); ++x) {
                                const uint32_t p = bmp.pixel(x, y);
                                const uint32_t colour = bits <= 8 ? bmp.palette[p] : bits == 16 ? colour_of_555(p) : p;
                                const uint32_t want = depth == 8 ? p : in_mode(colour, depth);
                                uint32_t got = 0;
                                if (screen) {
                                    std::memcpy(&got, gfx_state->line_table[y] + x * bpp, static_cast<size_t>(bpp));
                                } else {
                                    got = buffer.at(x, y);
                                }
                                if (got != want) {
                                    wrong = (testing::Message() << ": pixel (" << x << ", " << y << ") is 0x"
                                                                << std::hex << got << ", not 0x" << want)
                                                .GetString();
                                }
                            }
                        }
                        tally.check(wrong.empty(), what + wrong);
                    }
                }
            }
        }
    }
    EXPECT_TRUE(tally.none_failed());
}

// Colour masks (compression 3, or 6 with an alpha mask) in the header or after a 40-byte one:
// any contiguous masks, each channel scaled to 8 bits exactly; the alpha channel is not stored.
TEST_F(BmpTest, ColourMasks) {
    struct Case {
        const char* what;
        uint32_t bits;
        uint32_t compression;
        uint32_t info_size;
        std::vector<uint32_t> masks;
    };
    const Case cases[] = {
        {"16 bits, 5-6-5", 16, 3, 40, {0xF800, 0x07E0, 0x001F}},
        {"16 bits, 5-5-5 by masks", 16, 3, 40, {0x7C00, 0x03E0, 0x001F}},
        {"16 bits, 4-4-4-4 with alpha", 16, 6, 40, {0x0F00, 0x00F0, 0x000F, 0xF000}},
        {"16 bits, 5-6-5 in a V4 header", 16, 3, 108, {0xF800, 0x07E0, 0x001F, 0}},
        {"16 bits, 5-6-5 in a 52-byte header", 16, 3, 52, {0xF800, 0x07E0, 0x001F}},
        {"32 bits, plain with alpha in a V5 header", 32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"32 bits, red and blue swapped", 32, 3, 40, {0xFF, 0xFF00, 0xFF0000}},
        {"32 bits, 10-10-10", 32, 3, 56, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
        {"32 bits, 16-bit red, no blue", 32, 3, 40, {0xFFFF0000, 0x0000FF00, 0}},
        {"24 bits, plain masks", 24, 3, 40, {0xFF0000, 0xFF00, 0xFF}},
    };
    for (const Case& c : cases) {
        for (const int32_t depth : {16, 32}) {
            SCOPED_TRACE(testing::Message() << c.what << ", mode " << depth);
            mode(depth);
            Bmp bmp;
            bmp.bits = c.bits;
            bmp.compression = c.compression;
            bmp.info_size = c.info_size;
            bmp.masks = c.masks;
            bmp.width = 9;
            bmp.height = 3;
            const uint32_t all = c.bits == 32 ? 0xFFFFFFFF : (1u << c.bits) - 1;
            bmp.pixel = [all](int32_t x, int32_t y) {
                const uint32_t extremes[] = {0, all};  // every channel's 0 and its maximum
                return x < 2 ? extremes[x] : (static_cast<uint32_t>(x * 0x9E3779B1u + y * 0x85EBCA77u) & all);
            };
            if (c.bits == 24) {
                bmp.pixel = [](int32_t x, int32_t y) { return x == 1 ? 0xFFFFFFu : rgb_at(x, y); };
            }
            Buffer buffer(9, 3, depth / 8);
            ASSERT_EQ(load(write("m.bmp", bmp), buffer.image()), 0);
            for (int32_t y = 0; y < 3; ++y) {
                for (int32_t x = 0; x < 9; ++x) {
                    const uint32_t p = bmp.pixel(x, y);
                    uint32_t colour = 0;
                    for (int i = 0; i < 3; ++i) {
                        const uint32_t mask = c.masks[i];
                        if (mask) {
                            const uint32_t shift = static_cast<uint32_t>(__builtin_ctz(mask));
                            colour |= to_8_bits((p & mask) >> shift, mask >> shift) << (16 - 8 * i);
                        }
                    }
                    ASSERT_EQ(buffer.at(x, y), in_mode(colour, depth)) << x << ", " << y;
                }
            }
            if (depth == 32 && c.masks[0] == 0xF800) {
                EXPECT_EQ(buffer.at(1, 0), 0x00FFFFFFu);  // a 5-bit 31 is 255, not 248
            }
        }
    }
}

// Run-length codes of 8- and 4-bit files: counted runs, absolute runs with their padding, end
// of line, moves and end of bitmap; pixels never reached keep palette index 0.
TEST_F(BmpTest, RunLengthCodes) {
    // Whole images as an encoder writes them, odd widths included.
    for (const uint32_t bits : {8u, 4u}) {
        for (const int32_t width : {1, 2, 5, 16, 33}) {
            for (const int32_t depth : {8, 32}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, width " << width << ", mode " << depth);
                mode(depth);
                Bmp bmp;
                bmp.bits = bits;
                bmp.compression = bits == 8 ? 1 : 2;
                bmp.width = width;
                bmp.height = 4;
                bmp.palette = grey_ramp(size_t{1} << bits);
                bmp.pixel = [bits](int32_t x, int32_t y) {
                    // runs of equal pixels on the left, a changing pattern on the right
                    return static_cast<uint32_t>(x < 7 ? y + 1 : x * 5 + y) % (1u << bits);
                };
                Buffer buffer(width, 4, depth / 8);
                ASSERT_EQ(load(write("r.bmp", bmp), buffer.image()), 0);
                for (int32_t y = 0; y < 4; ++y) {
                    for (int32_t x = 0; x < width; ++x) {
                        const uint32_t p = bmp.pixel(x, y);
                        ASSERT_EQ(buffer.at(x, y), depth == 8 ? p : bmp.palette[p]) << x << ", " << y;
                    }
                }
            }
        }
    }

    // Hand-written codes into a 6 x 4 image of indices (rows as the image shows them, top
    // first); what the codes never reach is 0.
    struct Case {
        const char* what;
        uint32_t bits;
        std::vector<uint8_t> codes;
        int32_t want;
        std::vector<std::string> image;  // digits (hex) per pixel
    };
    const Case cases[] = {
        {"runs, end of line, end of bitmap", 8, {3, 5, 0, 0, 2, 7, 0, 1}, 0, {"000000", "000000", "770000", "555000"}},
        {"absolute run with padding", 8, {0, 3, 1, 2, 3, 0, 2, 9, 0, 1}, 0, {"000000", "000000", "000000", "123990"}},
        {"move right and up", 8, {1, 4, 0, 2, 2, 1, 1, 6, 0, 1}, 0, {"000000", "000000", "000600", "400000"}},
        {"move to the last row's end", 8, {0, 2, 6, 3, 0, 1}, 0, {"000000", "000000", "000000", "000000"}},
        {"end of bitmap at once", 8, {0, 1}, 0, {"000000", "000000", "000000", "000000"}},
        {"every row ended, no end of bitmap",
         8,
         {6, 1, 0, 0, 6, 2, 0, 0, 6, 3, 0, 0, 6, 4, 0, 0},
         0,
         {"444444", "333333", "222222", "111111"}},
        {"4 bits: alternating runs", 4, {5, 0xAB, 0, 0, 0, 1}, 0, {"000000", "000000", "000000", "ABABA0"}},
        {"4 bits: absolute run of 3, padded",
         4,
         {0, 3, 0x12, 0x30, 2, 0xFF, 0, 1},
         0,
         {"000000", "000000", "000000", "123FF0"}},
        {"4 bits: absolute run of 5, padded",
         4,
         {0, 5, 0x12, 0x34, 0x50, 0, 0, 1},
         0,
         {"000000", "000000", "000000", "123450"}},
        {"runs into the row's padding",
         8,
         {4, 1, 4, 2, 0, 0, 0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 1, 8, 0, 1},
         0,
         {"000000", "000000", "123456", "111122"}},
        {"4 bits: runs into the row's padding", 4, {7, 0x12, 0, 0, 0, 1}, 0, {"000000", "000000", "000000", "121212"}},
        {"a run past the row's padding", 8, {4, 1, 5, 2, 0, 1}, 3, {"000000", "000000", "000000", "000000"}},
        {"an absolute run past the row's padding",
         8,
         {0, 0, 1, 1, 0, 0, 1, 3, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8},
         3,
         {"000000", "000000", "100000", "000000"}},
        {"4 bits: a run past the row's padding", 4, {9, 0x12, 0, 1}, 3, {"000000", "000000", "000000", "000000"}},
        {"a run past the image", 8, {0, 2, 0, 4, 1, 9, 0, 1}, 3, {"000000", "000000", "000000", "000000"}},
        {"a move past the row's padding", 8, {0, 2, 9, 0, 0, 1}, 3, {"000000", "000000", "000000", "000000"}},
        {"a move past the image", 8, {0, 2, 0, 5, 0, 1}, 3, {"000000", "000000", "000000", "000000"}},
        // Codes that end early keep every pixel read, the row under way included; only codes
        // that reached the last row's end load whole without the end marks.
        {"cut short: the rows read stay", 8, {6, 1, 0, 0, 6, 2}, 3, {"000000", "000000", "222222", "111111"}},
        {"cut inside a row", 8, {6, 1, 0, 0, 4, 2}, 3, {"000000", "000000", "222200", "111111"}},
        {"ends with the last row's pixels",
         8,
         {6, 1, 0, 0, 6, 2, 0, 0, 6, 3, 0, 0, 6, 4},
         0,
         {"444444", "333333", "222222", "111111"}},
        {"4 bits: ends with the last row's pixels",
         4,
         {6, 0x11, 0, 0, 6, 0x22, 0, 0, 6, 0x33, 0, 0, 6, 0x44},
         0,
         {"444444", "333333", "222222", "111111"}},
        {"ends inside the last row",
         8,
         {6, 1, 0, 0, 6, 2, 0, 0, 6, 3, 0, 0, 3, 4},
         3,
         {"444000", "333333", "222222", "111111"}},
        {"cut inside an absolute run", 8, {6, 1, 0, 0, 0, 5, 1, 2}, 3, {"000000", "000000", "000000", "111111"}},
        {"cut inside a move", 8, {6, 1, 0, 0, 0, 2, 1}, 3, {"000000", "000000", "000000", "111111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode(8);
        Bmp bmp;
        bmp.bits = c.bits;
        bmp.compression = c.bits == 8 ? 1 : 2;
        bmp.width = 6;
        bmp.height = 4;
        bmp.codes = c.codes;
        Buffer buffer(6, 4, 1);
        EXPECT_EQ(load(write("c.bmp", bmp), buffer.image()), c.want);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 6; ++x) {
                const uint32_t want = static_cast<uint32_t>(std::stoi(std::string(1, c.image[y][x]), nullptr, 16));
                EXPECT_EQ(buffer.at(x, y), want) << x << ", " << y;
            }
        }
    }

    // Onto the screen: the top-left part that fits, index 0 where nothing was drawn.
    mode(8);
    std::memset(gfx_state->pages[0], 0x77, 320 * 200);
    Bmp wide;
    wide.compression = 1;
    wide.width = 400;
    wide.height = 250;
    wide.codes = {0, 2, 0, 249, 255, 9, 255, 9, 0, 1};  // the top row: 510 pixels of 9
    EXPECT_EQ(load(write("s.bmp", wide), nullptr), 3);  // wider than the image
    wide.codes = {0, 2, 0, 249, 255, 9, 145, 9, 0, 1};
    EXPECT_EQ(load(write("s.bmp", wide), nullptr), 0);
    EXPECT_EQ(gfx_state->pages[0][319], 9);
    EXPECT_EQ(gfx_state->pages[0][320], 0);
    EXPECT_EQ(gfx_state->pages[0][199 * 320 + 319], 0);
}

// Files as a common image tool writes them, when it is installed: every form it offers, read
// back pixel for pixel against the picture it was given.
TEST_F(BmpTest, FilesAsAnImageToolWritesThem) {
#ifdef _WIN32
    GTEST_SKIP() << "the tool runs on the build machine";
#else
    if (std::system("convert -version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    mode(32);
    // A 13 x 7 picture of the eight colours whose channels are 0 or 255 (so that every form
    // the tool writes, 4 bits per channel included, holds them exactly), written as a PPM.
    const int32_t w = 13;
    const int32_t h = 7;
    const auto colour_at = [](int32_t x, int32_t y) {
        const uint32_t c = static_cast<uint32_t>(x / 3 + y * 5 + (x > 8 ? x : 0)) % 8;
        return (c & 4 ? 0xFF0000u : 0) | (c & 2 ? 0xFF00u : 0) | (c & 1 ? 0xFFu : 0);
    };
    std::vector<uint8_t> ppm;
    const std::string head = "P6\n13 7\n255\n";
    ppm.assign(head.begin(), head.end());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = colour_at(x, y);
            ppm.push_back(static_cast<uint8_t>(c >> 16));
            ppm.push_back(static_cast<uint8_t>(c >> 8));
            ppm.push_back(static_cast<uint8_t>(c));
        }
    }
    const std::string source = write("picture.ppm", ppm);
    // Options between the input and the output, and the output's format.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},  // the tool's default header
        {"-type palette", ""},
        {"-type palette -compress none", ""},
        {"-type palette -colors 16", "BMP3:"},
        {"-type palette -colors 16 -compress RLE", "BMP3:"},
        {"-type truecolor", "BMP3:"},
        {"-type truecolor", "BMP2:"},
        {"-type palette", "BMP2:"},
        {"-type truecolormatte", ""},
        {"-define bmp:subtype=RGB565", ""},
        {"-define bmp:subtype=RGB555", ""},
        {"-define bmp:subtype=ARGB4444", ""},
        {"-define bmp:subtype=ARGB1555", ""},
    };
    for (const auto& [options, format] : cases) {
        SCOPED_TRACE(testing::Message() << options << " " << format);
        const std::string out = (dir / "tool.bmp").string();
        const std::string command =
            std::string("convert ") + source + " " + options + " " + format + out + " > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "the tool failed: " << command;
            continue;
        }
        Buffer buffer(w, h, 4);
        ASSERT_EQ(load(out, buffer.image(), 4 + w * h * 4), 0);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(buffer.at(x, y), colour_at(x, y)) << x << ", " << y;
            }
        }
    }
#endif
}

TEST_F(BmpTest, BoundedLoadRefusesWhatDoesNotFit) {
    mode(32);
    Bmp bmp;
    bmp.bits = 24;
    bmp.width = 5;
    bmp.height = 3;
    bmp.pixel = rgb_at;
    const int32_t need = 4 + 5 * 3 * 4;
    Buffer exact(5, 3, 4);
    EXPECT_EQ(load(write("a.bmp", bmp), exact.image(), need), 0);
    EXPECT_EQ(exact.at(4, 2), rgb_at(4, 2));
    Buffer small(5, 3, 4);
    EXPECT_EQ(load(write("a.bmp", bmp), small.image(), need - 1), 3);
    EXPECT_EQ(small.image()->width_x8, 0);
    EXPECT_EQ(load(write("a.bmp", bmp), small.image(), -1), 3);

    std::vector<uint8_t> raw = {0xFE, 9, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<uint8_t> eight(8, 0);
    EXPECT_EQ(load(write("r.raw", raw), reinterpret_cast<ImageBuffer*>(eight.data()), 8), 3);
    EXPECT_EQ(eight, std::vector<uint8_t>(8, 0));
    std::vector<uint8_t> nine(9, 0);
    EXPECT_EQ(load(write("r.raw", raw), reinterpret_cast<ImageBuffer*>(nine.data()), 9), 0);
    EXPECT_EQ(nine[8], 9);
}

TEST_F(BmpTest, TemporaryFileNamesAreReleasedOnEveryPath) {
    mode(32);
    Bmp bmp;
    bmp.bits = 24;
    const std::string good = write("g.bmp", bmp);
    const std::string text = write("t.txt", std::vector<uint8_t>{'x'});
    const std::string missing = (dir / "none.bmp").string();
    Buffer buffer(4, 4, 4);
    const int32_t in_use = temp_string_pool.in_use;
    const std::pair<std::string, int32_t> loads[] = {{good, 0}, {text, 3}, {missing, 2}};
    for (const auto& [path, want] : loads) {
        EXPECT_EQ(load_bmp(wrap_cstring(path.c_str(), 0), buffer.image()), want);
        EXPECT_EQ(temp_string_pool.in_use, in_use) << path;
    }
    set_screen_mode(0, 0, 0, 0, 0);
    EXPECT_EQ(load_bmp(wrap_cstring(good.c_str(), 0), nullptr), 1);
    EXPECT_EQ(temp_string_pool.in_use, in_use);
}

TEST_F(BmpTest, SizeOfABitmapFileWithoutLoadingIt) {
    const auto size = [](const std::string& path, int32_t* width, int32_t* height) {
        std::vector<char> text(path.begin(), path.end());
        StringDesc name{text.data(), static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size())};
        return bmp_file_size(&name, width, height);
    };
    Bmp bmp;
    bmp.width = 48;
    bmp.height = 40;
    bmp.bits = 24;
    Bmp top_down = bmp;
    top_down.top_down = true;
    Bmp os2 = bmp;
    os2.info_size = 12;
    Bmp coded = bmp;
    coded.bits = 8;
    coded.compression = 1;
    coded.codes = {0, 1};
    for (const Bmp& b : {bmp, top_down, os2, coded}) {
        int32_t width = -1;
        int32_t height = -1;
        EXPECT_EQ(size(write("a.bmp", b), &width, &height), 0);  // no mode needed
        EXPECT_EQ(width, 48);
        EXPECT_EQ(height, 40);
    }

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t want;
    };
    Bmp wide = bmp;
    wide.width = 4096;
    Bmp tall = bmp;
    tall.height = -32768;
    tall.rows = false;
    const Case cases[] = {
        {"too wide for an image", encode(wide), 3},
        {"too tall for an image", encode(tall), 3},
        {"raw image", {0xFE, 1, 0, 0, 0, 7}, 3},
        {"text", {'B', 'o', 'o', 'k'}, 3},
    };
    for (const Case& c : cases) {
        int32_t width = -1;
        int32_t height = -1;
        EXPECT_EQ(size(write("x.bmp", c.bytes), &width, &height), c.want) << c.what;
        EXPECT_EQ(get_error_number(), c.want) << c.what;
        EXPECT_EQ(width, -1) << c.what;
    }
    int32_t width = -1;
    int32_t height = -1;
    EXPECT_EQ(size((dir / "none.bmp").string(), &width, &height), 2);

    // A temporary name is released on every path, like every other use of a file name.
    const int32_t in_use = temp_string_pool.in_use;
    for (const std::string& path : {(dir / "a.bmp").string(), (dir / "x.bmp").string(), (dir / "none.bmp").string()}) {
        bmp_file_size(wrap_cstring(path.c_str(), 0), &width, &height);
        EXPECT_EQ(temp_string_pool.in_use, in_use) << path;
    }
}

// Every allocation of a load failing in turn (the file's name and the row buffer), into an image
// and onto the screen: the load gives error 4 and leaves what was there before, palette
// included; the file is closed and the temporary name given back.
TEST(BmpOutOfMemory, GivesError4AndKeepsWhatWasThere) {
    QuietDriver quiet;
    TempFolder temp;
    ASSERT_EQ(set_screen_size(64, 48, 8, 1, 0, 0), 0);
    Bmp bmp;
    bmp.width = 5;
    bmp.height = 3;
    bmp.palette = grey_ramp(16);
    bmp.pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>(x + y * 5 + 1); };
    const std::string path = temp / "a.bmp";
    {
        const std::vector<uint8_t> bytes = encode(bmp);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    FailureTally tally;
    for (const bool screen : {false, true}) {
        Buffer buffer(5, 3, 1);
        std::memset(buffer.bytes.data(), 0xA5, buffer.bytes.size());
        std::memset(gfx_state->pages[0], 0x5A, 64 * 48);
        change_palette(-1, 0, 0, 0);
        const std::vector<uint8_t> image_before = buffer.bytes;
        const std::vector<uint8_t> page_before(gfx_state->pages[0], gfx_state->pages[0] + 64 * 48);
        const std::vector<uint32_t> palette_before(gfx_state->palette, gfx_state->palette + 256);
        const int32_t in_use = temp_string_pool.in_use;
        const int32_t runs = fail_each_allocation_in_turn(
            [&] {
                set_error_number(0);
                return load_bmp(wrap_cstring(path.c_str(), 0), screen ? nullptr : buffer.image());
            },
            [&](int32_t failing, int32_t result) {
                const std::string what =
                    std::string(screen ? "screen" : "image") + ", allocation " + std::to_string(failing) + " failing";
                tally.check(temp_string_pool.in_use == in_use, what + ": the temporary name is kept");
                if (failing == 0) {
                    tally.check(result == 0, what + ": no load");
                    return;
                }
                tally.check(result == 4 && get_error_number() == 4, [&] {
                    return what + ": result " + std::to_string(result) + ", error " +
                           std::to_string(get_error_number());
                });
                tally.check(buffer.bytes == image_before, what + ": the image changed");
                tally.check(std::equal(page_before.begin(), page_before.end(), gfx_state->pages[0]),
                            what + ": the screen changed");
                tally.check(std::equal(palette_before.begin(), palette_before.end(), gfx_state->palette),
                            what + ": the palette changed");
            });
        EXPECT_GE(runs, 2) << (screen ? "screen" : "image") << ": the name and the row buffer";
    }
    EXPECT_TRUE(tally.none_failed());
    std::error_code error;
    EXPECT_TRUE(fs::remove(path, error)) << "the file is still open";
}

}  // namespace
