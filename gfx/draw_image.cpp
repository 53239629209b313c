// Image blocks: a rectangle of a target copied into an ImageBuffer of the caller's capacity, and
// an ImageBuffer put onto a target with a raster operation or a transparent key, clipped to the
// viewport.
#include <cstdint>
#include <cstring>

#include "gfx/draw_internal.h"
#include "runtime/runtime.h"

namespace {

// The header plus width × height pixels of bpp bytes each; for example, 10 × 4 pixels at 2 bytes
// is IMAGE_HEADER_SIZE + 80.
int64_t image_bytes(int64_t width, int64_t height, int32_t bpp) {
    return IMAGE_HEADER_SIZE + width * height * bpp;
}

// Whether the byte ranges [a, a + a_size) and [b, b + b_size) share a byte.
bool overlap(const void* a, int64_t a_size, const void* b, int64_t b_size) {
    // The ranges are half-open, so ranges that only meet end to start do not overlap: a at 100
    // with size 10 and b at 110 gives 110 < 110, which is false.
    const uintptr_t a0 = reinterpret_cast<uintptr_t>(a);
    const uintptr_t b0 = reinterpret_cast<uintptr_t>(b);
    return a0 < b0 + static_cast<uintptr_t>(b_size) && b0 < a0 + static_cast<uintptr_t>(a_size);
}

// The bytes of the current target image.
int64_t target_bytes(const Canvas* c) {
    // Sized from the mode's view width and height, not from the image passed in.
    return image_bytes(c->s->view_w, c->s->view_h, c->bpp);
}

}  // namespace

// Copies the inclusive rectangle between two corners into block, header first and then packed
// rows. A rectangle that reaches outside the viewport is refused, not clipped.
int32_t get_image(ImageBuffer* image, float x1, float y1, float x2, float y2, ImageBuffer* block, int32_t capacity,
                  uint32_t flags) {
    Canvas c;
    const int32_t code = canvas_open(image, &c);
    if (code != 0) {
        return set_error_number(code);
    }
    if (!block || (flags & ~(DRAW_RELATIVE | DRAW_SECOND_RELATIVE))) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    // Saved before update_last_point, so each later failure can put the last point back.
    const SavedPoint saved = save_last_point();
    update_last_point(static_cast<int32_t>(flags & DRAW_KIND_MASK), &x1, &y1, &x2, &y2);
    int64_t ax, ay, bx, by;
    if (!map_point(x1, y1, &ax, &ay) || !map_point(x2, y2, &bx, &by)) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    // The corners may come in any order: (5, 9) and (2, 3) give left 2, right 5, top 3 and bottom
    // 9, so width 4 and height 7.
    const int64_t left = ax < bx ? ax : bx;
    const int64_t right = ax < bx ? bx : ax;
    const int64_t top = ay < by ? ay : by;
    const int64_t bottom = ay < by ? by : ay;
    const int64_t width = right - left + 1;
    const int64_t height = bottom - top + 1;
    // 4095 is the widest width whose width << 3 (32760) still fits the int16 field, and 32767 is
    // the int16 limit for the height.
    if (left < c.clip_x0 || right > c.clip_x1 || top < c.clip_y0 || bottom > c.clip_y1 || width > 4095 ||
        height > 32767) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    const int64_t bytes = image_bytes(width, height, c.bpp);
    // Capacity counts the header too. Pixels are copied out of the target, so a block lying inside
    // the target image is refused.
    if (capacity < bytes || (image && overlap(block, bytes, image, target_bytes(&c)))) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    canvas_lock(&c);
    block->width_x8 = static_cast<int16_t>(width << 3);
    block->height = static_cast<int16_t>(height);
    uint8_t* out = image_pixels(block);
    const size_t row_bytes = static_cast<size_t>(width) * c.bpp;
    for (int64_t y = top; y <= bottom; ++y) {
        // Each source row is reached through the row table; the block's rows follow each other
        // with no padding.
        mem_copy(out, canvas_pixel(&c, left, y), row_bytes);
        out += row_bytes;
    }
    canvas_close(&c);
    return set_error_number(0);
}

// Puts block with its top-left pixel at the mapped point, clipped to the viewport. Key is used
// only for OP_TRANSPARENT.
int32_t put_image(ImageBuffer* image, float x, float y, const ImageBuffer* block, uint32_t key, uint32_t flags) {
    Canvas c;
    const int32_t code = canvas_open(image, &c);
    if (code != 0) {
        return set_error_number(code);
    }
    const int32_t op = op_index(flags);
    if (!block || (flags & ~(DRAW_RELATIVE | DRAW_OP_MASK)) || op >= ROW_OPS) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    const int64_t width = block->width_x8 >> 3;
    const int64_t height = block->height;
    // A zero width or height passes this check, leaves x1 < x0 or y1 < y0 below, and returns 0.
    if (width < 0 || height < 0) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    const SavedPoint saved = save_last_point();
    update_last_point(static_cast<int32_t>(flags & DRAW_KIND_MASK), &x, &y, nullptr, nullptr);
    int64_t px, py;
    if (!map_point(x, y, &px, &py)) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    if (image && overlap(block, image_bytes(width, height, c.bpp), image, target_bytes(&c))) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    // The part of the block inside the clip rectangle.
    const int64_t x0 = px > c.clip_x0 ? px : c.clip_x0;
    const int64_t y0 = py > c.clip_y0 ? py : c.clip_y0;
    const int64_t x1 = px + width - 1 < c.clip_x1 ? px + width - 1 : c.clip_x1;
    const int64_t y1 = py + height - 1 < c.clip_y1 ? py + height - 1 : c.clip_y1;
    if (x0 > x1 || y0 > y1) {
        return set_error_number(0);
    }
    // The row routines take the key for OP_TRANSPARENT and the colour mask for the other
    // operations.
    const uint32_t arg = op == OP_TRANSPARENT ? key & c.s->color_mask : c.s->color_mask;
    void (*const row)(uint8_t*, const uint8_t*, int32_t, uint32_t) = c.r->row[op];
    const int32_t count = static_cast<int32_t>(x1 - x0 + 1);
    const size_t source_pitch = static_cast<size_t>(width) * c.bpp;
    // Skips the block rows above y0 and the columns left of x0 that clipping removed.
    const uint8_t* source = reinterpret_cast<const uint8_t*>(block) + IMAGE_HEADER_SIZE +
                            static_cast<size_t>(y0 - py) * source_pitch + static_cast<size_t>(x0 - px) * c.bpp;
    canvas_lock(&c);
    for (int64_t y = y0; y <= y1; ++y) {
        row(canvas_pixel(&c, x0, y), source, count, arg);
        source += source_pitch;
    }
    // Records rows y0 .. y1 as changed, so canvas_close can mark them dirty.
    canvas_touch(&c, y0, y1);
    canvas_close(&c);
    return set_error_number(0);
}
