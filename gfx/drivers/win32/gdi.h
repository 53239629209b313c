// The GDI display driver: the plain fallback. An ordinary window, never full screen, showing the
// framebuffer by sending the span of changed rows with SetDIBitsToDevice from an update thread
// that also applies palette changes and refreshes the key states about every 10 ms.
#pragma once

#include <windows.h>

#include <cstdint>

#include "gfx/drivers/driver.h"

extern const DisplayDriver gdi_driver;

// No sizing border and no maximise box: the window keeps the mode's size.
constexpr DWORD GDI_WINDOW_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The bitmap header followed by room for 256 colours (and one spare).
constexpr size_t GDI_BITMAP_INFO_SIZE = sizeof(BITMAPINFO) + 256 * sizeof(RGBQUAD);

// The header describes the whole window (rows top to bottom) at the framebuffer's depth; its
// colour table holds the palette in 8-bit modes.
extern BITMAPINFO* gdi_bitmap_info;
// Modes whose rows cannot be sent as they lie receive them converted here: 16-bit modes as
// 15 bits, double-scan modes with each row repeated, rows of any width padded to 4 bytes.
// Null when the framebuffer is sent directly.
extern uint8_t* gdi_convert_buffer;

// Bytes per row of the conversion buffer: the framebuffer's row rounded up to 4 bytes.
inline int32_t gdi_buffer_pitch(int32_t pitch) {
    return (pitch + 3) & ~3;
}

// First and last non-zero byte of dirty[0 .. rows - 1]; false (and nothing stored) when all
// are zero.
bool gdi_dirty_span(const uint8_t* dirty, int32_t rows, int32_t* top, int32_t* bottom);

int32_t gdi_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags);
int32_t gdi_window_init();
void gdi_window_exit();
void gdi_paint();
void gdi_frame();
void gdi_update_thread(HANDLE start_event);
