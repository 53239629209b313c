#include "gfx/drivers/win32/gdi.h"

#include <cstdlib>
#include <cstring>

#include "gfx/drivers/win32/window.h"
#include "gfx/state.h"

BITMAPINFO* gdi_bitmap_info = nullptr;
uint8_t* gdi_convert_buffer = nullptr;

static_assert(GDI_BITMAP_INFO_SIZE == 1068);

const DisplayDriver gdi_driver = {
    "GDI",       gdi_init,         window_layer_exit, window_lock,      window_unlock, window_set_palette,
    sleep_vsync, window_get_mouse, window_set_mouse,  window_set_title, nullptr,       nullptr,
};

namespace {

// Whether the window the driver was started with is the framebuffer of the current mode: the
// same width, every framebuffer row shown row_repeat times, and pixels of the window's depth.
bool window_matches_framebuffer(const GfxState* s) {
    const int32_t depth = window_state.depth;
    if (depth != 8 && depth != 16 && depth != 32) {
        return false;
    }
    return s->width == window_state.width && s->row_repeat >= 1 &&
           static_cast<int64_t>(s->height) * s->row_repeat == window_state.height && s->bytes_per_pixel * 8 == depth &&
           s->pitch == s->width * s->bytes_per_pixel && s->visible_page && s->dirty_lines;
}

}  // namespace

bool gdi_dirty_span(const uint8_t* dirty, int32_t rows, int32_t* top, int32_t* bottom) {
    int32_t first = 0;
    while (first < rows && dirty[first] == 0) {
        ++first;
    }
    if (first >= rows) {
        return false;
    }
    int32_t last = rows - 1;
    while (dirty[last] == 0) {
        --last;
    }
    *top = first;
    *bottom = last;
    return true;
}

int32_t gdi_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags) {
    std::memset(&window_state, 0, sizeof window_state);
    if (flags & MODE_OPENGL) {
        return -1;
    }
    window_state.window_init = gdi_window_init;
    window_state.window_exit = gdi_window_exit;
    window_state.paint = gdi_paint;
    window_state.update_thread = gdi_update_thread;
    return window_layer_init(title, width, height, depth, refresh_rate, flags);
}

int32_t gdi_window_init() {
    gdi_bitmap_info = nullptr;
    gdi_convert_buffer = nullptr;
    window_state.blitter = nullptr;
    if (window_state.fullscreen) {
        return -1;
    }
    GfxState* s = gfx_state;
    if (!s || !window_matches_framebuffer(s)) {
        return -1;
    }

    RECT rect = {0, 0, window_state.width, window_state.height};
    AdjustWindowRect(&rect, GDI_WINDOW_STYLE, FALSE);
    const int outer_width = rect.right - rect.left;
    const int outer_height = rect.bottom - rect.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - outer_width) >> 1;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - outer_height) >> 1;
    window_state.window =
        CreateWindowExA(0, window_state.class_name, window_state.title, GDI_WINDOW_STYLE | WS_VISIBLE, x, y,
                        outer_width, outer_height, nullptr, nullptr, window_state.instance, nullptr);
    if (!window_state.window) {
        return -1;
    }

    gdi_bitmap_info = static_cast<BITMAPINFO*>(std::calloc(1, GDI_BITMAP_INFO_SIZE));
    if (!gdi_bitmap_info) {
        return -1;
    }
    BITMAPINFOHEADER& header = gdi_bitmap_info->bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = window_state.width;
    header.biHeight = -window_state.height;  // rows run top to bottom
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(window_state.depth);
    header.biCompression = BI_RGB;
    header.biClrUsed = 256;

    // Rows that cannot be sent as they lie go through the conversion buffer: 16-bit pixels
    // become 15-bit ones (a 16-bit BI_RGB bitmap is 5-5-5), double-scan modes repeat each row
    // (the window has row_repeat times the framebuffer's rows), and rows of 8-bit modes whose
    // width is not a multiple of 4 are padded to whole 4-byte units. In each case the source of
    // SetDIBitsToDevice then lies inside the buffer, never beyond the visible page.
    const int32_t buffer_pitch = gdi_buffer_pitch(s->pitch);
    const bool convert = window_state.depth == 16 || s->row_repeat != 1 || buffer_pitch != s->pitch;
    if (convert) {
        window_state.blitter = select_blitter(window_state.depth == 16 ? 15 : window_state.depth, 0);
        if (!window_state.blitter) {
            return -1;
        }
        gdi_convert_buffer = static_cast<uint8_t*>(
            std::calloc(static_cast<size_t>(buffer_pitch) * static_cast<size_t>(window_state.height), 1));
        if (!gdi_convert_buffer) {
            return -1;
        }
    }

    SetForegroundWindow(window_state.window);

    HDC dc = GetDC(window_state.window);
    const int rate = dc ? GetDeviceCaps(dc, VREFRESH) : 0;
    if (dc) {
        ReleaseDC(window_state.window, dc);
    }
    // 0 and 1 stand for the hardware's default rate, which is unknown here.
    store_refresh_rate(s, rate > 1 ? rate : 0);
    return 0;
}

void gdi_window_exit() {
    std::free(gdi_convert_buffer);
    gdi_convert_buffer = nullptr;
    std::free(gdi_bitmap_info);
    gdi_bitmap_info = nullptr;
    window_state.blitter = nullptr;
    if (window_state.window) {
        DestroyWindow(window_state.window);
        window_state.window = nullptr;
    }
}

void gdi_paint() {
    if (gfx_state && gfx_state->dirty_lines && gfx_state->height > 0) {
        std::memset(gfx_state->dirty_lines, 0xFF, static_cast<size_t>(gfx_state->height));
    }
}

void gdi_frame() {
    if (window_state.is_palette_changed && gdi_bitmap_info) {
        for (int32_t i = 0; i < 256; ++i) {
            const PALETTEENTRY& entry = window_state.palette_entries[i];
            RGBQUAD& color = gdi_bitmap_info->bmiColors[i];
            color.rgbBlue = entry.peBlue;
            color.rgbGreen = entry.peGreen;
            color.rgbRed = entry.peRed;
            color.rgbReserved = 0;
        }
        window_state.is_palette_changed = 0;
    }

    GfxState* s = gfx_state;
    if (!s) {
        return;
    }
    const HWND window = window_state.window;
    const bool converting = window_state.blitter != nullptr;
    // After a failed re-creation of the window nothing is left to draw on or with.
    if (window && gdi_bitmap_info && (!converting || gdi_convert_buffer)) {
        HDC dc = GetDC(window);
        const int32_t repeat = s->row_repeat;
        int32_t top;
        int32_t bottom;
        // The dirty flags belong to framebuffer rows; row r is shown on window rows
        // r x repeat .. r x repeat + repeat - 1.
        if (dc && gdi_dirty_span(s->dirty_lines, s->height, &top, &bottom)) {
            const int32_t first = top * repeat;
            const int32_t lines = (bottom - top + 1) * repeat;
            const uint8_t* source;
            if (converting) {
                const int32_t pitch = gdi_buffer_pitch(s->pitch);
                window_state.blitter(gdi_convert_buffer, pitch);
                source = gdi_convert_buffer + static_cast<ptrdiff_t>(first) * pitch;
            } else {
                source = s->visible_page + static_cast<ptrdiff_t>(top) * s->pitch;
            }
            SetDIBitsToDevice(dc, 0, first, static_cast<DWORD>(window_state.width), static_cast<DWORD>(lines), 0, 0, 0,
                              static_cast<UINT>(lines), source, gdi_bitmap_info, DIB_RGB_COLORS);
        }
        if (dc) {
            ReleaseDC(window, dc);
        }
    }
    std::memset(s->dirty_lines, 0, static_cast<size_t>(window_state.height));
    if (s->key_states) {
        read_key_states(s->key_states);
    }
}

void gdi_update_thread(HANDLE start_event) {
    window_update_loop(start_event, gdi_frame);
}
