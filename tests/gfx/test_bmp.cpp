// Loading bitmaps and raw images: every depth of file into every pixel format, the screen and
// its clipping, the raw formats, and every error path. Fixtures are written into a temporary
// directory by a small bitmap writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gfx/bmp.h"
#include "gfx/image.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/state.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "tests/gfx/recording_driver.h"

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
// bits or fewer and 0x00RRGGBB otherwise.
struct Bmp {
    int32_t width = 4;
    int32_t height = 4;
    uint32_t bits = 8;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    uint32_t compression = 0;
    uint32_t info_size = 40;
    int64_t offset = -1;                 // default: header + palette
    std::vector<uint8_t> after_palette;  // bytes between the palette and the rows
    bool rows = true;                    // false: the header and palette only
    std::function<uint32_t(int32_t x, int32_t y)> pixel = [](int32_t, int32_t) { return 0u; };
};

std::vector<uint8_t> encode(const Bmp& b) {
    std::vector<uint8_t> out;
    put16(out, 0x4D42);
    put32(out, 0);  // file size: not used
    put32(out, 0);
    put32(out, static_cast<uint32_t>(b.offset >= 0 ? b.offset : 54 + 4 * static_cast<int64_t>(b.palette.size())));
    put32(out, b.info_size);
    put32(out, static_cast<uint32_t>(b.width));
    put32(out, static_cast<uint32_t>(b.height));
    put16(out, 1);
    put16(out, b.bits);
    put32(out, b.compression);
    out.resize(54, 0);
    for (uint32_t c : b.palette) {
        out.push_back(static_cast<uint8_t>(c));  // blue, green, red, unused
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(0x77);
    }
    out.insert(out.end(), b.after_palette.begin(), b.after_palette.end());
    for (int32_t y = b.height - 1; b.rows && y >= 0; --y) {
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
    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() /
              ("tileview_bmp_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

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
    fs::path dir;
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
                EXPECT_EQ(result, 1);  // no true colour in an indexed mode, found after the header
                EXPECT_EQ(buffer.image()->width_x8, c.width * 8);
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
    // A shorter file than its length is accepted up to its end.
    raw.resize(raw.size() - 3);
    Buffer partial(2, 1, 4);
    ASSERT_EQ(load(write("b.raw", raw), partial.image()), 0);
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
        {"16-bit file", [](Bmp& b) { b.bits = 16; }, 1},
        {"15-bit file", [](Bmp& b) { b.bits = 15; }, 1},
        {"info header of 108 bytes", [](Bmp& b) { b.info_size = 108; }, 3},
        {"more than 256 palette entries", [](Bmp& b) { b.offset = 54 + 4 * 257; }, 3},
        {"data offset inside the header", [](Bmp& b) { b.offset = 50; }, 3},
        {"zero width", [](Bmp& b) { b.width = 0; }, 3},
        {"negative width", [](Bmp& b) { b.width = -4; }, 3},
        {"width beyond an image header", [](Bmp& b) { b.width = 4096; }, 3},
        {"height beyond an image header", [](Bmp& b) { b.height = 32768; }, 3},
        {"huge width", [](Bmp& b) { b.width = 0x7FFFFFFF; }, 3},
        {"7 bits per pixel",
         [](Bmp& b) {
             b.bits = 7;
             b.rows = false;
         },
         3},
        {"run-length 8",
         [](Bmp& b) {
             b.bits = 8;
             b.compression = 1;
         },
         3},
        {"run-length 4",
         [](Bmp& b) {
             b.bits = 4;
             b.compression = 2;
         },
         3},
        {"colour masks not led by red",
         [](Bmp& b) {
             b.compression = 3;
             b.after_palette.assign(12, 0xFF);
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
    // A negative height (rows stored top first) loads no rows but succeeds.
    Bmp top_down;
    top_down.bits = 24;
    top_down.height = -2;
    Buffer buffer(4, 2, 4);
    std::vector<uint8_t> file = encode(top_down);
    file.resize(file.size() + 64, 0x11);
    EXPECT_EQ(load(write("neg.bmp", file), buffer.image()), 0);
    EXPECT_EQ(buffer.image()->height, -2);
    EXPECT_EQ(buffer.at(0, 0), 0u);

    // Every bitmap load writes its palette entries into the screen palette, also a true-colour
    // file loaded into a buffer.
    Bmp with_palette;
    with_palette.bits = 24;
    with_palette.palette = {0x00112233, 0x00445566};
    Buffer any(4, 4, 4);
    ASSERT_EQ(load(write("p.bmp", with_palette), any.image()), 0);
    EXPECT_EQ(gfx_state->palette[0], 0x00332211u);
    EXPECT_EQ(gfx_state->palette[1], 0x00665544u);
}

// Colour masks (compression 3) follow the header; only those of plain rows (red, green, blue in
// bytes 2, 1, 0) are taken, and the rows are then read at the file's own depth. A data offset
// may count the masks (as bitmap writers do) or not; what else lies before the pixels is the
// palette.
TEST_F(BmpTest, ColourMasksOfPlainRows) {
    mode(32);
    const std::vector<uint8_t> plain = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    const std::vector<uint8_t> swapped = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0};
    const std::vector<uint8_t> two_entries = {0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0};
    struct Case {
        const char* what;
        uint32_t bits;
        std::vector<uint8_t> masks;
        std::vector<uint8_t> palette;  // entries after the masks, counted by the data offset
        bool offset_counts_masks;
        int32_t want;
    };
    const Case cases[] = {
        {"32 bits, offset counting the masks", 32, plain, {}, true, 0},
        {"32 bits with a palette after the masks", 32, plain, two_entries, true, 0},
        {"24 bits, offset not counting the masks", 24, plain, {}, false, 0},
        {"green and blue masks swapped", 32, swapped, {}, true, 3},
        {"masks on an 8-bit file", 8, plain, {}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bmp bmp;
        bmp.bits = c.bits;
        bmp.compression = 3;
        bmp.width = 5;
        bmp.height = 3;
        // Pure red first in the file, where a reader that takes pixels for masks would find
        // the red mask it looks for.
        bmp.pixel = [](int32_t x, int32_t y) { return x == 0 && y == 2 ? 0x00FF0000u : rgb_at(x, y); };
        bmp.after_palette = c.masks;
        bmp.after_palette.insert(bmp.after_palette.end(), c.palette.begin(), c.palette.end());
        if (c.offset_counts_masks) {
            bmp.offset = 54 + static_cast<int64_t>(bmp.after_palette.size());
        }
        const std::vector<uint32_t> before(gfx_state->palette, gfx_state->palette + 256);
        Buffer buffer(5, 3, 4);
        driver_calls.clear();
        ASSERT_EQ(load(write("m.bmp", bmp), buffer.image()), c.want);
        if (c.want != 0) {
            EXPECT_EQ(buffer.image()->width_x8, 0);
            EXPECT_TRUE(driver_calls.empty());
            continue;
        }
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                EXPECT_EQ(buffer.at(x, y), bmp.pixel(x, y)) << x << ", " << y;
            }
        }
        // The masks never reach the palette; entries after them do.
        std::vector<uint32_t> want = before;
        if (!c.palette.empty()) {
            want[0] = 0x00332211;  // blue, green, red in the file
            want[1] = 0x00665544;
        }
        EXPECT_EQ(std::vector<uint32_t>(gfx_state->palette, gfx_state->palette + 256), want);
    }

    // A full palette of 256 entries after the masks is within the limit.
    Bmp full;
    full.bits = 32;
    full.compression = 3;
    full.after_palette = plain;
    full.after_palette.resize(12 + 1024, 0);
    full.offset = 54 + 12 + 1024;
    Buffer buffer(4, 4, 4);
    EXPECT_EQ(load(write("f.bmp", full), buffer.image()), 0);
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
    int32_t width = -1;
    int32_t height = -1;
    EXPECT_EQ(size(write("a.bmp", bmp), &width, &height), 0);  // no mode needed
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 40);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t want;
    };
    Bmp sixteen = bmp;
    sixteen.bits = 16;
    Bmp wide = bmp;
    wide.width = 4096;
    Bmp top_down = bmp;
    top_down.height = -40;
    const Case cases[] = {
        {"16-bit", encode(sixteen), 1},           {"too wide for an image", encode(wide), 3},
        {"negative height", encode(top_down), 3}, {"raw image", {0xFE, 1, 0, 0, 0, 7}, 3},
        {"text", {'B', 'o', 'o', 'k'}, 3},
    };
    for (const Case& c : cases) {
        width = height = -1;
        EXPECT_EQ(size(write("x.bmp", c.bytes), &width, &height), c.want) << c.what;
        EXPECT_EQ(get_error_number(), c.want) << c.what;
        EXPECT_EQ(width, -1) << c.what;
    }
    EXPECT_EQ(size((dir / "none.bmp").string(), &width, &height), 2);

    // The name is not released: a temporary stays in use until its owner releases it.
    const int32_t in_use = temp_string_pool.in_use;
    const std::string kept = (dir / "a.bmp").string();
    StringDesc* name2 = wrap_cstring(kept.c_str(), 0);
    EXPECT_EQ(bmp_file_size(name2, &width, &height), 0);
    ASSERT_NE(name2->data, nullptr);
    EXPECT_EQ(std::string(name2->data, static_cast<size_t>(name2->length & STRING_LENGTH_MASK)), kept);
    release_temp_string(name2);
    EXPECT_EQ(temp_string_pool.in_use, in_use);
}

}  // namespace
