// The LZW decoder, the built-in fonts and palettes, and the palette operations of the indexed
// modes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gfx/palette.h"
#include "gfx/state.h"
#include "tests/gfx/recording_driver.h"
#include "tests/sanitizer_only.h"

namespace {

// Packs 12-bit codes two to three bytes, the way the decoder reads them.
std::vector<uint8_t> pack(const std::vector<int>& codes) {
    // Each pair of 12-bit codes becomes three bytes: the low byte of the first, then its high
    // nibble with the second's low nibble above it, then the second's upper eight bits. For
    // example, {0x123, 0x456} gives 0x23, 0x61, 0x45.
    std::vector<uint8_t> out;
    for (size_t i = 0; i < codes.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(codes[i]));
        // With an odd count, the last code gets two bytes, and the upper nibble of its second byte
        // is zero.
        const int second = i + 1 < codes.size() ? codes[i + 1] : 0;
        out.push_back(static_cast<uint8_t>(((codes[i] >> 8) & 0x0F) | ((second & 0x0F) << 4)));
        if (i + 1 < codes.size()) {
            out.push_back(static_cast<uint8_t>(second >> 4));
        }
    }
    return out;
}

// The decoder's return value, and the output cut to the length the decoder reported.
struct Decoded {
    int32_t result;
    std::vector<uint8_t> bytes;
};

// Decodes from a heap copy of exactly the given bytes into a heap buffer of exactly
// `capacity` bytes, so that any read or write beyond either is caught by the sanitizer.
Decoded decode(const std::vector<uint8_t>& source, int32_t capacity) {
    std::vector<uint8_t> in(source);
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    // The length goes in as the room in the destination and comes back as the number of bytes
    // written.
    int32_t length = capacity;
    // An empty vector's data() need not be null, so null is passed for an empty buffer.
    const int32_t result = lzw_decode(in.empty() ? nullptr : in.data(), static_cast<int32_t>(in.size()),
                                      out.empty() ? nullptr : out.data(), &length);
    // Whatever the result, the reported length must stay within 0 and the capacity before it is
    // used to resize.
    EXPECT_GE(length, 0);
    EXPECT_LE(length, capacity);
    out.resize(static_cast<size_t>(length));
    return {result, out};
}

std::vector<uint8_t> builtin_block() {
    return std::vector<uint8_t>(builtin_data_compressed, builtin_data_compressed + builtin_data_compressed_size);
}

TEST(LzwDecode, SmallStreamsIncludingACodeDefinedByItself) {
    // 'a', then 256 before the decoder has defined it: the previous string plus its first byte.
    Decoded d = decode(pack({'a', 256, 'a', 257, 4095}), 100);
    // By the time 257 arrives it has been defined as 256's string plus 'a'. The output is a, aa,
    // a, aaa: seven bytes.
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "aaaaaaa");

    d = decode(pack({'A', 'B', 256, 258, 4095}), 100);  // AB, then 256 = AB, 258 = ABA
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "ABABABA");
}

TEST(LzwDecode, BuiltInBlockFillsTheAreaExactlyAndEndsOnTheEndCode) {
    const std::vector<uint8_t> block = builtin_block();
    // The decompressed block is exactly as long as the area it fills, so a destination of that
    // size takes it with no byte left over.
    const Decoded d = decode(block, BUILTIN_DATA_SIZE);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.bytes.size(), static_cast<size_t>(BUILTIN_DATA_SIZE));
    // The end code is the block's last code: without the last byte it is never reached.
    const std::vector<uint8_t> cut(block.begin(), block.end() - 1);
    EXPECT_EQ(decode(cut, BUILTIN_DATA_SIZE).result, -1);
    // A destination one byte too small stops with -1 when full.
    const Decoded small = decode(block, BUILTIN_DATA_SIZE - 1);
    EXPECT_EQ(small.result, -1);
    EXPECT_EQ(small.bytes.size(), static_cast<size_t>(BUILTIN_DATA_SIZE - 1));
    // Stopping early still leaves a correct prefix of the full decode.
    EXPECT_TRUE(std::equal(small.bytes.begin(), small.bytes.end(), d.bytes.begin()));
}

TEST(LzwDecode, TruncatedInputNeverReadsPastItsEnd) {
    const std::vector<uint8_t> block = builtin_block();
    for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{100}, size_t{1001},
                     block.size() / 2, block.size() - 2}) {
        const Decoded d = decode(std::vector<uint8_t>(block.begin(), block.begin() + n), BUILTIN_DATA_SIZE);
        EXPECT_EQ(d.result, -1) << n;
    }
    EXPECT_EQ(decode(pack({'x', 4095}), 0).result, -1);  // no room even for the first byte
}

TEST(LzwDecode, HostileStreams) {
    // Codes that refer forward to entries not yet made build a prefix loop 256 -> 300 -> ... ->
    // 256; expanding it hits the chain limit.
    std::vector<int> codes = {300};
    for (int c = 256; c <= 300; ++c) {
        codes.push_back(c);
    }
    codes.push_back(300);
    codes.push_back(4095);
    // The destination is large, so a full buffer cannot be what ends the decode.
    EXPECT_EQ(decode(pack(codes), 1 << 20).result, -1);

    // A code far beyond the next free one stands for the previous string plus its first byte.
    const Decoded d = decode(pack({'q', 4000, 4095}), 100);
    // 'q' is output, then 4000 gives "q" plus its first byte, "qq". Together they make "qqq".
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "qqq");
}

// Random bytes: any result, but within both buffers.
TEST(LzwDecode, RandomStreamsStayWithinBothBuffers) {
    // Nothing is checked about the result, so the test only means something when the sanitizer can
    // catch stray reads and writes.
    SKIP_WITHOUT_ADDRESS_SANITIZER();
    // The fixed seed gives the same 200 streams on each run.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        // Inputs run from 0 to 599 bytes and capacities from 0 to 2999, so empty inputs and empty
        // destinations can both occur.
        std::vector<uint8_t> noise(static_cast<size_t>(random() % 600));
        for (uint8_t& b : noise) {
            b = static_cast<uint8_t>(random());
        }
        decode(noise, static_cast<int32_t>(random() % 3000));
    }
}

TEST(BuiltinData, FontsHaveTheirTellingRows) {
    decompress_builtin_data();
    // The fonts and palettes below point into builtin_data, so they are only valid once it reports
    // ready.
    ASSERT_EQ(builtin_data_ready, 1);
    const std::vector<uint8_t> a8 = {0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00};
    const std::vector<uint8_t> a14 = {0x00, 0x00, 0x08, 0x1C, 0x36, 0x63, 0x63,
                                      0x7F, 0x63, 0x63, 0x63, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> a16 = {0x00, 0x00, 0x08, 0x1C, 0x36, 0x63, 0x63, 0x7F,
                                      0x63, 0x63, 0x63, 0x63, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const FontDesc* font;
        int32_t height;
        int32_t offset;
        const std::vector<uint8_t>* glyph_a;
    };
    // Each font holds 256 glyphs of height rows: 256 × 8 = 2048 gives font_14's offset, and 2048 +
    // 256 × 14 = 5632 gives font_16's.
    for (const Case& c : {Case{&font_8, 8, 0, &a8}, Case{&font_14, 14, 2048, &a14}, Case{&font_16, 16, 5632, &a16}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(c.font->height, c.height);
        EXPECT_EQ(c.font->glyphs, builtin_data + c.offset);
        const uint8_t* glyphs = c.font->glyphs;
        // Glyph 65 ('A') takes rows 65 × height to 66 × height.
        EXPECT_EQ(std::vector<uint8_t>(glyphs + 65 * c.height, glyphs + 66 * c.height), *c.glyph_a);
        for (int32_t row = 0; row < c.height; ++row) {
            // Glyphs 0 and 32 are blank in every row, and glyph 219 is fully set.
            EXPECT_EQ(glyphs[row], 0);
            EXPECT_EQ(glyphs[32 * c.height + row], 0);
            EXPECT_EQ(glyphs[219 * c.height + row], 0xFF);
        }
    }
}

TEST(BuiltinData, PalettesFollowTheirRules) {
    decompress_builtin_data();
    EXPECT_EQ(palette_16.count, 16);
    EXPECT_EQ(palette_64.count, 64);
    EXPECT_EQ(palette_256.count, 256);
    // The palettes follow the fonts: 5632 + 256 × 16 = 9728, then 16 × 3 = 48 bytes later 9776,
    // then 64 × 3 = 192 bytes later 9968.
    EXPECT_EQ(palette_16.colors, builtin_data + 9728);
    EXPECT_EQ(palette_64.colors, builtin_data + 9776);
    EXPECT_EQ(palette_256.colors, builtin_data + 9968);
    struct Spot {
        const PaletteDesc* palette;
        int index;
        uint8_t r, g, b;
    };
    // The same colour (170, 85, 0) sits at index 6 of palette_16, index 20 of palette_64 and index
    // 6 of palette_256. Mode 9's default attribute map below sends slot 6 to entry 20.
    const Spot spots[] = {
        {&palette_16, 0, 0, 0, 0},         {&palette_16, 6, 170, 85, 0},     {&palette_16, 9, 85, 85, 255},
        {&palette_16, 15, 255, 255, 255},  {&palette_64, 20, 170, 85, 0},    {&palette_64, 9, 0, 0, 255},
        {&palette_64, 32, 85, 0, 0},       {&palette_64, 63, 255, 255, 255}, {&palette_256, 6, 170, 85, 0},
        {&palette_256, 16, 0, 0, 0},       {&palette_256, 17, 20, 20, 20},   {&palette_256, 23, 97, 97, 97},
        {&palette_256, 31, 255, 255, 255}, {&palette_256, 32, 0, 0, 255},    {&palette_256, 33, 64, 0, 255},
        {&palette_256, 34, 125, 0, 255},   {&palette_256, 35, 190, 0, 255},  {&palette_256, 36, 255, 0, 255},
        {&palette_256, 37, 255, 0, 190},   {&palette_256, 40, 255, 0, 0},    {&palette_256, 44, 255, 255, 0},
        {&palette_256, 48, 0, 255, 0},     {&palette_256, 52, 0, 255, 255},  {&palette_256, 55, 0, 64, 255},
        {&palette_256, 56, 125, 125, 255}, {&palette_256, 104, 0, 0, 113},   {&palette_256, 224, 44, 44, 64},
        {&palette_256, 247, 44, 48, 64},   {&palette_256, 248, 0, 0, 0},     {&palette_256, 255, 0, 0, 0},
    };
    for (const Spot& s : spots) {
        // Each entry is three bytes: red, green, blue.
        const uint8_t* c = s.palette->colors + s.index * 3;
        EXPECT_EQ(c[0], s.r) << s.palette->count << " " << s.index;
        EXPECT_EQ(c[1], s.g) << s.palette->count << " " << s.index;
        EXPECT_EQ(c[2], s.b) << s.palette->count << " " << s.index;
    }
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    // Red takes the low byte, then green, then blue; rgb(170, 85, 0) is 0x0055AA.
    return r | (g << 8) | (b << 16);
}

class PaletteTest : public ::testing::Test {
  protected:
    // Sets the mode, then clears the dirty rows and the driver log.
    void mode(int32_t number) {
        ASSERT_EQ(set_screen_mode(number, 0, 1, 0, 0), 0);
        // Clearing here means later checks see only the rows and driver calls caused by the
        // palette operation itself.
        std::memset(gfx_state->dirty_lines, 0, static_cast<size_t>(gfx_state->height));
        driver_calls.clear();
    }
    bool all_rows_dirty() const {
        for (int32_t y = 0; y < gfx_state->height; ++y) {
            if (gfx_state->dirty_lines[y] == 0) {
                return false;
            }
        }
        return true;
    }
    RecordingDrivers drivers;
};

TEST_F(PaletteTest, ModeSetLoadsTheDefaultPaletteIntoTheDriver) {
    // The mode is set directly rather than through mode(), which would clear the log holding the
    // 256 loads.
    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    const auto sent = calls_of("set_palette");
    ASSERT_EQ(sent.size(), 256u);
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t* c = palette_256.colors + i * 3;
        // One set_palette call per entry, in index order. The palette and color_table keep the
        // same colour in packed form.
        EXPECT_EQ(sent[i].args, (std::vector<int32_t>{i, c[0], c[1], c[2]}));
        EXPECT_EQ(gfx_state->palette[i], rgb(c[0], c[1], c[2]));
        EXPECT_EQ(gfx_state->color_table[i], rgb(c[0], c[1], c[2]));
    }
}

TEST_F(PaletteTest, ModeOneResetChoosesOneOfFourMaps) {
    mode(1);
    struct Case {
        int32_t index;
        uint8_t map[4];
    };
    const Case cases[] = {{-1, {0, 11, 13, 15}}, {-2, {0, 10, 12, 14}}, {-3, {0, 3, 5, 7}},
                          {-4, {0, 2, 4, 6}},    {-9, {0, 2, 4, 6}},    {-1, {0, 11, 13, 15}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        driver_calls.clear();
        change_palette(c.index, 0, 0, 0);
        const auto sent = calls_of("set_palette");
        ASSERT_EQ(sent.size(), 4u);  // only the four slots of a 2-bit mode
        for (int32_t i = 0; i < 4; ++i) {
            const uint8_t* color = palette_16.colors + c.map[i] * 3;
            EXPECT_EQ(gfx_state->attribute_map[i], c.map[i]);
            EXPECT_EQ(gfx_state->palette[i], rgb(color[0], color[1], color[2]));
            EXPECT_EQ(sent[i].args, (std::vector<int32_t>{i, color[0], color[1], color[2]}));
        }
        // Slots past the mode's four are left zero.
        EXPECT_EQ(gfx_state->palette[4], 0u);
    }
    change_palette(-2, 0, 0, 0);
    // Map -2 is {0, 10, 12, 14}, so these are palette_16 entries 0, 10, 12 and 14.
    const uint32_t want[4] = {rgb(0, 0, 0), rgb(85, 255, 85), rgb(255, 85, 85), rgb(255, 255, 85)};
    EXPECT_EQ(std::memcmp(gfx_state->palette, want, sizeof want), 0);
    // The mode's whole built-in palette stays in color_table.
    EXPECT_EQ(gfx_state->color_table[9], rgb(85, 85, 255));
}

TEST_F(PaletteTest, EightBitComponentsAreReducedToSixBitsAndWidenedByTruncation) {
    mode(13);
    change_palette(1, 255, 128, 0);
    // 255 and 128 lose their low two bits, becoming 63 and 32. These widen to 254 and 129, as in
    // the level table below. Green in the second byte gives 0x81FE.
    EXPECT_EQ(gfx_state->palette[1], 0x000081FEu);
    EXPECT_EQ(calls_of("set_palette")[0].args, (std::vector<int32_t>{1, 254, 129, 0}));
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock"}));
    EXPECT_TRUE(all_rows_dirty());
    // The lock is released and its flags are cleared once the change is sent.
    EXPECT_EQ(gfx_state->state_flags & (STATE_LOCKED | STATE_AUTO_LOCK), 0u);

    change_palette(1, 0x3F0000, -1, -1);  // one packed 6-bit colour
    // The third byte of the packed value is blue: 63 widens to 254, giving 0xFE0000.
    EXPECT_EQ(gfx_state->palette[1], 0x00FE0000u);

    // Each 6-bit level times the double just below 255 / 63, truncated.
    const int32_t levels[][2] = {{0, 0}, {1, 4}, {21, 84}, {32, 129}, {42, 169}, {62, 250}, {63, 254}};
    for (const auto& level : levels) {
        // The same level in all three bytes gives a grey, so one widened value is checked for each
        // component.
        change_palette(200, level[0] | (level[0] << 8) | (level[0] << 16), -1, -1);
        const uint32_t v = static_cast<uint32_t>(level[1]);
        EXPECT_EQ(gfx_state->palette[200], rgb(v, v, v)) << level[0];
    }
}

TEST_F(PaletteTest, SixteenColourSlotsPickFromTheBuiltInPalette) {
    mode(9);
    EXPECT_EQ(gfx_state->attribute_map[6], 20);
    EXPECT_EQ(gfx_state->palette[6], rgb(170, 85, 0));
    EXPECT_EQ(gfx_state->palette[8], rgb(85, 85, 85));  // entry 56
    change_palette(1, 63, -1, -1);
    EXPECT_EQ(gfx_state->palette[1], rgb(255, 255, 255));
    EXPECT_EQ(gfx_state->attribute_map[1], 63);
    EXPECT_EQ(calls_of("set_palette")[0].args, (std::vector<int32_t>{1, 255, 255, 255}));
    change_palette(2, 64 + 32, -1, -1);  // only the bits below the palette size count
    // 96 & 63 = 32, and palette_64 entry 32 is (85, 0, 0).
    EXPECT_EQ(gfx_state->attribute_map[2], 32);
    EXPECT_EQ(gfx_state->palette[2], rgb(85, 0, 0));
}

TEST_F(PaletteTest, IndicesBeyondThePaletteOrTheAttributeMapAreIgnored) {
    mode(13);
    change_palette(256, 63, -1, -1);
    change_palette(100000, 63, -1, -1);
    store_palette_entry(256, 63);
    // An ignored index does not even take the lock.
    EXPECT_TRUE(driver_calls.empty());
    mode(9);
    // The map is saved so the ignored calls can be shown to leave it unchanged.
    const std::vector<uint8_t> before(gfx_state->attribute_map, gfx_state->attribute_map + 16);
    change_palette(16, 63, -1, -1);
    change_palette(255, 63, -1, -1);
    store_palette_entry(16, 63);
    store_palette_entry(-1, 63);
    EXPECT_TRUE(driver_calls.empty());
    EXPECT_EQ(std::vector<uint8_t>(gfx_state->attribute_map, gfx_state->attribute_map + 16), before);
}

TEST_F(PaletteTest, TrueColourModesAndNoModeIgnorePaletteCalls) {
    const int32_t values[256] = {};
    for (int32_t depth : {16, 32}) {
        ASSERT_EQ(set_screen_size(320, 200, depth, 1, 0, 0), 0);
        driver_calls.clear();
        change_palette(-1, 0, 0, 0);
        change_palette(1, 255, 255, 255);
        change_palette_array(values);
        EXPECT_TRUE(driver_calls.empty());
        for (int32_t i = 0; i < 256; ++i) {
            EXPECT_EQ(gfx_state->palette[i], 0u);
        }
    }
    // Mode 0 leaves no graphics mode, and then every palette operation, send_palette included,
    // makes no driver call.
    set_screen_mode(0, 0, 0, 0, 0);
    driver_calls.clear();
    change_palette(-1, 0, 0, 0);
    change_palette(1, 1, 2, 3);
    change_palette_array(values);
    store_palette_entry(1, 63);
    send_palette();
    EXPECT_TRUE(driver_calls.empty());
}

TEST_F(PaletteTest, ArrayChangeSkipsNegativeValuesAndLocksOnce) {
    mode(13);
    std::vector<int32_t> values(256, -1);
    values[0] = 0x3F;
    values[255] = 0x3F3F3F;
    // Entry 7's value is -1 in the array, so the entry must keep its current colour.
    const uint32_t kept = gfx_state->palette[7];
    change_palette_array(values.data());
    // 0x3F sets red only (63 → 254). 0x3F3F3F sets all three components to 254.
    EXPECT_EQ(gfx_state->palette[0], rgb(254, 0, 0));
    EXPECT_EQ(gfx_state->palette[255], rgb(254, 254, 254));
    EXPECT_EQ(gfx_state->palette[7], kept);
    EXPECT_EQ(calls_of("set_palette").size(), 2u);
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock"}));
    EXPECT_TRUE(all_rows_dirty());

    // In mode 1 the values are palette_16 indices put into the attribute map, not packed colours.
    // Slot 1's -1 keeps the default map's 11.
    mode(1);  // 2^depth = 4 values are read
    const int32_t four[4] = {4, -1, 15, 1};
    change_palette_array(four);
    EXPECT_EQ(gfx_state->attribute_map[0], 4);
    EXPECT_EQ(gfx_state->palette[0], rgb(170, 0, 0));
    EXPECT_EQ(gfx_state->attribute_map[1], 11);
    EXPECT_EQ(gfx_state->palette[2], rgb(255, 255, 255));
    EXPECT_EQ(gfx_state->palette[3], rgb(0, 0, 170));
}

TEST_F(PaletteTest, SendPalettePassesAllEntriesWithoutLocking) {
    mode(13);
    gfx_state->palette[3] = 0x00CCBBAA;
    send_palette();
    const auto sent = calls_of("set_palette");
    ASSERT_EQ(sent.size(), 256u);
    // The packed 0x00CCBBAA is split back into red 0xAA, green 0xBB and blue 0xCC.
    EXPECT_EQ(sent[3].args, (std::vector<int32_t>{3, 0xAA, 0xBB, 0xCC}));
    // send_palette takes no lock, so it sends the entries as they stand.
    EXPECT_TRUE(calls_of("lock").empty());
}

}  // namespace
