// The OpenGL driver on SDL ("OpenGL"): a window (or a full-screen display mode of exactly the
// mode's size) with a double-buffered RGBA OpenGL context current on the program thread, which
// owns the window and pumps its events. The program draws with OpenGL itself; flip pumps the
// events, refreshes the key states and swaps the buffers.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "gfx/drivers/driver.h"

extern const DisplayDriver sdl_opengl_driver;

extern SDL_GLContext sdl_gl_context;

// The depth-buffer sizes tried in turn: the deepest the display offers wins, as a nearest-match
// choice of pixel format would pick it.
constexpr int32_t SDL_GL_DEPTH_SIZES[] = {32, 24, 16};

int32_t sdl_opengl_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                        int32_t flags);
void sdl_opengl_exit();
void sdl_opengl_flip();
int32_t sdl_opengl_window_setup();
void sdl_opengl_restore_mode();
