/// @file
/// Text output in graphics modes: the operations installed into ConsoleHooks slots 3..12.
#pragma once

#include <cstdint>

/// Clears the screen's work page or its viewport to the background colour, and puts the text
/// cursor at the top left (the graphics point at the middle of the screen). Does nothing without
/// a mode.
/// @param mode 0 the whole page, any other value the viewport.
void gfx_clear_screen(int32_t mode);
/// Sets the text colours. In modes set by size and in the 256-colour modes a colour is a pixel
/// value: 0x00RRGGBB in 16- and 32-bit modes (converted to 5-6-5 in 16-bit ones), a palette
/// index otherwise. Mode 1 changes its palette instead (bg chooses one of four colour sets, fg
/// the background colour); modes 7 to 9 take fg as an index 0..15 and bg into palette slot 0.
/// Without a mode it does nothing and returns 0.
/// @param fg The foreground; negative leaves it.
/// @param bg The background; negative leaves it.
/// @return The previous colours: background << 16 | foreground (32 bits).
int32_t gfx_set_color(int32_t fg, int32_t bg);
/// Moves the text cursor; printing wraps and scrolls an out-of-range position back onto the grid.
/// Without a mode it does nothing and returns 0.
/// @param row The row, 1-based; 0 or negative leaves it.
/// @param col The column, 1-based; 0 or negative leaves it.
/// @return The new position: (row & 0xFF) << 8 | (column & 0xFF), both 1-based.
int32_t gfx_set_cursor_pos(int32_t row, int32_t col);
/// Sets the text grid to cells 8 pixels wide and 8, 14 or 16 rows high (the font of that height)
/// and clears the viewport; a size that gives other cells changes nothing. Without a mode it does
/// nothing and returns 0.
/// @param cols Columns (the cell width is the screen width / cols); 0 leaves them.
/// @param rows Rows (the cell height is the screen height / rows); 0 leaves them.
/// @return The screen size in pixels: height << 16 | width.
int32_t gfx_set_text_size(int32_t cols, int32_t rows);
/// The text cursor's column.
/// @return The 1-based column (one past the grid after a character in the last column); 0
///         without a mode.
int32_t gfx_get_cursor_col();
/// The text cursor's row.
/// @return The 1-based row; 0 without a mode.
int32_t gfx_get_cursor_row();
/// The text cursor's position; nothing is stored without a mode.
/// @param col Receives the 1-based column; may be null.
/// @param row Receives the 1-based row; may be null.
void gfx_get_cursor_pos(int32_t* col, int32_t* row);
/// The text grid's size; nothing is stored without a mode.
/// @param cols Receives the columns; may be null.
/// @param rows Receives the rows; may be null.
void gfx_get_text_size(int32_t* cols, int32_t* rows);
/// Prints text at the cursor in the current colours, into the screen's work page: every byte is a
/// glyph of the font except line feed (new line), carriage return (new line; CR LF counts once)
/// and tab (to the next multiple of 8 columns). The cursor wraps at the end of a row before the
/// next glyph, and the text scrolls up at the bottom of the grid. Does nothing without a mode.
/// @param text The bytes.
/// @param length Their count.
void gfx_print_text(const char* text, int32_t length);
/// Reads a line with a block cursor: characters are echoed, backspace erases, Enter ends the line
/// (extended keys and the close request are ignored).
/// @param buffer Receives the line and a NUL; when Enter was accepted with room left, the line
///        ends with byte 13.
/// @param size The buffer's size in bytes, the NUL included.
/// @return @p buffer; null without a mode.
char* gfx_read_line(char* buffer, int32_t size);

/// gfx_print_text() of a C string.
/// @param text The text, NUL-terminated; null prints nothing.
void print_cstr(const char* text);
/// Moves the text cursor one cell back, to the end of the row above from column 0. Needs a mode.
void cursor_back();
/// Draws one glyph at the text cursor (which does not move), all 8 x font-height pixels in the
/// foreground and background colours. Needs a mode; the caller keeps the cursor on the grid.
/// @param code The glyph, 0..255.
void draw_glyph(int32_t code);
/// Scrolls the text grid up by one row when the cursor has passed its last row, and records that
/// the whole grid changed.
/// @param first The first changed text row; set to 0 when the grid scrolled.
/// @param rows The number of changed text rows; set to the grid's rows when it scrolled.
void scroll_if_needed(int32_t* first, int32_t* rows);
