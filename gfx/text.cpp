// Text output in graphics modes: a grid of 8-pixel-wide cells as high as the mode's font,
// drawn into the screen's work page, with a cursor, colours, scrolling and a line editor.
//
// The cursor may stand anywhere (set_cursor_pos sets no bound, cursor_back may leave the top
// row); printing repairs it before anything is drawn: a row below the grid scrolls, a column
// past its end wraps, and a row above the grid is taken as row 0. Everything printing writes
// lies inside the text grid, and the grid inside the page, so no pixel and no dirty-row flag
// outside the page is ever touched.
#include "gfx/text.h"

#include <cstddef>
#include <cstring>

#include "gfx/image.h"
#include "gfx/input.h"
#include "gfx/palette.h"
#include "gfx/state.h"
#include "runtime/console.h"

namespace {

constexpr int32_t CELL_WIDTH = 8;
constexpr uint8_t DIRTY = 0xFF;
constexpr int32_t CONSOLE_FILE = 0;

constexpr char KEY_BACKSPACE = 8;
constexpr char KEY_BELL = 7;
constexpr char KEY_TAB = 9;
constexpr char KEY_LINE_FEED = 10;
constexpr char KEY_ENTER = 13;

constexpr unsigned char BLOCK_GLYPH = 219;
const char CURSOR_TEXT[] = {static_cast<char>(BLOCK_GLYPH), 0};
// Shown after a backspace: the block on the freed cell and a space over the old block.
const char ERASE_TEXT[] = {static_cast<char>(BLOCK_GLYPH), ' ', 0};

int32_t glyph_height() {
    return gfx_state->font->height;
}

// Whether the grid has at least one cell and lies within the page. Every grid a mode or
// set_text_size makes does; printing refuses any other (a mode a few pixels small has none).
bool grid_usable() {
    const GfxState* s = gfx_state;
    return s->font && s->text_cols >= 1 && s->text_rows >= 1 &&
           static_cast<int64_t>(s->text_cols) * CELL_WIDTH <= s->width &&
           static_cast<int64_t>(s->text_rows) * s->font->height <= s->height;
}

bool work_page_is_visible() {
    return gfx_state->line_table[0] == gfx_state->visible_page;
}

// Marks pixel rows y0 .. y1 - 1 as changed, limited to the rows of the page.
void mark_dirty(int32_t y0, int32_t y1) {
    if (y0 < 0) {
        y0 = 0;
    }
    if (y1 > gfx_state->height) {
        y1 = gfx_state->height;
    }
    if (y1 > y0) {
        mem_fill(gfx_state->dirty_lines + y0, DIRTY, static_cast<size_t>(y1 - y0));
    }
}

uint8_t* pixel_address(int32_t x, int32_t y) {
    return gfx_state->line_table[y] + static_cast<size_t>(x) * gfx_state->bytes_per_pixel;
}

// Paints the cells from the cursor up to (not including) column `to` of the cursor's row in
// bg_color. A tab near the end of a grid narrower than a multiple of 8 can reach past the
// page's right edge; the fill stops there instead of running into the next pixel row.
void fill_to_column(int32_t to) {
    const GfxState* s = gfx_state;
    const int32_t h = glyph_height();
    const int32_t x0 = s->cursor_x * CELL_WIDTH;
    int64_t x1 = static_cast<int64_t>(to) * CELL_WIDTH;
    if (x1 > s->width) {
        x1 = s->width;
    }
    if (x1 <= x0) {
        return;
    }
    const int32_t count = static_cast<int32_t>(x1 - x0);
    for (int32_t i = 0; i < h; ++i) {
        fill_pixels(pixel_address(x0, s->cursor_y * h + i), s->bg_color, count);
    }
}

// The part of gfx_print_text that runs inside the bracket, for a usable grid.
void print_bytes(const unsigned char* text, int32_t length) {
    GfxState* s = gfx_state;
    // A cursor that cursor_back took above the top row prints on row 0. (A negative column
    // cannot arise in a grid with cells; it is clamped all the same.)
    if (s->cursor_y < 0) {
        s->cursor_y = 0;
    }
    if (s->cursor_x < 0) {
        s->cursor_x = 0;
    }
    int32_t first = s->cursor_y;
    int32_t rows = 0;
    scroll_if_needed(&first, &rows);
    for (int32_t k = 0; k < length; ++k) {
        if (s->cursor_x >= s->text_cols) {
            // The deferred wrap of a character drawn in the last column.
            ++s->cursor_y;
            if (k == 0) {
                ++first;
            }
            ++rows;
            s->cursor_x = 0;
            scroll_if_needed(&first, &rows);
        }
        const unsigned char c = text[k];
        if (c == KEY_LINE_FEED || c == KEY_ENTER) {
            if (c == KEY_ENTER && k + 1 < length && text[k + 1] == KEY_LINE_FEED) {
                ++k;
            }
            s->cursor_x = 0;
            ++s->cursor_y;
            ++rows;
            scroll_if_needed(&first, &rows);
        } else if (c == KEY_TAB) {
            const int32_t t = (s->cursor_x + CELL_WIDTH) & ~(CELL_WIDTH - 1);
            fill_to_column(t);
            s->cursor_x = t;
            if (rows == 0) {
                rows = 1;
            }
        } else {
            draw_glyph(c);
            ++s->cursor_x;
            if (rows == 0) {
                rows = 1;
            }
        }
    }
    if (work_page_is_visible()) {
        const int32_t h = glyph_height();
        mark_dirty(first * h, (first + rows) * h);
    }
}

}  // namespace

void print_cstr(const char* text) {
    if (!text) {
        return;
    }
    gfx_print_text(text, static_cast<int32_t>(std::strlen(text)));
}

void cursor_back() {
    GfxState* s = gfx_state;
    --s->cursor_x;
    if (s->cursor_x < 0) {
        s->cursor_x = s->text_cols - 1;
        --s->cursor_y;
    }
}

void draw_glyph(int32_t code) {
    const GfxState* s = gfx_state;
    const int32_t h = glyph_height();
    // Only a cell wholly inside the page is drawn.
    if (s->cursor_x < 0 || s->cursor_y < 0 || (static_cast<int64_t>(s->cursor_x) + 1) * CELL_WIDTH > s->width ||
        (static_cast<int64_t>(s->cursor_y) + 1) * h > s->height) {
        return;
    }
    const int32_t x0 = s->cursor_x * CELL_WIDTH;
    const int32_t y0 = s->cursor_y * h;
    const uint8_t* glyph = s->font->glyphs + static_cast<size_t>(code & 0xFF) * h;
    for (int32_t i = 0; i < h; ++i) {
        const uint8_t bits = glyph[i];
        for (int32_t j = 0; j < CELL_WIDTH; ++j) {
            put_pixel(x0 + j, y0 + i, (bits >> j) & 1 ? s->fg_color : s->bg_color);
        }
    }
}

void scroll_if_needed(int32_t* first, int32_t* rows) {
    GfxState* s = gfx_state;
    if (s->cursor_y < s->text_rows || !grid_usable()) {
        return;
    }
    *first = 0;
    *rows = s->text_rows;
    const int32_t h = glyph_height();
    // Moved one cell row at a time: each copy's source and destination are adjacent, never
    // overlapping, so the result is that of one forward copy whatever mem_copy is.
    const int32_t cell_row_pixels = h * s->width;
    for (int32_t r = 0; r + 1 < s->text_rows; ++r) {
        copy_pixels(s->line_table[r * h], s->line_table[(r + 1) * h], cell_row_pixels);
    }
    fill_pixels(s->line_table[(s->text_rows - 1) * h], s->bg_color, cell_row_pixels);
    s->cursor_y = s->text_rows - 1;
}

void gfx_print_text(const char* text, int32_t length) {
    if (!gfx_state || !grid_usable()) {
        return;
    }
    if (!text || length < 0) {
        length = 0;
    }
    set_target(nullptr);
    gfx_auto_lock();
    print_bytes(reinterpret_cast<const unsigned char*>(text), length);
    gfx_auto_unlock();
}

void gfx_clear_screen(int32_t mode) {
    GfxState* s = gfx_state;
    if (!s) {
        return;
    }
    set_target(nullptr);
    gfx_auto_lock();
    int32_t y0;
    int32_t y1;
    if (mode == 0) {
        fill_pixels(s->line_table[0], s->bg_color, s->width * s->height);
        y0 = 0;
        y1 = s->height;
    } else {
        // The screen's viewport; limited to the page, which it always fills in this system.
        const int32_t x0 = s->view_x > 0 ? s->view_x : 0;
        const int64_t x_end = static_cast<int64_t>(s->view_x) + s->view_w;
        const int32_t x1 = x_end < s->width ? static_cast<int32_t>(x_end) : s->width;
        y0 = s->view_y > 0 ? s->view_y : 0;
        const int64_t y_end = static_cast<int64_t>(s->view_y) + s->view_h;
        y1 = y_end < s->height ? static_cast<int32_t>(y_end) : s->height;
        for (int32_t y = y0; x1 > x0 && y < y1; ++y) {
            fill_pixels(pixel_address(x0, y), s->bg_color, x1 - x0);
        }
    }
    if (work_page_is_visible()) {
        mark_dirty(y0, y1);
    }
    gfx_auto_unlock();
    s->cursor_x = 0;
    s->cursor_y = 0;
    s->last_x = static_cast<float>(s->width / 2);
    s->last_y = static_cast<float>(s->height / 2);
}

int32_t gfx_set_color(int32_t fg, int32_t bg) {
    GfxState* s = gfx_state;
    if (!s) {
        return 0;
    }
    const int32_t previous = static_cast<int32_t>((s->bg_color << 16) | s->fg_color);
    switch (s->mode_number) {
        case 1:
            // Slot 0 (the background) shows colour fg of the colour set bg chose.
            if (bg >= 0) {
                change_palette(-4 + (bg & 3), 0, 0, 0);
            }
            if (fg >= 0) {
                change_palette(0, fg, -1, -1);
            }
            break;
        case 7:
        case 8:
        case 9:
            if (fg >= 0) {
                s->fg_color = static_cast<uint32_t>(fg) & 15;
            }
            if (bg >= 0) {
                change_palette(0, bg, -1, -1);
            }
            break;
        default: {
            auto to_pixel = [s](int32_t value) {
                const uint32_t v = static_cast<uint32_t>(value);
                if (s->depth > 8) {
                    return rgb_to_pixel(v, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
                }
                return v & s->color_mask;
            };
            if (fg >= 0) {
                s->fg_color = to_pixel(fg);
            }
            if (bg >= 0) {
                s->bg_color = to_pixel(bg);
            }
            break;
        }
    }
    return previous;
}

int32_t gfx_set_cursor_pos(int32_t row, int32_t col) {
    GfxState* s = gfx_state;
    if (!s) {
        return 0;
    }
    if (col > 0) {
        s->cursor_x = col - 1;
    }
    if (row > 0) {
        s->cursor_y = row - 1;
    }
    set_output_column(CONSOLE_FILE, s->cursor_x);
    const uint32_t packed_row = (static_cast<uint32_t>(s->cursor_y) + 1) & 0xFF;
    const uint32_t packed_col = (static_cast<uint32_t>(s->cursor_x) + 1) & 0xFF;
    return static_cast<int32_t>(packed_row << 8 | packed_col);
}

int32_t gfx_set_text_size(int32_t cols, int32_t rows) {
    GfxState* s = gfx_state;
    if (!s) {
        return 0;
    }
    const int32_t result =
        static_cast<int32_t>(static_cast<uint32_t>(s->height) << 16 | static_cast<uint32_t>(s->width));
    if (cols == 0 && rows == 0) {
        return result;
    }
    const int32_t w = cols > 0 ? s->width / cols : CELL_WIDTH;
    const int32_t c = rows > 0 ? s->height / rows : s->font->height;
    const FontDesc* font = nullptr;
    switch (c) {
        case 8:
            font = &font_8;
            break;
        case 14:
            font = &font_14;
            break;
        case 16:
            font = &font_16;
            break;
        default:
            break;
    }
    if (w != CELL_WIDTH || !font) {
        return result;
    }
    if (cols > 0) {
        s->text_cols = cols;
    }
    if (rows > 0) {
        s->text_rows = rows;
    }
    s->font = font;
    gfx_clear_screen(-1);
    return result;
}

int32_t gfx_get_cursor_col() {
    return gfx_state ? gfx_state->cursor_x + 1 : 0;
}

int32_t gfx_get_cursor_row() {
    return gfx_state ? gfx_state->cursor_y + 1 : 0;
}

void gfx_get_cursor_pos(int32_t* col, int32_t* row) {
    if (!gfx_state) {
        return;
    }
    if (col) {
        *col = gfx_state->cursor_x + 1;
    }
    if (row) {
        *row = gfx_state->cursor_y + 1;
    }
}

void gfx_get_text_size(int32_t* cols, int32_t* rows) {
    if (!gfx_state) {
        return;
    }
    if (cols) {
        *cols = gfx_state->text_cols;
    }
    if (rows) {
        *rows = gfx_state->text_rows;
    }
}

char* gfx_read_line(char* buffer, int32_t size) {
    // Without a buffer that holds at least the terminating zero no line can be returned.
    if (!gfx_state || !buffer || size < 1) {
        return nullptr;
    }
    int32_t n = 0;
    const char* show = CURSOR_TEXT;
    for (;;) {
        print_cstr(show);
        if (show == ERASE_TEXT) {
            cursor_back();
            show = CURSOR_TEXT;
        }
        cursor_back();  // onto the block

        const int32_t code = gfx_wait_key();
        if (code > 255) {
            continue;  // extended keys and the window's close request
        }
        if (code == KEY_BACKSPACE) {
            if (n > 0) {
                show = ERASE_TEXT;
                cursor_back();
                if (gfx_state->cursor_y < 0) {
                    gfx_state->cursor_x = 0;
                    gfx_state->cursor_y = 0;
                    show = CURSOR_TEXT;
                }
                --n;
            }
            continue;
        }
        if (code == KEY_BELL) {
            continue;
        }
        if (n >= size - 1) {
            if (code == KEY_ENTER) {
                break;  // a full buffer still ends the line, without the 13
            }
            continue;
        }
        if (code == KEY_ENTER) {
            print_cstr(" ");  // takes the block away
            cursor_back();
        }
        const char byte = static_cast<char>(code);
        buffer[n++] = byte;
        gfx_print_text(&byte, 1);
        if (code == KEY_ENTER) {
            break;
        }
    }
    buffer[n] = 0;
    return buffer;
}
