// Text output in graphics modes: glyph cells, the deferred wrap, line ends, tabs, scrolling,
// dirty rows, the cursor, colours, the text size, the line editor and the hook slots; and
// that nothing is ever written outside the page, whatever the cursor or the grid.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/state.h"
#include "gfx/text.h"
#include "runtime/console.h"
#include "runtime/hooks.h"
#include "tests/failure_tally.h"
#include "tests/gfx/recording_driver.h"

namespace {

// A mode to test in: a numbered mode (with a depth for modes 14..21) or, with mode -1, a mode
// set by size.
struct ModeCase {
    const char* name;
    int32_t mode;
    int32_t depth;
    int32_t width;
    int32_t height;
};

int32_t set_mode(const ModeCase& m, int32_t pages = 1) {
    return m.mode > 0 ? set_screen_mode(m.mode, m.depth, pages, 0, 0)
                      : set_screen_size(m.width, m.height, m.depth, pages, 0, 0);
}

// Keys still to be typed; the feeder posts them whenever the program takes the lock with room
// in the ring, so a test can type more keys than the ring holds.
std::deque<int32_t> pending_keys;

int32_t ring_count() {
    return (key_ring_write - key_ring_read + KEY_RING_SIZE) % KEY_RING_SIZE;
}

void top_up_ring() {
    while (!pending_keys.empty() && ring_count() < KEY_RING_SIZE - 1) {
        post_key(pending_keys.front());
        pending_keys.pop_front();
    }
}

void type_keys(const std::vector<int32_t>& keys) {
    pending_keys.assign(keys.begin(), keys.end());
    top_up_ring();
}

std::vector<int32_t> keys_of(const std::string& text) {
    std::vector<int32_t> keys;
    for (unsigned char c : text) {
        keys.push_back(c);
    }
    return keys;
}

RecordingDriverSetup key_feeding_driver() {
    RecordingDriverSetup setup;
    setup.on_call = [](const DriverCall& call) {
        if (call.slot == "lock") {
            top_up_ring();
        }
    };
    return setup;
}

// Distinct foreground and background values valid in each depth.
struct Colors {
    uint32_t fg;
    uint32_t bg;
};
Colors colors_for_depth(int32_t depth) {
    switch (depth) {
        case 1:
            return {1, 0};
        case 2:
            return {3, 1};
        case 4:
            return {14, 1};
        case 8:
            return {15, 1};
        case 16:
            return {0xF800, 0x07E0};
        default:
            return {0x00FF0000, 0x000000FF};
    }
}

uint32_t pixel_on(int32_t page, int32_t x, int32_t y) {
    const GfxState* s = gfx_state;
    const uint8_t* p = s->pages[page] + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(x) * s->bytes_per_pixel;
    switch (s->bytes_per_pixel) {
        case 1:
            return *p;
        case 2: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

int32_t glyph_height() {
    return gfx_state->font->height;
}

// Every pixel of cell (col, row) shows glyph `code`: set bits in fg, clear bits in bg.
::testing::AssertionResult cell_shows(int32_t col, int32_t row, unsigned char code, Colors colors, int32_t page = 0) {
    const int32_t h = glyph_height();
    const uint8_t* glyph = gfx_state->font->glyphs + code * h;
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < 8; ++j) {
            const uint32_t expected = (glyph[i] >> j) & 1 ? colors.fg : colors.bg;
            const uint32_t actual = pixel_on(page, col * 8 + j, row * h + i);
            if (actual != expected) {
                return ::testing::AssertionFailure()
                       << "cell (" << col << ", " << row << ") glyph " << int(code) << ": pixel (" << j << ", " << i
                       << ") is " << actual << ", expected " << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Every pixel of the rectangle [x0, x1) x [y0, y1) holds `value`.
::testing::AssertionResult area_is(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, int32_t page = 0) {
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            if (pixel_on(page, x, y) != value) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << pixel_on(page, x, y) << ", expected " << value;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult cell_is(int32_t col, int32_t row, uint32_t value) {
    const int32_t h = glyph_height();
    return area_is(col * 8, row * h, col * 8 + 8, row * h + h, value);
}

void print(const std::string& text) {
    gfx_print_text(text.data(), static_cast<int32_t>(text.size()));
}

void use_colors(Colors c) {
    gfx_state->fg_color = c.fg;
    gfx_state->bg_color = c.bg;
}

void clear_dirty() {
    std::memset(gfx_state->dirty_lines, 0, static_cast<size_t>(gfx_state->height));
}

// The dirty-row flags hold 0xFF on rows [y0, y1) and 0 everywhere else.
::testing::AssertionResult dirty_rows_are(int32_t y0, int32_t y1) {
    for (int32_t y = 0; y < gfx_state->height; ++y) {
        const uint8_t expected = y >= y0 && y < y1 ? 0xFF : 0;
        if (gfx_state->dirty_lines[y] != expected) {
            return ::testing::AssertionFailure()
                   << "dirty flag of row " << y << " is " << int(gfx_state->dirty_lines[y]);
        }
    }
    return ::testing::AssertionSuccess();
}

void expect_cursor(int32_t x, int32_t y) {
    EXPECT_EQ(gfx_state->cursor_x, x);
    EXPECT_EQ(gfx_state->cursor_y, y);
}

class TextTest : public ::testing::Test {
  protected:
    TextTest() : drivers({key_feeding_driver()}) {}
    void SetUp() override {
        key_ring_read = key_ring_write;
        pending_keys.clear();
    }
    void TearDown() override {
        key_ring_read = key_ring_write;
        pending_keys.clear();
    }
    void set(const ModeCase& m, int32_t pages = 1) {
        ASSERT_EQ(set_mode(m, pages), 0) << m.name;
        clear_dirty();
        driver_calls.clear();
    }
    RecordingDrivers drivers;
};

const ModeCase MODE_13 = {"mode 13, 8-bit", 13, 0, 0, 0};

// 8-, 4-, 16- and 32-bit modes with glyphs of 8, 14 and 16 rows; mode 15 and the 100 x 100
// mode have a grid smaller than their page, the latter by less than a cell in both directions.
const ModeCase DRAWING_MODES[] = {
    MODE_13,
    {"mode 9, 4-bit, 14-row font", 9, 0, 0, 0},
    {"mode 16, 16-bit, 16-row font", 16, 16, 0, 0},
    {"mode 15, 32-bit", 15, 32, 0, 0},
    {"100 x 100, 32-bit", -1, 32, 100, 100},
};

class TextModeTest : public TextTest, public ::testing::WithParamInterface<ModeCase> {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        set(GetParam());
        colors = colors_for_depth(gfx_state->depth);
        use_colors(colors);
    }
    Colors colors{};
};

INSTANTIATE_TEST_SUITE_P(Modes, TextModeTest, ::testing::ValuesIn(DRAWING_MODES),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

TEST_P(TextModeTest, GlyphCellsAreWrittenWholeInForegroundAndBackground) {
    const int32_t h = glyph_height();
    // Glyph 219 is all set, glyph 0 all clear; "A" has both.
    gfx_print_text("A\xDB\0!", 4);
    EXPECT_TRUE(cell_shows(0, 0, 'A', colors));
    EXPECT_TRUE(cell_is(1, 0, colors.fg));
    EXPECT_TRUE(cell_is(2, 0, colors.bg));
    EXPECT_TRUE(cell_shows(3, 0, '!', colors));
    EXPECT_TRUE(area_is(32, 0, gfx_state->width, gfx_state->height, 0));
    EXPECT_TRUE(area_is(0, h, 32, gfx_state->height, 0));
    expect_cursor(4, 0);

    // The last cell of the grid: drawn, and the cursor waits there without scrolling.
    const int32_t cols = gfx_state->text_cols;
    const int32_t rows = gfx_state->text_rows;
    gfx_set_cursor_pos(rows, cols);
    print("\xC9");
    EXPECT_TRUE(cell_shows(cols - 1, rows - 1, 0xC9, colors));
    expect_cursor(cols, rows - 1);
    EXPECT_TRUE(cell_shows(0, 0, 'A', colors));
}

TEST_P(TextModeTest, WrapHappensBeforeTheNextCharacter) {
    const int32_t cols = gfx_state->text_cols;
    print(std::string(static_cast<size_t>(cols), 'x'));
    expect_cursor(cols, 0);
    EXPECT_TRUE(cell_is(0, 1, 0));
    print("y");
    EXPECT_TRUE(cell_shows(0, 1, 'y', colors));
    expect_cursor(1, 1);

    // A full row and then a line feed: the wrap and the line feed each advance a row.
    gfx_set_cursor_pos(3, 1);
    print(std::string(static_cast<size_t>(cols), 'x') + "\n");
    expect_cursor(0, 4);
    print("z");
    EXPECT_TRUE(area_is(0, 3 * glyph_height(), gfx_state->width, 4 * glyph_height(), 0));
    EXPECT_TRUE(cell_shows(0, 4, 'z', colors));
}

TEST_P(TextModeTest, LineFeedOnTheLastRowScrollsTheTextAreaOnly) {
    const int32_t h = glyph_height();
    const int32_t rows = gfx_state->text_rows;
    const int32_t cols = gfx_state->text_cols;
    for (int32_t r = 0; r < rows; ++r) {
        gfx_set_cursor_pos(r + 1, 1);
        print(std::string(1, static_cast<char>('A' + r % 26)));
        gfx_set_cursor_pos(r + 1, cols);
        print(std::string(1, static_cast<char>('a' + r % 26)));
    }
    // Below the text area: a pattern that must survive.
    uint8_t* page = gfx_state->pages[0];
    const size_t text_bytes = static_cast<size_t>(rows) * h * gfx_state->pitch;
    const size_t page_bytes = static_cast<size_t>(gfx_state->height) * gfx_state->pitch;
    std::memset(page + text_bytes, 0x5A, page_bytes - text_bytes);
    clear_dirty();

    gfx_set_cursor_pos(rows, 5);
    print("\n");

    for (int32_t r = 0; r + 1 < rows; ++r) {
        EXPECT_TRUE(cell_shows(0, r, static_cast<unsigned char>('A' + (r + 1) % 26), colors)) << "row " << r;
        EXPECT_TRUE(cell_shows(cols - 1, r, static_cast<unsigned char>('a' + (r + 1) % 26), colors)) << "row " << r;
    }
    EXPECT_TRUE(area_is(0, (rows - 1) * h, gfx_state->width, rows * h, colors.bg));
    expect_cursor(0, rows - 1);
    for (size_t i = text_bytes; i < page_bytes; ++i) {
        ASSERT_EQ(page[i], 0x5A) << "byte " << i << " below the text area";
    }
    EXPECT_TRUE(dirty_rows_are(0, rows * h));
}

TEST_P(TextModeTest, ClearScreenFillsThePageAndResetsBothCursors) {
    for (int32_t mode : {0, -1}) {
        SCOPED_TRACE(mode);
        use_colors(colors);
        print("Hello\n\tworld");
        clear_dirty();
        use_colors({colors.bg, colors.fg});
        gfx_clear_screen(mode);
        EXPECT_TRUE(area_is(0, 0, gfx_state->width, gfx_state->height, colors.fg));
        expect_cursor(0, 0);
        EXPECT_EQ(gfx_state->last_x, static_cast<float>(gfx_state->width / 2));
        EXPECT_EQ(gfx_state->last_y, static_cast<float>(gfx_state->height / 2));
        EXPECT_TRUE(dirty_rows_are(0, gfx_state->height));
    }
}

TEST_P(TextModeTest, FullScreensAndTabsAtTheLastColumnStayInThePage) {
    // A screenful, then the wrap and line feed that scroll twice; then a tab in the last cell.
    const int32_t cols = gfx_state->text_cols;
    const int32_t rows = gfx_state->text_rows;
    print(std::string(static_cast<size_t>(cols) * rows, '#') + "\n");
    expect_cursor(0, rows - 1);
    gfx_set_cursor_pos(rows, cols);
    print("\t");
    const int32_t h = glyph_height();
    EXPECT_TRUE(area_is((cols - 1) * 8, (rows - 1) * h, gfx_state->width, rows * h, colors.bg));
    print("x");  // wraps and scrolls a third time
    EXPECT_TRUE(cell_shows(0, rows - 1, 'x', colors));
    EXPECT_TRUE(area_is((cols - 1) * 8, (rows - 2) * h, gfx_state->width, (rows - 1) * h, colors.bg));
    EXPECT_TRUE(cell_is(0, rows - 3, colors.bg));
    EXPECT_TRUE(cell_shows(0, rows - 4, '#', colors));
    EXPECT_TRUE(cell_shows(cols - 1, 0, '#', colors));
}

// mem_copy has memcpy's contract: source and destination must not overlap. Scrolling moves
// the text area up by one cell row, which one copy could only do with overlapping ranges.
int32_t overlapping_copies = 0;
void* checking_copy(void* destination, const void* source, size_t count) {
    const auto* d = static_cast<const uint8_t*>(destination);
    const auto* src = static_cast<const uint8_t*>(source);
    if (d < src + count && src < d + count) {
        ++overlapping_copies;
        return std::memmove(destination, source, count);
    }
    return std::memcpy(destination, source, count);
}

TEST_F(TextTest, ScrollingCopiesNeverOverlap) {
    set(MODE_13);
    const Colors colors = colors_for_depth(8);
    use_colors(colors);
    for (int32_t r = 0; r < 25; ++r) {
        gfx_set_cursor_pos(r + 1, 1);
        print(std::string(1, static_cast<char>('A' + r)));
    }
    const MemCopyFn saved = mem_copy;
    mem_copy = checking_copy;
    overlapping_copies = 0;
    print("\n");
    mem_copy = saved;
    EXPECT_EQ(overlapping_copies, 0);
    for (int32_t r = 0; r < 24; ++r) {
        EXPECT_TRUE(cell_shows(0, r, static_cast<unsigned char>('B' + r), colors));
    }
}

TEST_F(TextTest, CarriageReturnsAndLineFeeds) {
    set(MODE_13);
    const Colors colors = colors_for_depth(8);
    use_colors(colors);
    const struct {
        std::string text;
        int32_t b_row;
    } cases[] = {
        {"A\r\nB", 1}, {"A\rB", 1}, {"A\nB", 1}, {"A\n\rB", 2}, {"A\r\r\nB", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        gfx_clear_screen(0);
        print(c.text);
        EXPECT_TRUE(cell_shows(0, 0, 'A', colors));
        EXPECT_TRUE(cell_shows(0, c.b_row, 'B', colors));
        expect_cursor(1, c.b_row);
    }

    // A CR as the last byte is a new line and reads nothing beyond the text (the buffer is
    // exactly two bytes long, so a read past it would be caught).
    gfx_clear_screen(0);
    std::unique_ptr<char[]> text(new char[2]{'A', '\r'});
    gfx_print_text(text.get(), 2);
    expect_cursor(0, 1);
}

TEST_F(TextTest, TabsPaintToTheNextMultipleOfEight) {
    set(MODE_13);
    const Colors colors = {15, 4};
    use_colors(colors);
    print("abcdefghijklmnopq");
    clear_dirty();
    gfx_set_cursor_pos(1, 4);
    print("\t");
    expect_cursor(8, 0);
    EXPECT_TRUE(cell_shows(2, 0, 'c', colors));
    for (int32_t c = 3; c < 8; ++c) {
        EXPECT_TRUE(cell_is(c, 0, colors.bg)) << "column " << c;
    }
    EXPECT_TRUE(cell_shows(8, 0, 'i', colors));
    EXPECT_TRUE(dirty_rows_are(0, 8));
    print("\t");
    expect_cursor(16, 0);
    EXPECT_TRUE(cell_is(15, 0, colors.bg));
    EXPECT_TRUE(cell_shows(16, 0, 'q', colors));
}

TEST_F(TextTest, DirtyRowsCoverTheCellRowsPrinted) {
    // Mode 13: 40 x 25 cells of 8 x 8 pixels.
    const struct {
        const char* name;
        int32_t row, col;  // 1-based start
        std::string text;
        int32_t first_row, end_row;  // cell rows marked: [first_row, end_row)
    } cases[] = {
        {"one row", 3, 1, "ab", 2, 3},
        {"two rows", 3, 1, "a\nb", 2, 4},
        {"wrap before the first byte", 3, 41, "x", 3, 4},
        {"wrap after the first byte", 3, 40, "xy", 2, 4},
        {"tab", 3, 1, "\t", 2, 3},
        {"nothing", 3, 1, "", 0, 0},
        {"scroll", 25, 1, "\n", 0, 25},
        {"cursor far below", 1000, 1000, "", 0, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(MODE_13);
        gfx_set_cursor_pos(c.row, c.col);
        print(c.text);
        EXPECT_TRUE(dirty_rows_are(c.first_row * 8, c.end_row * 8));
    }
}

TEST_F(TextTest, NoDirtyRowsWhileDrawingIntoAHiddenPage) {
    set(MODE_13, 2);
    set_pages(1, 0);
    clear_dirty();
    const Colors colors = colors_for_depth(8);
    use_colors(colors);
    print("A\n");
    EXPECT_TRUE(cell_shows(0, 0, 'A', colors, 1));
    EXPECT_TRUE(area_is(0, 0, 320, 200, 0, 0));
    gfx_clear_screen(0);
    gfx_set_cursor_pos(25, 1);
    print("\n");
    EXPECT_TRUE(dirty_rows_are(0, 0));
}

TEST_F(TextTest, DrawingTakesTheBracketOnceAndLeavesItClear) {
    set(MODE_13);
    print("abc\n");
    gfx_clear_screen(-1);
    EXPECT_EQ(call_sequence(), (std::vector<std::string>{"lock", "unlock", "lock", "unlock"}));
    EXPECT_EQ(gfx_state->state_flags & (STATE_LOCKED | STATE_AUTO_LOCK), 0u);
}

TEST_F(TextTest, SetCursorPosAndTheGetters) {
    set(MODE_13);
    const struct {
        int32_t row, col, result, x, y;
    } steps[] = {
        {0, 5, 0x0105, 4, 0},          // only the column
        {3, 0, 0x0305, 4, 2},          // only the row
        {-1, -7, 0x0305, 4, 2},        // nothing
        {300, 256, 0x2C00, 255, 299},  // no bound; the packed result keeps the low bytes
        {25, 40, 0x1928, 39, 24},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.row << ", " << s.col);
        EXPECT_EQ(gfx_set_cursor_pos(s.row, s.col), s.result);
        expect_cursor(s.x, s.y);
        EXPECT_EQ(output_column(0), s.x);
        EXPECT_EQ(gfx_get_cursor_col(), s.x + 1);
        EXPECT_EQ(gfx_get_cursor_row(), s.y + 1);
        int32_t col = 0, row = 0;
        gfx_get_cursor_pos(&col, &row);
        EXPECT_EQ(col, s.x + 1);
        EXPECT_EQ(row, s.y + 1);
    }
    int32_t cols = 0, rows = 0;
    gfx_get_text_size(&cols, &rows);
    EXPECT_EQ(cols, 40);
    EXPECT_EQ(rows, 25);
    gfx_get_cursor_pos(nullptr, &rows);
    EXPECT_EQ(rows, 25);
    gfx_get_cursor_pos(&cols, nullptr);
    EXPECT_EQ(cols, 40);
    gfx_get_text_size(nullptr, nullptr);
    gfx_get_text_size(&cols, nullptr);
    EXPECT_EQ(cols, 40);
    EXPECT_TRUE(driver_calls.empty());  // neither the cursor nor the getters lock
}

TEST_F(TextTest, SetTextSizeInA640x480Mode) {
    // Mode 18: 640 x 480, 16-row font, 80 x 30 cells.
    const ModeCase mode_18 = {"mode 18", 18, 0, 0, 0};
    const struct {
        int32_t cols, rows;
        const FontDesc* font;  // null: nothing changes
        int32_t text_cols, text_rows;
    } cases[] = {
        {80, 30, &font_16, 80, 30}, {80, 34, &font_14, 80, 34}, {80, 40, nullptr, 0, 0}, {0, 0, nullptr, 0, 0},
        {0, 60, &font_8, 80, 60},   {64, 0, nullptr, 0, 0},     {71, 0, nullptr, 0, 0},  {75, 0, &font_16, 75, 30},
        {-5, 30, &font_16, 80, 30}, {80, -1, &font_16, 80, 30}, {81, 30, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cols << " x " << c.rows);
        set(mode_18);
        gfx_state->bg_color = 3;
        gfx_set_cursor_pos(5, 5);
        EXPECT_EQ(gfx_set_text_size(c.cols, c.rows), (480 << 16) | 640);
        if (c.font) {
            EXPECT_EQ(gfx_state->font, c.font);
            EXPECT_EQ(gfx_state->text_cols, c.text_cols);
            EXPECT_EQ(gfx_state->text_rows, c.text_rows);
            EXPECT_TRUE(area_is(0, 0, 640, 480, 3));  // the viewport was cleared
            expect_cursor(0, 0);
        } else {
            EXPECT_EQ(gfx_state->font, &font_16);
            EXPECT_EQ(gfx_state->text_cols, 80);
            EXPECT_EQ(gfx_state->text_rows, 30);
            EXPECT_TRUE(area_is(0, 0, 640, 480, 0));
            expect_cursor(4, 4);
        }
    }
}

// Every numbered mode's grid, and every grid set_text_size accepts in it, lies within the page;
// printing a full screen and a tab in the last cell of each mode stays within it too.
TEST_F(TextTest, EveryGridFitsItsPage) {
    FailureTally tally;
    for (int32_t mode = 1; mode < MODE_TABLE_SIZE; ++mode) {
        if (mode_table[mode].width == -1) {
            continue;
        }
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        set({"numbered", mode, 0, 0, 0});
        const GfxState* s = gfx_state;
        EXPECT_LE(s->text_cols * 8, s->width);
        EXPECT_LE(s->text_rows * s->font->height, s->height);
        print(std::string(static_cast<size_t>(s->text_cols) * s->text_rows, 'W') + "\n");
        gfx_set_cursor_pos(s->text_rows, s->text_cols);
        print("\tw");

        for (int32_t cols = 0; cols <= s->width / 8 + 1; ++cols) {
            for (int32_t rows = 0; rows <= s->height / 8 + 1; ++rows) {
                const FontDesc* font = s->font;
                const int32_t text_cols = s->text_cols;
                const int32_t text_rows = s->text_rows;
                gfx_set_text_size(cols, rows);
                if (s->font != font || s->text_cols != text_cols || s->text_rows != text_rows) {
                    tally.check(s->text_cols * 8 <= s->width && s->text_rows * s->font->height <= s->height,
                                "mode " + std::to_string(mode) + ", " + std::to_string(cols) + " x " +
                                    std::to_string(rows) + " gives a grid of " + std::to_string(s->text_cols) + " x " +
                                    std::to_string(s->text_rows) + " cells of " + std::to_string(s->font->height) +
                                    " rows");
                }
            }
        }
    }
    EXPECT_TRUE(tally.none_failed());
}

TEST_F(TextTest, SetColorFollowsTheModesColourRules) {
    const struct {
        ModeCase mode;
        int32_t fg, bg;
        int32_t result;               // packed colours before the call
        uint32_t fg_color, bg_color;  // after it
        uint32_t palette0, palette1;  // after it, in the indexed modes with a palette change
    } cases[] = {
        // Mode 1: bg 2 picks the second colour set, fg the colour of palette slot 0.
        {{"mode 1", 1, 0, 0, 0}, 5, 2, 3, 3, 0, 0xAA00AA, 0x55FF55},
        // Modes 7..9: fg is masked to 16 colours, bg goes to palette slot 0.
        {{"mode 7", 7, 0, 0, 0}, 0x1F, 4, 15, 15, 0, 0x0000AA, 0xAA0000},
        {{"mode 9", 9, 0, 0, 0}, 3, 63, 15, 3, 0, 0xFFFFFF, 0xAA0000},
        // The rest: masked pixel values, or colours converted to the pixel format.
        {MODE_13, 0x1FF, 0x102, 15, 0xFF, 2, 0, 0},
        {{"mode 12, 4-bit", 12, 0, 0, 0}, 0x1A, 0x13, 15, 0xA, 0x3, 0, 0},
        {{"16-bit", -1, 16, 320, 200}, 0x00FF8040, 0x000000FF, 0xFFFF, 0xFC08, 0x001F, 0, 0},
        {{"32-bit", -1, 32, 320, 200}, 0x00123456, 0x00ABCDEF, -1, 0x00123456, 0x00ABCDEF, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode.name);
        set(c.mode);
        const bool palette_changes = c.palette0 || c.palette1;
        EXPECT_EQ(gfx_set_color(c.fg, c.bg), c.result);
        EXPECT_EQ(gfx_state->fg_color, c.fg_color);
        EXPECT_EQ(gfx_state->bg_color, c.bg_color);
        if (palette_changes) {
            EXPECT_EQ(gfx_state->palette[0], c.palette0);
            EXPECT_EQ(gfx_state->palette[1], c.palette1);
        }
        // (-1, -1) changes nothing and reports the colours.
        uint32_t palette[256];
        std::memcpy(palette, gfx_state->palette, sizeof palette);
        driver_calls.clear();
        EXPECT_EQ(gfx_set_color(-1, -1), static_cast<int32_t>(c.bg_color << 16 | c.fg_color));
        EXPECT_EQ(gfx_state->fg_color, c.fg_color);
        EXPECT_EQ(gfx_state->bg_color, c.bg_color);
        EXPECT_EQ(std::memcmp(palette, gfx_state->palette, sizeof palette), 0);
        EXPECT_TRUE(driver_calls.empty());
    }
}

TEST_F(TextTest, ReadLineEditsAndEndsWithEnter) {
    const int32_t BS = 8, ENTER = 13;
    const struct {
        const char* name;
        int32_t size;
        std::vector<int32_t> keys;
        std::string line;
    } cases[] = {
        {"buffer full before Enter", 4, {'a', 'b', 'c', ENTER}, "abc"},
        {"Enter stored", 4, {'a', ENTER}, "a\r"},
        {"a fourth character is ignored when full", 4, {'a', 'b', 'c', 'd', BS, 'e', ENTER}, "abe"},
        {"backspaces", 8, {'a', 'b', BS, BS, 'c', ENTER}, "c\r"},
        {"backspace on an empty line", 8, {BS, BS, 'a', ENTER}, "a\r"},
        {"extended keys and bell ignored", 8, {257, 'a', 7, 256, 'b', 300, ENTER}, "ab\r"},
        {"only room for the zero", 1, {'x', ENTER}, ""},
        {"high characters", 8, {0xE9, 0xFF, ENTER}, "\xE9\xFF\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(MODE_13);
        type_keys(c.keys);
        std::vector<char> buffer(static_cast<size_t>(c.size), '?');
        EXPECT_EQ(gfx_read_line(buffer.data(), c.size), buffer.data());
        EXPECT_EQ(std::string(buffer.data()), c.line);
        EXPECT_EQ(ring_count(), 0);
        EXPECT_TRUE(pending_keys.empty());
    }
}

TEST_F(TextTest, ReadLineShowsTheLineAndMovesToTheNextRow) {
    set(MODE_13);
    const Colors colors = colors_for_depth(8);
    use_colors(colors);
    type_keys(keys_of("ab\bc\r"));
    char buffer[16];
    ASSERT_EQ(gfx_read_line(buffer, 16), buffer);
    EXPECT_EQ(std::string(buffer), "ac\r");
    EXPECT_TRUE(cell_shows(0, 0, 'a', colors));
    EXPECT_TRUE(cell_shows(1, 0, 'c', colors));
    EXPECT_TRUE(cell_is(2, 0, colors.bg));  // the space over the block
    EXPECT_TRUE(cell_is(3, 0, 0));          // never reached
    expect_cursor(0, 1);
    // The lock is taken only around drawing and polling, never across a wait.
    const std::vector<std::string> calls = call_sequence();
    ASSERT_FALSE(calls.empty());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i], i % 2 == 0 ? "lock" : "unlock") << i;
    }
    EXPECT_EQ(gfx_state->state_flags & (STATE_LOCKED | STATE_AUTO_LOCK), 0u);
}

TEST_F(TextTest, ReadLineBackspacesPastTheFirstColumn) {
    set(MODE_13);
    const Colors colors = colors_for_depth(8);
    use_colors(colors);
    // From the last column of row 1: "a" fills it, "b" wraps to row 2; two backspaces return
    // to the last column of row 1.
    gfx_set_cursor_pos(1, 40);
    type_keys({'a', 'b', 8, 8, 'c', 13});
    char buffer[8];
    ASSERT_EQ(gfx_read_line(buffer, 8), buffer);
    EXPECT_EQ(std::string(buffer), "c\r");
    EXPECT_TRUE(cell_shows(39, 0, 'c', colors));
    EXPECT_TRUE(cell_is(0, 1, colors.bg));  // "b", then the block, erased
    EXPECT_TRUE(cell_is(1, 1, colors.bg));
    EXPECT_TRUE(cell_is(2, 1, 0));
    expect_cursor(0, 2);  // Enter after the block that had wrapped to row 2
}

TEST_F(TextTest, ReadLineBackspacingAboveTheTopRowStopsAtTheTopLeftCell) {
    // An 8 x 2 grid: 24 characters scroll the first 16 away; the ninth backspace would take
    // the cursor above the top row, so it stays at the top-left cell.
    set({"64 x 16", -1, 8, 64, 16});
    use_colors({15, 1});
    std::vector<int32_t> keys = keys_of("abcdefghijklmnopqrstuvwx");
    keys.insert(keys.end(), 9, 8);
    keys.push_back(13);
    type_keys(keys);
    char buffer[64];
    ASSERT_EQ(gfx_read_line(buffer, 64), buffer);
    EXPECT_EQ(std::string(buffer), "abcdefghijklmno\r");
    expect_cursor(0, 1);
    EXPECT_TRUE(area_is(0, 0, 64, 16, 1));
}

TEST_F(TextTest, ReadLineRefusesWhatCannotHoldALine) {
    set(MODE_13);
    post_key('a');
    char buffer[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(gfx_read_line(buffer, 0), nullptr);
    EXPECT_EQ(gfx_read_line(buffer, -3), nullptr);
    EXPECT_EQ(gfx_read_line(nullptr, 4), nullptr);
    EXPECT_EQ(buffer[0], '?');
    EXPECT_EQ(gfx_key_hit(), 1);  // no key was taken
}

TEST_F(TextTest, OperationsGoThroughTheHooksOnlyWhileAModeIsSet) {
    set(MODE_13);
    const Colors colors = colors_for_depth(8);
    use_colors(colors);
    console_hooks.print_text("AB", 2);
    EXPECT_TRUE(cell_shows(1, 0, 'B', colors));
    EXPECT_EQ(get_cursor_col(), 3);  // the runtime's operation, through slot 7
    EXPECT_EQ(console_hooks.set_cursor_pos(2, 7), 0x0207);
    EXPECT_EQ(output_column(0), 6);
    EXPECT_EQ(console_hooks.get_cursor_row(), 2);
    EXPECT_EQ(console_hooks.set_text_size(0, 0), (200 << 16) | 320);
    post_key('z');
    post_key(13);
    char buffer[4];
    EXPECT_EQ(console_hooks.read_line(buffer, 4), buffer);
    EXPECT_EQ(std::string(buffer), "z\r");

    set_screen_mode(0, 0, 0, 0, 0);
    EXPECT_EQ(console_hooks.clear_screen, nullptr);
    EXPECT_EQ(console_hooks.print_text, nullptr);
    EXPECT_EQ(console_hooks.read_line, nullptr);
    // Called without a mode, each does nothing or gives its no-mode value.
    gfx_print_text("x", 1);
    gfx_clear_screen(0);
    EXPECT_EQ(gfx_set_color(1, 2), 0);
    EXPECT_EQ(gfx_set_cursor_pos(1, 1), 0);
    EXPECT_EQ(gfx_set_text_size(80, 25), 0);
    EXPECT_EQ(gfx_get_cursor_col(), 0);
    EXPECT_EQ(gfx_get_cursor_row(), 0);
    int32_t cols = -7, rows = -7;
    gfx_get_cursor_pos(&cols, &rows);
    gfx_get_text_size(&cols, &rows);
    EXPECT_EQ(cols, -7);
    EXPECT_EQ(rows, -7);
    EXPECT_EQ(gfx_read_line(buffer, 4), nullptr);
}

// A cursor far outside the grid is repaired by scrolling and wrapping before anything is drawn.
TEST_F(TextTest, CursorFarOutsideTheGridScrollsAndWraps) {
    set(MODE_13);
    const Colors colors = colors_for_depth(8);
    use_colors(colors);
    print("top");
    gfx_set_cursor_pos(1000, 1000);
    print("ab");
    EXPECT_TRUE(cell_shows(0, 24, 'a', colors));
    EXPECT_TRUE(cell_shows(1, 24, 'b', colors));
    EXPECT_TRUE(cell_is(0, 0, 0));  // "top" scrolled out; the empty row 1 took its place
    expect_cursor(2, 24);
}

// cursor_back from the top-left cell leaves the cursor above the grid; printing there draws on
// the top row instead of above the page.
TEST_F(TextTest, CursorAboveTheGridPrintsOnTheTopRow) {
    set(MODE_13);
    const Colors colors = colors_for_depth(8);
    use_colors(colors);
    cursor_back();
    expect_cursor(39, -1);
    print("A");
    EXPECT_TRUE(cell_shows(39, 0, 'A', colors));
    expect_cursor(40, 0);
    EXPECT_TRUE(dirty_rows_are(0, 8));
    EXPECT_TRUE(area_is(0, 0, 312, 200, 0));
}

// A tab in the last column of a grid whose width is not a multiple of 64 pixels would reach
// past the right edge of the page (into the next row, or past the page's end on the last row);
// it paints up to the edge only.
TEST_F(TextTest, TabFillStopsAtTheRightEdgeOfThePage) {
    const struct {
        ModeCase mode;
        int32_t row;  // 1-based; the column is the grid's last
    } cases[] = {
        {{"100 x 96, 12 x 12 cells", -1, 32, 100, 96}, 12},
        {{"mode 15, 50 x 37 cells", 15, 0, 0, 0}, 1},
        {{"mode 19, 100 x 37 cells", 19, 0, 0, 0}, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode.name);
        set(c.mode);
        gfx_state->bg_color = 1;
        const int32_t h = glyph_height();
        const int32_t cols = gfx_state->text_cols;
        gfx_set_cursor_pos(c.row, cols);
        print("\t");
        EXPECT_EQ(gfx_state->cursor_x, (cols + 7) & ~7);
        const int32_t y0 = (c.row - 1) * h;
        EXPECT_TRUE(area_is((cols - 1) * 8, y0, gfx_state->width, y0 + h, 1));
        EXPECT_TRUE(area_is(0, 0, gfx_state->width, y0, 0));
        EXPECT_TRUE(area_is(0, y0, (cols - 1) * 8, y0 + h, 0));
        EXPECT_TRUE(area_is(0, y0 + h, gfx_state->width, gfx_state->height, 0));
    }
}

// A mode a few pixels small has a grid without cells; text output then draws nothing.
TEST_F(TextTest, GridWithoutCellsTakesNoText) {
    const ModeCase cases[] = {
        {"4 x 4", -1, 8, 4, 4},
        {"64 x 4", -1, 8, 64, 4},
        {"4 x 64", -1, 8, 4, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(c);
        gfx_state->bg_color = 1;
        print("ab\n\tc\rd");
        gfx_set_cursor_pos(3, 3);
        print("e");
        cursor_back();
        print("f");
        EXPECT_TRUE(area_is(0, 0, gfx_state->width, gfx_state->height, 0));
        EXPECT_TRUE(dirty_rows_are(0, 0));
        type_keys(keys_of("ab\b\r"));
        char buffer[8];
        EXPECT_EQ(gfx_read_line(buffer, 8), buffer);
        EXPECT_EQ(std::string(buffer), "a\r");
        EXPECT_TRUE(area_is(0, 0, gfx_state->width, gfx_state->height, 0));
    }
}

}  // namespace
