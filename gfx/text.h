// Text output in graphics modes: the operations installed into ConsoleHooks slots 3..12.
#pragma once

#include <cstdint>

void gfx_clear_screen(int32_t mode);
int32_t gfx_set_color(int32_t fg, int32_t bg);
int32_t gfx_set_cursor_pos(int32_t row, int32_t col);
int32_t gfx_set_text_size(int32_t cols, int32_t rows);
int32_t gfx_get_cursor_col();
int32_t gfx_get_cursor_row();
void gfx_get_cursor_pos(int32_t* col, int32_t* row);
void gfx_get_text_size(int32_t* cols, int32_t* rows);
void gfx_print_text(const char* text, int32_t length);
char* gfx_read_line(char* buffer, int32_t size);

void print_cstr(const char* text);
void cursor_back();
void draw_glyph(int32_t code);
void scroll_if_needed(int32_t* first, int32_t* rows);
