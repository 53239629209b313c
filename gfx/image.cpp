// Drawing targets, coordinate mapping, pixel reads, colour packing and the per-depth pixel
// primitives.
#include "gfx/image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx/draw.h"
#include "runtime/runtime.h"

// Plain memory work starts as the C library's routines so that the pointers are never null;
// select_primitives swaps in the routines of the processor's instruction level.
MemCopyFn mem_copy = std::memcpy;
MemFillFn mem_fill = std::memset;
PutPixelFn put_pixel = nullptr;
GetPixelFn get_pixel = nullptr;
FillPixelsFn fill_pixels = nullptr;
CopyPixelsFn copy_pixels = nullptr;

namespace {

// The screen's viewport while an ImageBuffer is the drawing target.
struct SavedViewport {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};
SavedViewport saved_screen_viewport;

// Truncation toward zero; NaN and values outside the 32-bit range give INT32_MIN, the value
// the processor's own conversion produces for them.
int32_t trunc_to_int(long double value) {
    if (!(value > -2147483649.0L && value < 2147483648.0L)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// Rounds half away from zero, then truncates.
int32_t round_away(long double value) {
    return trunc_to_int(value > 0 ? value + 0.5L : value - 0.5L);
}

uint8_t* pixel_address(int32_t x, int32_t y, int32_t size) {
    return gfx_state->line_table[y] + static_cast<intptr_t>(x) * size;
}

void put_pixel_8(int32_t x, int32_t y, uint32_t color) {
    *pixel_address(x, y, 1) = static_cast<uint8_t>(color);
}
uint32_t get_pixel_8(int32_t x, int32_t y) {
    return *pixel_address(x, y, 1);
}
void* fill_pixels_8(void* destination, uint32_t color, int32_t count) {
    return count > 0 ? mem_fill(destination, static_cast<int>(color & 0xFF), static_cast<size_t>(count)) : destination;
}
void* copy_pixels_8(void* destination, const void* source, int32_t count) {
    return count > 0 ? mem_copy(destination, source, static_cast<size_t>(count)) : destination;
}

void put_pixel_16(int32_t x, int32_t y, uint32_t color) {
    const uint16_t value = static_cast<uint16_t>(color);
    std::memcpy(pixel_address(x, y, 2), &value, 2);
}
uint32_t get_pixel_16(int32_t x, int32_t y) {
    uint16_t value;
    std::memcpy(&value, pixel_address(x, y, 2), 2);
    return value;
}
void* fill_pixels_16(void* destination, uint32_t color, int32_t count) {
    const uint16_t value = static_cast<uint16_t>(color);
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(d + i * 2, &value, 2);
    }
    return destination;
}
void* copy_pixels_16(void* destination, const void* source, int32_t count) {
    return count > 0 ? mem_copy(destination, source, static_cast<size_t>(count) * 2) : destination;
}

void put_pixel_32(int32_t x, int32_t y, uint32_t color) {
    std::memcpy(pixel_address(x, y, 4), &color, 4);
}
uint32_t get_pixel_32(int32_t x, int32_t y) {
    uint32_t value;
    std::memcpy(&value, pixel_address(x, y, 4), 4);
    return value;
}
void* fill_pixels_32(void* destination, uint32_t color, int32_t count) {
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(d + static_cast<size_t>(i) * 4, &color, 4);
    }
    return destination;
}
void* copy_pixels_32(void* destination, const void* source, int32_t count) {
    return count > 0 ? mem_copy(destination, source, static_cast<size_t>(count) * 4) : destination;
}

}  // namespace

int32_t set_target(ImageBuffer* image) {
    GfxState* s = gfx_state;
    if (!s) {
        return 0;
    }
    if (image) {
        // The current target stays as it is only while its header still describes the rows
        // made for it: the same address may since hold an image of another size (a buffer
        // reused or freed and allocated again), whose rows the old geometry would overrun.
        const int32_t rows = image->height;
        if (image == s->target && (image->width_x8 >> 3) == s->view_w && rows == s->view_h) {
            return 0;
        }
        if (rows > s->line_table_capacity) {
            // Grow the row table first, so that a failure changes nothing: another target stays
            // whole. This buffer, if it is the target, no longer fits its old geometry, so the
            // screen becomes the target instead.
            void* grown = std::realloc(s->line_table, static_cast<size_t>(rows) * sizeof(uint8_t*));
            if (!grown) {
                if (image == s->target) {
                    set_target(nullptr);
                }
                return ERROR_OUT_OF_MEMORY;
            }
            s->line_table = static_cast<uint8_t**>(grown);
            s->line_table_capacity = rows;
        }
        if (!s->target) {
            saved_screen_viewport = {s->view_x, s->view_y, s->view_w, s->view_h};
        }
        s->view_x = 0;
        s->view_y = 0;
        s->view_w = image->width_x8 >> 3;
        s->view_h = rows;
        s->target_pitch = s->view_w * s->bytes_per_pixel;
        uint8_t* pixels = image_pixels(image);
        for (int32_t y = 0; y < rows; ++y) {
            s->line_table[y] = pixels + static_cast<intptr_t>(y) * s->target_pitch;
        }
        s->state_flags |= STATE_TARGET_IMAGE;
    } else {
        if (!(s->state_flags & STATE_TARGET_IMAGE)) {
            s->target = nullptr;
            return 0;
        }
        s->view_x = saved_screen_viewport.x;
        s->view_y = saved_screen_viewport.y;
        s->view_w = saved_screen_viewport.w;
        s->view_h = saved_screen_viewport.h;
        s->target_pitch = s->pitch;
        uint8_t* page = s->pages[s->work_page];
        for (int32_t y = 0; y < s->height; ++y) {
            s->line_table[y] = page + static_cast<intptr_t>(y) * s->pitch;
        }
        s->state_flags &= ~STATE_TARGET_IMAGE;
    }
    s->target = image;
    return 0;
}

void world_to_pixel(float x, float y, int32_t* px, int32_t* py) {
    const GfxState* s = gfx_state;
    long double wx = x;
    long double wy = y;
    const bool world = s && (s->state_flags & STATE_WORLD_WINDOW);
    if (world) {
        wx = (wx - s->window_x) * s->view_w / (static_cast<long double>(s->window_w) - 1);
        wy = (wy - s->window_y) * s->view_h / (static_cast<long double>(s->window_h) - 1);
    }
    int32_t ix = round_away(wx);
    int32_t iy = round_away(wy);
    if (!s) {
        *px = ix;
        *py = iy;
        return;
    }
    if (world && !(s->state_flags & STATE_WORLD_Y_DOWN)) {
        iy = static_cast<int32_t>(static_cast<int64_t>(s->view_h) - 1 - iy);
    }
    if (!(s->state_flags & STATE_VIEW_ABSOLUTE)) {
        ix = static_cast<int32_t>(static_cast<uint32_t>(ix) + static_cast<uint32_t>(s->view_x));
        iy = static_cast<int32_t>(static_cast<uint32_t>(iy) + static_cast<uint32_t>(s->view_y));
    }
    *px = ix;
    *py = iy;
}

uint32_t read_pixel(ImageBuffer* image, float x, float y) {
    GfxState* s = gfx_state;
    if (!s) {
        return 0xFFFFFFFF;
    }
    if (!(y >= 0)) {
        // A negative y asks for the last graphics point instead.
        const int32_t n = trunc_to_int(x);
        return static_cast<uint32_t>(trunc_to_int(query_last_point(n)));
    }
    if (set_target(image) != 0) {
        return 0xFFFFFFFF;  // the image could not be made the target: nothing of it can be read
    }
    int32_t px;
    int32_t py;
    world_to_pixel(x, y, &px, &py);
    if (px < s->view_x || py < s->view_y || static_cast<int64_t>(px) >= static_cast<int64_t>(s->view_x) + s->view_w ||
        static_cast<int64_t>(py) >= static_cast<int64_t>(s->view_y) + s->view_h) {
        return 0xFFFFFFFF;
    }
    gfx_auto_lock();
    uint32_t c = get_pixel(px, py);
    gfx_auto_unlock();
    if (s->depth == 16) {
        // RGB 5-6-5 to 0x00RRGGBB, each component widened by repeating its top bits.
        const uint32_t b5 = c & 0x1F;
        const uint32_t g6 = (c >> 5) & 0x3F;
        const uint32_t r5 = (c >> 11) & 0x1F;
        c = ((b5 << 3) | (b5 >> 2)) | (((g6 << 2) | (g6 >> 4)) << 8) | (((r5 << 3) | (r5 >> 2)) << 16);
    }
    return c;
}

float map_coordinate(float value, int32_t kind) {
    GfxState* s = gfx_state;
    if (!s) {
        return 0;
    }
    set_target(nullptr);
    if (kind < 0 || kind > 3) {
        return 0;
    }
    if (!(s->state_flags & STATE_WORLD_WINDOW)) {
        return value;
    }
    const float vw = static_cast<float>(s->view_w);
    const float vh = static_cast<float>(s->view_h);
    const bool y_down = s->state_flags & STATE_WORLD_Y_DOWN;
    switch (kind) {
        case 0:
            return vw * (value - s->window_x) / (s->window_w - 1);
        case 1: {
            const float y = vh * (value - s->window_y) / (s->window_h - 1);
            return y_down ? y : vh - 1 - y;
        }
        case 2:
            return value * (s->window_w - 1) / vw + s->window_x;
        default:
            if (!y_down) {
                value = vh - 1 - value;
            }
            return value * (s->window_h - 1) / vh + s->window_y;
    }
}

float query_last_point(int32_t n) {
    const GfxState* s = gfx_state;
    if (!s) {
        return 0;
    }
    switch (n) {
        case 0:
            return map_coordinate(s->last_x, 0);
        case 1:
            return map_coordinate(s->last_y, 1);
        case 2:
            return s->last_x;
        case 3:
            return s->last_y;
        default:
            return 0;
    }
}

void update_last_point(int32_t kind, float* x1, float* y1, float* x2, float* y2) {
    GfxState* s = gfx_state;
    if (!s) {
        return;
    }
    // The first point moves first: with both forms the second point is relative to where the
    // first point ends up.
    if (kind == 2 || kind == 3 || kind == 5) {
        *x1 += s->last_x;
        *y1 += s->last_y;
    }
    if ((kind == 1 || kind == 3) && x2 && y2) {
        *x2 += *x1;
        *y2 += *y1;
    }
    if (x2 && y2) {
        s->last_x = *x2;
        s->last_y = *y2;
    } else {
        s->last_x = *x1;
        s->last_y = *y1;
    }
}

void sort_corners(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    if (*x1 > *x2) {
        const int32_t t = *x1;
        *x1 = *x2;
        *x2 = t;
    }
    if (*y1 > *y2) {
        const int32_t t = *y1;
        *y1 = *y2;
        *y2 = t;
    }
}

uint32_t rgb_to_pixel(uint32_t color, int32_t r, int32_t g, int32_t b) {
    if (!gfx_state || gfx_state->bytes_per_pixel != 2) {
        return color;
    }
    const uint32_t ur = static_cast<uint32_t>(r);
    const uint32_t ug = static_cast<uint32_t>(g);
    const uint32_t ub = static_cast<uint32_t>(b);
    return (ub >> 3) | ((ug << 3) & 0x7E0) | ((ur << 8) & 0xF800);
}

uint32_t color_to_pixel(uint32_t color) {
    if (!gfx_state) {
        return color;
    }
    const uint32_t pixel = rgb_to_pixel(color, static_cast<int32_t>((color >> 16) & 0xFF),
                                        static_cast<int32_t>((color >> 8) & 0xFF), static_cast<int32_t>(color & 0xFF));
    return pixel & gfx_state->color_mask;
}

void select_primitives() {
    GfxState* s = gfx_state;
    if (!s) {
        return;
    }
    // With MMX alone the MMX routines move 8 bytes at a time. From SSE2 on, the copy is the C
    // library's, which moves 16 bytes or more at a time (and uses string moves for large blocks),
    // and the fill is our own 16-byte one: the C library's memset of some platforms is several
    // times slower.
    const int32_t level = simd_level();
    if (level >= SIMD_MMX) {
        s->state_flags |= STATE_HAS_MMX;
    }
    if (level == SIMD_MMX) {
        mem_copy = mmx_mem_copy;
        mem_fill = mmx_mem_fill;
    } else if (level >= SIMD_SSE2) {
        mem_copy = std::memcpy;
        mem_fill = sse2_mem_fill;
    } else {
        mem_copy = std::memcpy;
        mem_fill = std::memset;
    }
    switch (s->depth) {
        case 1:
        case 2:
        case 4:
        case 8:
            put_pixel = put_pixel_8;
            get_pixel = get_pixel_8;
            fill_pixels = fill_pixels_8;
            copy_pixels = copy_pixels_8;
            break;
        case 15:
        case 16:
            put_pixel = put_pixel_16;
            get_pixel = get_pixel_16;
            fill_pixels = fill_pixels_16;
            copy_pixels = copy_pixels_16;
            break;
        default:
            put_pixel = put_pixel_32;
            get_pixel = get_pixel_32;
            fill_pixels = fill_pixels_32;
            copy_pixels = copy_pixels_32;
            break;
    }
    select_draw_routines();
}
