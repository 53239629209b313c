// The display driver interface: everything that touches the display goes through one of
// these records.
#pragma once

#include <cstdint>

// Mode flags: the flags argument of the mode set, passed whole to a driver's init.
constexpr uint32_t MODE_FULLSCREEN = 0x1;
constexpr uint32_t MODE_OPENGL = 0x2;
constexpr uint32_t MODE_STENCIL_BUFFER = 0x10;  // OpenGL: ask for 8 stencil bits
constexpr uint32_t MODE_ACCUM_BUFFER = 0x20;    // OpenGL: ask for 32 accumulation bits

struct DisplayDriver {
    const char* name;
    int32_t (*init)(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                    int32_t flags);
    void (*exit)();
    void (*lock)();
    void (*unlock)();
    void (*set_palette)(int32_t index, int32_t red, int32_t green, int32_t blue);
    void (*wait_vsync)();
    int32_t (*get_mouse)(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
    void (*set_mouse)(int32_t x, int32_t y, int32_t cursor);
    void (*set_window_title)(const char* title);
    int32_t* (*fetch_modes)(int32_t depth, int32_t* count);
    void (*flip)();
};

// The drivers in order of preference, ended by a null entry. Only drivers that exist in this
// build are listed; the entries may be replaced (tests run the selection over drivers of their
// own), but the product never changes them.
constexpr int32_t DRIVER_LIST_CAPACITY = 4;
extern const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY];
