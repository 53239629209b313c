// The SDL framebuffer driver ("SDL"): shows the framebuffer in a window, or full screen in a
// display mode of the mode's width (the picture centred vertically in a taller one). Its update
// thread owns the window: every 10 ms it converts the dirty rows of the visible page with a
// Blitter chosen for the window surface's pixel format, presents the span of changed rows, pumps
// the window's events and refreshes the key states.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "gfx/drivers/driver.h"

extern const DisplayDriver sdl_driver;

// The window's surface as the last set-up found it, and the display rows above the picture (full
// screen in a taller mode; 0 in a window).
extern SDL_Surface* sdl_surface;
extern int32_t sdl_y_offset;

// First and last non-zero byte of dirty[0 .. rows - 1]; false (and nothing stored) when all are
// zero.
bool sdl_dirty_span(const uint8_t* dirty, int32_t rows, int32_t* top, int32_t* bottom);
// The destination of the blitter for a surface format: bits (8, 15, 16, 24 or 32) and whether red
// lies in the lowest field.
void sdl_blit_destination(const SDL_PixelFormat* format, int32_t* bits, int32_t* red_low);

int32_t sdl_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags);
int32_t sdl_window_setup();
void sdl_window_restore();
void sdl_paint();
void sdl_frame();
