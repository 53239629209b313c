// The viewer's portable part: map load, key scrolling, the renderer's tile arithmetic, the
// texel conversion and colour key, and the image load with its buffer sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "gfx/image.h"
#include "runtime/arrays.h"
#include "runtime/hooks.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "tests/allocation_failures.h"
#include "tests/failure_tally.h"
#include "tests/gfx/quiet_driver.h"
#include "tests/gfx/recording_driver.h"
#include "tests/map_cells.h"
#include "tests/temp_folder.h"

namespace {

std::vector<TilePlacement> drawn;

void record_tile(const TilePlacement& tile) {
    drawn.push_back(tile);
}

std::vector<TilePlacement> walk() {
    drawn.clear();
    walk_tiles(record_tile);
    return drawn;
}

void clear_map() {
    std::memset(tile_map, 0, sizeof tile_map);
}

TEST(TileMap, LoadsTheEmbeddedMapRowByRow) {
    clear_map();
    load_tile_map();
    FailureTally tally;
    for (int32_t row = 0; row < MAP_ROWS; ++row) {
        for (int32_t column = 0; column < MAP_COLUMNS; ++column) {
            tally.check(tile_map[row][column] == static_cast<float>(map_tile_at(row, column)),
                        "row " + std::to_string(row) + ", column " + std::to_string(column) + " holds " +
                            std::to_string(tile_map[row][column]));
        }
    }
    EXPECT_TRUE(tally.none_failed());
}

int8_t held[128];
int32_t fake_is_key_down(int32_t scancode) {
    return scancode >= 0 && scancode < 128 ? held[scancode] : 0;
}

TEST(ScrollByKeys, ArrowKeysMoveFourPixelsPerFrame) {
    struct Case {
        std::vector<int32_t> keys;
        double dx, dy;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{SCANCODE_RIGHT}, 4, 0},
        {{SCANCODE_LEFT}, -4, 0},
        {{SCANCODE_DOWN}, 0, 4},
        {{SCANCODE_UP}, 0, -4},
        {{SCANCODE_LEFT, SCANCODE_RIGHT}, 0, 0},
        {{SCANCODE_RIGHT, SCANCODE_DOWN}, 4, 4},
        {{SCANCODE_UP, SCANCODE_DOWN, SCANCODE_LEFT}, -4, 0},
        {{0x10, 0x39}, 0, 0},  // other keys do nothing
    };
    console_hooks.is_key_down = fake_is_key_down;
    for (const Case& c : cases) {
        std::memset(held, 0, sizeof held);
        for (int32_t key : c.keys) {
            held[key] = -1;
        }
        scroll_x = 100.0;
        scroll_y = 200.0;
        scroll_by_keys();
        EXPECT_EQ(scroll_x, 100.0 + c.dx);
        EXPECT_EQ(scroll_y, 200.0 + c.dy);
    }
    console_hooks.is_key_down = nullptr;
}

TEST(TileRenderer, AtScrollZeroDrawsTheWindowColumnByColumnFromTheMap) {
    clear_map();
    tile_map[0][1] = 1.0f;
    tile_map[17][22] = 1.0f;
    tile_map[3][0] = 1.0f;
    scroll_x = 0.0;
    scroll_y = 0.0;
    const std::vector<TilePlacement> tiles = walk();
    ASSERT_EQ(tiles.size(), static_cast<size_t>(WINDOW_TILES));
    for (size_t k = 0; k < tiles.size(); ++k) {
        const int32_t i = static_cast<int32_t>(k / 18);
        const int32_t j = static_cast<int32_t>(k % 18);
        EXPECT_EQ(tiles[k].px, 48.0 * i) << k;
        EXPECT_EQ(tiles[k].py, 48.0 * j) << k;
        EXPECT_EQ(tiles[k].texture_index, tile_map[j][i] == 1.0f ? 1 : 0) << k;
    }
    EXPECT_EQ(tiles[18].texture_index, 1);  // column 1, row 0
    EXPECT_EQ(tiles[3].texture_index, 1);   // column 0, row 3
    EXPECT_EQ(tiles.back().texture_index, 1);
}

TEST(TileRenderer, ScrollPositionSelectsTheFirstTileAndItsOffset) {
    clear_map();
    for (int32_t row = 0; row < MAP_ROWS; ++row) {
        for (int32_t column = 0; column < MAP_COLUMNS; ++column) {
            tile_map[row][column] = static_cast<float>((row * 7 + column) % 11);
        }
    }
    struct Case {
        double scroll_x, scroll_y;
        int32_t first_column, first_row;
        double off_x, off_y;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},   {52, 0, 1, 0, 4, 0},          {48, 0, 1, 0, 0, 0},         {44, 92, 0, 1, 44, 44},
        {0, 100, 0, 2, 0, 4}, {1820, 2060, 37, 42, 44, 44}, {1852, 2112, 38, 44, 28, 0},
    };
    for (const Case& c : cases) {
        scroll_x = c.scroll_x;
        scroll_y = c.scroll_y;
        const std::vector<TilePlacement> tiles = walk();
        ASSERT_FALSE(tiles.empty());
        EXPECT_EQ(tiles[0].px, -c.off_x) << c.scroll_x;
        EXPECT_EQ(tiles[0].py, -c.off_y) << c.scroll_y;
        EXPECT_EQ(tiles[0].texture_index, (c.first_row * 7 + c.first_column) % 11) << c.scroll_x << "," << c.scroll_y;
        EXPECT_EQ(scroll_x, c.scroll_x);
        EXPECT_EQ(scroll_y, c.scroll_y);
    }
}

TEST(TileRenderer, ScrollBelowZeroReturnsToZeroBeforeTheFirstTile) {
    clear_map();
    tile_map[0][0] = 1.0f;
    scroll_x = -4.0;
    scroll_y = -4.0;
    const std::vector<TilePlacement> tiles = walk();
    EXPECT_EQ(scroll_x, 0.0);
    EXPECT_EQ(scroll_y, 0.0);
    ASSERT_EQ(tiles.size(), static_cast<size_t>(WINDOW_TILES));
    EXPECT_EQ(tiles[0].px, 0.0);
    EXPECT_EQ(tiles[0].py, 0.0);
    EXPECT_EQ(tiles[0].texture_index, 1);
}

// Where the projection puts a point of the tile plane, given relative to the centre of the
// window's first tile (x to the right, y downward), in pixels from the screen's left or top edge.
double projected_x(double px) {
    const double half_height = std::tan(FIELD_OF_VIEW / 2 * 3.14159265358979323846 / 180) * -VIEW_Z;
    const double half_width = half_height * SCREEN_WIDTH / SCREEN_HEIGHT;
    return SCREEN_WIDTH / 2.0 * (1 + (VIEW_X + px) / half_width);
}
double projected_y(double py) {
    const double half_height = std::tan(FIELD_OF_VIEW / 2 * 3.14159265358979323846 / 180) * -VIEW_Z;
    return SCREEN_HEIGHT / 2.0 * (1 - (VIEW_Y - py) / half_height);
}

// A pixel shows the map when its centre lies on a tile; rasterisers place edges to a sixteenth
// of a pixel or better.
constexpr double EDGE_MARGIN = 1.0 / 16;

// The scroll position stops at the last multiples of the scroll step at which the map still
// lies under every pixel of the screen; one more step would leave the last column or row empty.
TEST(TileRenderer, ScrollStopsWhereTheMapStillCoversEveryPixel) {
    clear_map();
    for (int32_t row = 0; row < MAP_ROWS; ++row) {
        tile_map[row][MAP_COLUMNS - 1] = 1.0f;
    }
    scroll_x = 5000.0;
    scroll_y = 1e9;
    std::vector<TilePlacement> tiles = walk();
    EXPECT_EQ(scroll_x, SCROLL_X_MAX);
    EXPECT_EQ(scroll_y, SCROLL_Y_MAX);
    EXPECT_EQ(std::fmod(SCROLL_X_MAX, SCROLL_STEP), 0.0);
    EXPECT_EQ(std::fmod(SCROLL_Y_MAX, SCROLL_STEP), 0.0);
    // Columns 38..59 and rows 44..59 lie in the map; the cells beyond are off the screen.
    EXPECT_EQ(tiles.size(), static_cast<size_t>(22 * 16));
    EXPECT_EQ(tiles.back().texture_index, 1);
    double right = 0;
    double bottom = 0;
    for (const TilePlacement& tile : tiles) {
        right = std::max(right, tile.px + TILE_HALF_SIZE);
        bottom = std::max(bottom, tile.py + TILE_HALF_SIZE);
    }
    EXPECT_GT(projected_x(right), SCREEN_WIDTH - 0.5 + EDGE_MARGIN);
    EXPECT_GT(projected_y(bottom), SCREEN_HEIGHT - 0.5 + EDGE_MARGIN);
    EXPECT_LT(projected_x(right - SCROLL_STEP), SCREEN_WIDTH - 0.5);
    EXPECT_LT(projected_y(bottom - SCROLL_STEP), SCREEN_HEIGHT - 0.5);

    // At the start the map's first column and row cover the screen's first pixels.
    scroll_x = 0.0;
    scroll_y = 0.0;
    tiles = walk();
    EXPECT_LT(projected_x(tiles[0].px - TILE_HALF_SIZE), 0.5 - EDGE_MARGIN);
    EXPECT_LT(projected_y(tiles[0].py - TILE_HALF_SIZE), 0.5 - EDGE_MARGIN);
}

TEST(TileRenderer, TileNumbersOutsideTheTexturesUseTextureZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float number;
        int32_t index;
    } cases[] = {{0.0f, 0}, {1.0f, 1}, {10.0f, 10}, {10.4f, 10}, {10.6f, 0}, {11.0f, 0}, {-1.0f, 0}, {-0.4f, 0},
                 {0.5f, 0}, {1.5f, 2}, {2.5f, 2},   {nan, 0},    {inf, 0},   {-inf, 0},  {1e30f, 0}, {-3e9f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(texture_index_of(c.number), c.index) << c.number;
    }
    clear_map();
    tile_map[0][0] = 12.0f;
    tile_map[0][1] = nan;
    tile_map[1][0] = 3.0f;
    scroll_x = 0.0;
    scroll_y = 0.0;
    const std::vector<TilePlacement> tiles = walk();
    EXPECT_EQ(tiles[0].texture_index, 0);
    EXPECT_EQ(tiles[1].texture_index, 3);
    EXPECT_EQ(tiles[18].texture_index, 0);
}

TEST(Texels, ByteOrderColourKeyAndAlpha) {
    const struct {
        uint32_t pixel;
        int32_t flags;
        uint8_t bytes[4];
    } cases[] = {
        {0x00102030, 3, {0x10, 0x20, 0x30, 0xFF}},
        {0x00FF00FF, 3, {0, 0, 0, 0}},
        {0x00FF00FF, 1, {0, 0, 0, 0}},
        {0x00FF00FF, 2, {0xFF, 0x00, 0xFF, 0xFF}},
        {0x00FF00FF, 8, {0xFF, 0x00, 0xFF, 0x00}},
        {0x00FF00FF, 9, {0xFF, 0x00, 0xFF, 0x00}},
        {0x01FF00FF, 3, {0xFF, 0x00, 0xFF, 0xFF}},
        {0x80102030, 8, {0x10, 0x20, 0x30, 0x80}},
        {0x80102030, 0, {0x10, 0x20, 0x30, 0xFF}},
        {0x00FE00FF, 1, {0xFE, 0x00, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        const uint32_t texel = texel_from_pixel(c.pixel, c.flags);
        uint8_t bytes[4];
        std::memcpy(bytes, &texel, 4);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(c.bytes, c.bytes + 4))
            << std::hex << c.pixel << " flags " << c.flags;
    }
    EXPECT_EQ(texture_internal_format(3), TEXTURE_FORMAT_RGBA);
    EXPECT_EQ(texture_internal_format(1), TEXTURE_FORMAT_RGBA);
    EXPECT_EQ(texture_internal_format(8), TEXTURE_FORMAT_RGBA);
    EXPECT_EQ(texture_internal_format(2), TEXTURE_FORMAT_RGB);
    EXPECT_EQ(texture_internal_format(0), TEXTURE_FORMAT_RGB);
    EXPECT_EQ(texture_internal_format(4 | 16), TEXTURE_FORMAT_RGB);
}

// A 32-bit graphics mode on a recording driver: BMP loading and pixel reads need one. The files
// a test writes go into a working folder of its own.
class ImageTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(set_screen_size(64, 64, 32, 1, 0, 0), 0); }
    RecordingDrivers drivers;
    TempWorkingFolder folder;
};

// An image buffer of w x h 32-bit pixels; pixel (x, y) is value(x, y).
std::vector<uint32_t> make_image(int32_t w, int32_t h, uint32_t (*value)(int32_t, int32_t)) {
    std::vector<uint32_t> words(1 + static_cast<size_t>(w * h));
    ImageBuffer* image = reinterpret_cast<ImageBuffer*>(words.data());
    image->width_x8 = static_cast<int16_t>(w << 3);
    image->height = static_cast<int16_t>(h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            words[1 + static_cast<size_t>(y * w + x)] = value(x, y);
        }
    }
    return words;
}

TEST_F(ImageTest, TexelsRunFromTheBottomRowUpWithOneSpareElement) {
    std::vector<uint32_t> words = make_image(
        3, 2, [](int32_t x, int32_t y) { return y == 1 && x == 2 ? 0x00FF00FFu : 0x00010000u * (x + 1) + y; });
    ArrayDesc texels{};
    int32_t w = -1, h = -1;
    texels_from_image(reinterpret_cast<ImageBuffer*>(words.data()), 3, &texels, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    ASSERT_NE(texels.data, nullptr);
    EXPECT_EQ(texels.element_size, 4);
    EXPECT_EQ(texels.dimensions[0].element_count, 7);
    const uint32_t* t = static_cast<const uint32_t*>(texels.data);
    // Bottom row (y = 1) first; red 1..3 lands in the texel's first byte.
    EXPECT_EQ(t[0], 0xFF010001u);
    EXPECT_EQ(t[1], 0xFF010002u);
    EXPECT_EQ(t[2], 0u);  // magenta, colour key
    EXPECT_EQ(t[3], 0xFF000001u);
    EXPECT_EQ(t[5], 0xFF000003u);
    EXPECT_EQ(t[6], 0u);  // the spare element
    array_free(&texels, 0);

    // An empty image (what a failed load leaves) has no texels.
    std::vector<uint32_t> empty(4, 0);
    texels_from_image(reinterpret_cast<ImageBuffer*>(empty.data()), 3, &texels, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(texels.dimensions[0].element_count, 1);
    array_free(&texels, 0);
}

// Writes a 24-bit bitmap; pixel (x, y) (y = 0 the top row) has red x, green y, blue 7.
void write_bmp(const char* path, int32_t width, int32_t height, int32_t header_width = 0) {
    const int32_t row = (width * 3 + 3) & ~3;
    std::vector<uint8_t> file(54 + static_cast<size_t>(row * height), 0);
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) {
            file[at + b] = static_cast<uint8_t>(v >> (8 * b));
        }
    };
    put(0, 0x4D42, 2);
    put(2, static_cast<uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(header_width ? header_width : width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* line = &file[54 + static_cast<size_t>((height - 1 - y) * row)];
        for (int32_t x = 0; x < width; ++x) {
            line[x * 3] = 7;
            line[x * 3 + 1] = static_cast<uint8_t>(y);
            line[x * 3 + 2] = static_cast<uint8_t>(x);
        }
    }
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
}

void write_bytes(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct Loaded {
    int32_t result;
    int32_t elements;
    int16_t header[2];
    bool all_zero;
};

Loaded load(const char* path, int32_t width, int32_t height) {
    StringDesc name{};
    assign_string(&name, STRING_DESC_SIZE, const_cast<char*>(path), static_cast<int32_t>(std::strlen(path) + 1), 0);
    ArrayDesc buffer{};
    Loaded loaded{};
    loaded.result = load_texture_image(&name, width, height, &buffer);
    delete_string(&name);
    if (!buffer.data) {
        return loaded;
    }
    loaded.elements = buffer.dimensions[0].element_count;
    std::memcpy(loaded.header, buffer.data, 4);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.data);
    loaded.all_zero = true;
    for (int32_t i = 0; i < loaded.elements * 2; ++i) {
        loaded.all_zero = loaded.all_zero && bytes[i] == 0;
    }
    array_free(&buffer, 0);
    return loaded;
}

TEST_F(ImageTest, LoadBufferHoldsTheWholeFile) {
    write_bmp("viewer_tile48.bmp", 48, 48);
    write_bmp("viewer_tile64.bmp", 64, 64);
    write_bmp("viewer_tile10.bmp", 10, 10);
    write_bmp("viewer_wide.bmp", 2, 2, 5000);

    Loaded tile = load("viewer_tile48.bmp", 48, 48);
    EXPECT_EQ(tile.result, 0);
    EXPECT_EQ(tile.elements, 4613);
    EXPECT_EQ(tile.header[0], 48 * 8);
    EXPECT_EQ(tile.header[1], 48);

    // A file larger than asked for gets a buffer of its own size.
    Loaded large = load("viewer_tile64.bmp", 48, 48);
    EXPECT_EQ(large.result, 0);
    EXPECT_EQ(large.elements, 64 * 64 * 2 + 5);
    EXPECT_EQ(large.header[0], 64 * 8);
    EXPECT_EQ(large.header[1], 64);

    Loaded small = load("viewer_tile10.bmp", 48, 48);
    EXPECT_EQ(small.result, 0);
    EXPECT_EQ(small.elements, 4613);
    EXPECT_EQ(small.header[0], 80);

    // What cannot be held or sized is not loaded: the image stays empty.
    write_bytes("viewer_raw.bin", {0xFE, 0xA0, 0x86, 0x01, 0x00});  // a raw image of 100000 bytes
    const char* refused[] = {"viewer_missing.bmp", "viewer_raw.bin", "viewer_wide.bmp"};
    for (const char* path : refused) {
        Loaded none = load(path, 48, 48);
        EXPECT_NE(none.result, 0) << path;
        EXPECT_EQ(none.elements, 4613) << path;
        EXPECT_TRUE(none.all_zero) << path;
    }

    // A 54-byte file that claims 4095 x 32767 pixels gets no buffer of its size; a file cut
    // short is not kept in part.
    write_bmp("viewer_claims.bmp", 0, 0);
    std::vector<uint8_t> claims(54, 0);
    FILE* f = std::fopen("viewer_claims.bmp", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(claims.data(), 1, 54, f), 54u);
    std::fclose(f);
    claims[18] = 0xFF;  // width 4095
    claims[19] = 0x0F;
    claims[22] = 0xFF;  // height 32767
    claims[23] = 0x7F;
    write_bytes("viewer_claims.bmp", claims);
    write_bmp("viewer_cut.bmp", 48, 48);
    std::filesystem::resize_file("viewer_cut.bmp", 54 + 48 * 3 * 40);
    for (const char* path : {"viewer_claims.bmp", "viewer_cut.bmp"}) {
        Loaded none = load(path, 48, 48);
        EXPECT_EQ(none.result, 3) << path;
        EXPECT_EQ(none.elements, 4613) << path;
        EXPECT_TRUE(none.all_zero) << path;
    }

    // A temporary name is released, whether the file loads or not.
    const int32_t in_use = temp_string_pool.in_use;
    for (const char* path : {"viewer_tile48.bmp", "viewer_cut.bmp", "viewer_missing.bmp"}) {
        ArrayDesc buffer{};
        load_texture_image(wrap_cstring(path, 0), 48, 48, &buffer);
        array_free(&buffer, 0);
        EXPECT_EQ(temp_string_pool.in_use, in_use) << path;
    }
}

// Textures as a common image tool writes them with its defaults ("convert x.png texture1.bmp"),
// from a picture without and with an alpha channel, when the tool is installed.
TEST_F(ImageTest, TexturesWrittenByAnImageTool) {
#ifdef _WIN32
    GTEST_SKIP() << "the tool runs on the build machine";
#else
    if (std::system("convert -version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    // 48 x 48 pixels of many colours, (x, y) red 5x, green 5y, blue 7.
    std::vector<uint8_t> ppm;
    const std::string head = "P6\n48 48\n255\n";
    ppm.assign(head.begin(), head.end());
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 48; ++x) {
            ppm.push_back(static_cast<uint8_t>(5 * x));
            ppm.push_back(static_cast<uint8_t>(5 * y));
            ppm.push_back(7);
        }
    }
    write_bytes("viewer_tool.ppm", ppm);
    for (const char* alpha : {"", "-alpha set "}) {
        SCOPED_TRACE(alpha);
        const std::string png = std::string("convert viewer_tool.ppm ") + alpha + "viewer_tool.png > /dev/null 2>&1";
        ASSERT_EQ(std::system(png.c_str()), 0);
        ASSERT_EQ(std::system("convert viewer_tool.png viewer_texture.bmp > /dev/null 2>&1"), 0);
        StringDesc name{};
        assign_string(&name, STRING_DESC_SIZE, const_cast<char*>("viewer_texture.bmp"), 19, 0);
        ArrayDesc buffer{};
        ASSERT_EQ(load_texture_image(&name, 48, 48, &buffer), 0);
        delete_string(&name);
        ImageBuffer* image = static_cast<ImageBuffer*>(buffer.data);
        for (int32_t y = 0; y < 48; ++y) {
            for (int32_t x = 0; x < 48; ++x) {
                const uint32_t want = static_cast<uint32_t>(5 * x) << 16 | static_cast<uint32_t>(5 * y) << 8 | 7;
                ASSERT_EQ(read_pixel(image, static_cast<float>(x), static_cast<float>(y)), want) << x << ", " << y;
            }
        }
        array_free(&buffer, 0);
    }
#endif
}

// A raw memory image: the byte 0xFE, the length, then an image buffer of w x h 32-bit pixels
// (pixel (x, y) = 0x00010203 * (y * w + x + 1)), cut to `length` bytes when that is shorter.
void write_raw_image(const char* path, int32_t w, int32_t h, uint32_t length) {
    std::vector<uint8_t> bytes = {0xFE};
    for (int b = 0; b < 4; ++b) {
        bytes.push_back(static_cast<uint8_t>(length >> (8 * b)));
    }
    std::vector<uint8_t> image(4 + static_cast<size_t>(w * h) * 4);
    const int16_t header[2] = {static_cast<int16_t>(w << 3), static_cast<int16_t>(h)};
    std::memcpy(image.data(), header, 4);
    for (int32_t i = 0; i < w * h; ++i) {
        const uint32_t pixel = 0x00010203u * static_cast<uint32_t>(i + 1);
        std::memcpy(&image[4 + static_cast<size_t>(i) * 4], &pixel, 4);
    }
    image.resize(std::min<size_t>(image.size(), length));
    bytes.insert(bytes.end(), image.begin(), image.end());
    write_bytes(path, bytes);
}

TEST_F(ImageTest, RawImagesLoadWhenTheyFitTheBuffer) {
    write_raw_image("viewer_raw_small.bin", 2, 2, 4 + 2 * 2 * 4);
    Loaded small = load("viewer_raw_small.bin", 48, 48);
    EXPECT_EQ(small.result, 0);
    EXPECT_EQ(small.elements, 4613);
    EXPECT_EQ(small.header[0], 2 * 8);
    EXPECT_EQ(small.header[1], 2);

    // Its pixels are those of the image buffer it carries.
    StringDesc name{};
    assign_string(&name, STRING_DESC_SIZE, const_cast<char*>("viewer_raw_small.bin"), 21, 0);
    ArrayDesc buffer{};
    EXPECT_EQ(load_texture_image(&name, 48, 48, &buffer), 0);
    delete_string(&name);
    EXPECT_EQ(read_pixel(static_cast<ImageBuffer*>(buffer.data), 1.0f, 1.0f), 0x00010203u * 4);
    array_free(&buffer, 0);

    // A raw image whose header claims more pixels than the buffer holds would be read back past
    // the buffer's end: it is not kept.
    write_raw_image("viewer_raw_claims.bin", 48, 49, 4 + 16);
    Loaded claims = load("viewer_raw_claims.bin", 48, 48);
    EXPECT_NE(claims.result, 0);
    EXPECT_EQ(claims.elements, 4613);
    EXPECT_TRUE(claims.all_zero);
}

TEST_F(ImageTest, LoadedPixelsBecomeTexels) {
    write_bmp("viewer_pixels.bmp", 4, 3);
    StringDesc name{};
    assign_string(&name, STRING_DESC_SIZE, const_cast<char*>("viewer_pixels.bmp"), 18, 0);
    ArrayDesc buffer{};
    ASSERT_EQ(load_texture_image(&name, 4, 3, &buffer), 0);
    delete_string(&name);
    ArrayDesc texels{};
    int32_t w = 0, h = 0;
    texels_from_image(static_cast<ImageBuffer*>(buffer.data), 3, &texels, &w, &h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 3);
    const uint8_t* t = static_cast<const uint8_t*>(texels.data);
    for (int32_t k = 0; k < 12; ++k) {
        const int32_t x = k % 4;
        const int32_t y = 2 - k / 4;  // bottom row first
        EXPECT_EQ(t[k * 4 + 0], x) << k;
        EXPECT_EQ(t[k * 4 + 1], y) << k;
        EXPECT_EQ(t[k * 4 + 2], 7) << k;
        EXPECT_EQ(t[k * 4 + 3], 0xFF) << k;
    }
    array_free(&texels, 0);
    array_free(&buffer, 0);
}

// Every allocation of a texture's load failing in turn (copies of its name, the load buffer, the
// loader's row buffer), then every allocation of its texels: a load that cannot do without the
// memory gives error 4 and an empty texture, never a part-filled one, and gives its names back;
// one that can (a name copied on a second try, a file whose size could not be read loaded into a
// buffer of the tile's size) loads the whole texture.
TEST(TextureOutOfMemory, GivesError4AndAnEmptyTexture) {
    QuietDriver quiet;
    TempWorkingFolder folder;
    ASSERT_EQ(set_screen_size(64, 64, 32, 1, 0, 0), 0);
    write_bmp("viewer_tile48.bmp", 48, 48);
    const int32_t in_use = temp_string_pool.in_use;
    FailureTally tally;
    StringDesc name{};
    assign_string(&name, STRING_DESC_SIZE, const_cast<char*>("viewer_tile48.bmp"), 18, 0);
    ArrayDesc buffer{};
    const int32_t runs = fail_each_allocation_in_turn(
        [&] {
            set_error_number(0);
            return load_texture_image(&name, 48, 48, &buffer);
        },
        [&](int32_t failing, int32_t result) {
            const std::string what = "load, allocation " + std::to_string(failing) + " failing";
            tally.check(temp_string_pool.in_use == in_use, what + ": a temporary name is kept");
            ImageBuffer* image = static_cast<ImageBuffer*>(buffer.data);
            if (result == 0) {
                tally.check(image && read_pixel(image, 47, 47) == (47u << 16 | 47u << 8 | 7u),
                            what + ": the texture is not whole");
            } else {
                tally.check(result == 4 && get_error_number() == 4, [&] {
                    return what + ": result " + std::to_string(result) + ", error " +
                           std::to_string(get_error_number());
                });
                bool empty = true;
                for (int32_t i = 0; image && i < buffer.total_size; ++i) {
                    empty = empty && static_cast<const uint8_t*>(buffer.data)[i] == 0;
                }
                tally.check(empty, what + ": a part-filled texture");
            }
            array_free(&buffer, 0);
            // The next run loads by a name of its own, as the viewer does.
            assign_string(&name, STRING_DESC_SIZE, const_cast<char*>("viewer_tile48.bmp"), 18, 0);
        });
    EXPECT_GE(runs, 3) << "the load buffer, the name of the file and the row buffer";
    delete_string(&name);

    // The texels of an image: without memory for them, an empty texture.
    std::vector<uint32_t> words = make_image(3, 2, [](int32_t x, int32_t y) { return 0x00010000u * (x + 1) + y; });
    ArrayDesc texels{};
    int32_t w = -1;
    int32_t h = -1;
    fail_each_allocation_in_turn(
        [&] {
            texels_from_image(reinterpret_cast<ImageBuffer*>(words.data()), 3, &texels, &w, &h);
            return w;
        },
        [&](int32_t failing, int32_t width) {
            const std::string what = "texels, allocation " + std::to_string(failing) + " failing";
            if (width == 0) {
                tally.check(h == 0 && (texels.data == nullptr || texels.dimensions[0].element_count <= 1), what);
            } else {
                tally.check(width == 3 && h == 2 && static_cast<const uint32_t*>(texels.data)[0] == 0xFF010001u,
                            what + ": texels not whole");
            }
            array_free(&texels, 0);
        });
    EXPECT_TRUE(tally.none_failed());
}

}  // namespace
