// The OpenGL display driver: a window (or a full-screen display mode) with a double-buffered
// RGBA pixel format and a rendering context current on the program thread. The program draws
// with OpenGL itself; flip reads the keyboard, pumps the window's messages and swaps buffers.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gfx/drivers/driver.h"

using WglCreateContextFn = HGLRC(WINAPI*)(HDC);
using WglMakeCurrentFn = BOOL(WINAPI*)(HDC, HGLRC);
using WglDeleteContextFn = BOOL(WINAPI*)(HGLRC);

extern const DisplayDriver opengl_driver;

extern HMODULE opengl_library;
// WGL entry points taken by name from opengl_library.
extern WglCreateContextFn wgl_create_context;
extern WglMakeCurrentFn wgl_make_current;
extern WglDeleteContextFn wgl_delete_context;
extern HDC device_context;
extern HGLRC render_context;

constexpr DWORD OPENGL_WINDOW_STYLE =
    WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD OPENGL_CREATE_STYLE = WS_VISIBLE | OPENGL_WINDOW_STYLE;
constexpr DWORD OPENGL_FULLSCREEN_STYLE = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// The pixel format that opengl_init asks for with this depth and these mode flags.
PIXELFORMATDESCRIPTOR opengl_pixel_format(int32_t depth, int32_t flags);

int32_t opengl_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                    int32_t flags);
void opengl_exit();
void opengl_flip();
int32_t* opengl_fetch_modes(int32_t depth, int32_t* count);
int32_t opengl_window_setup();
void opengl_restore_mode();
