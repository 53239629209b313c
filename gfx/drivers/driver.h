/// @file
/// The display driver interface: everything that touches the display goes through one of
/// these records.
#pragma once

#include <cstdint>

/// Mode flag: full screen instead of a window.
constexpr uint32_t MODE_FULLSCREEN = 0x1;
/// Mode flag: an OpenGL mode; the program draws with OpenGL and copy_page() swaps the buffers.
constexpr uint32_t MODE_OPENGL = 0x2;
/// Mode flag for OpenGL modes: ask for 8 stencil bits.
constexpr uint32_t MODE_STENCIL_BUFFER = 0x10;
/// Mode flag for OpenGL modes: ask for 32 accumulation bits.
constexpr uint32_t MODE_ACCUM_BUFFER = 0x20;

/// A display driver: a name and the operations through which the graphics core opens, feeds and
/// closes the display. The mode set walks #driver_list until one driver's `init` succeeds; the
/// chosen one serves until the next mode set. `set_window_title`, `fetch_modes` and `flip` may be
/// null.
struct DisplayDriver {
    /// The driver's name ("DirectX", "GDI", "OpenGL" on Windows; "SDL", "OpenGL" natively), as
    /// the environment variable "VOREV" names it and query_screen() reports it.
    const char* name;
    /// Opens the window (or full screen) for a mode: title, width, height in display rows, depth
    /// (8, 16 or 32), refresh rate (0: any), mode flags. Returns 0, or -1 when the driver cannot
    /// serve the request.
    int32_t (*init)(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                    int32_t flags);
    /// Closes everything `init` opened (also after a failed `init`); returns only when no
    /// thread of the driver touches the mode any more.
    void (*exit)();
    /// Takes the lock shared with the driver's update thread (does nothing without one).
    void (*lock)();
    /// Releases that lock.
    void (*unlock)();
    /// Sets palette entry index (0..255) to red, green, blue (0..255 each) for indexed modes.
    void (*set_palette)(int32_t index, int32_t red, int32_t green, int32_t blue);
    /// Waits for the next vertical retrace, or for one refresh period.
    void (*wait_vsync)();
    /// Fills x, y, wheel and buttons and returns 0, or returns -1 when the window is not active
    /// or the pointer lies outside it.
    int32_t (*get_mouse)(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
    /// Moves the pointer (x below 0: stays), hides it (cursor 0) or shows it (cursor above 0).
    void (*set_mouse)(int32_t x, int32_t y, int32_t cursor);
    /// Changes the window's caption.
    void (*set_window_title)(const char* title);
    /// Lists the display sizes offered at a depth: a heap array (free() it) of
    /// (width << 16) | height entries, their number in *count; null when there are none.
    int32_t* (*fetch_modes)(int32_t depth, int32_t* count);
    /// Presents the frame (OpenGL: swaps the buffers); when set, copy_page() calls it instead of
    /// copying pages.
    void (*flip)();
};

/// The number of entries of #driver_list, its null end included.
constexpr int32_t DRIVER_LIST_CAPACITY = 4;
/// The drivers in order of preference, ended by a null entry. Only drivers that exist in this
/// build are listed; the entries may be replaced (tests run the selection over drivers of their
/// own), but the product never changes them.
extern const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY];
