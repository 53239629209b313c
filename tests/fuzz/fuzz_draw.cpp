// Fuzzes the drawing operations: the first byte chooses a screen mode (every pixel depth, small
// modes set by size and numbered modes of 1, 2 and 4 bits); the rest is a sequence of drawing,
// image, viewport and world window calls with hostile coordinates (not a number, infinite, huge,
// any bit pattern), sizes, flags and colours, on the screen or on images of any size. Pages,
// images, tiles and get buffers are heap blocks of exactly their size, so a write outside them
// is caught; after each call the screen's viewport must lie inside the page.
//
// Input: mode byte, then calls: an operation byte and its arguments, each argument read as
// fuzz_input.h reads it (floats: a kind byte and its value).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/draw.h"
#include "gfx/image.h"
#include "gfx/state.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_mode.h"
#include "tests/gfx/recording_driver.h"

namespace {

const FuzzMode FUZZ_MODES[] = {
    {0, 64, 48, 8}, {0, 64, 48, 16}, {0, 64, 48, 32}, {0, 33, 7, 32}, {2, 0, 0, 0}, {1, 0, 0, 0}, {7, 0, 0, 0},
};
constexpr size_t FUZZ_MODE_COUNT = sizeof FUZZ_MODES / sizeof FUZZ_MODES[0];

// A coordinate or size: small values, the edges of what is drawn, values that must be refused.
float fuzz_float(FuzzInput* in) {
    const uint8_t kind = fuzz_byte(in);
    switch (kind & 3) {
        case 0:
            return static_cast<float>(static_cast<int8_t>(fuzz_byte(in))) / ((kind >> 2) % 4 + 1);
        case 1:
            return static_cast<float>(static_cast<int16_t>(fuzz_u16(in)));
        case 2: {
            const float special[] = {NAN,  INFINITY, -INFINITY, 1e30f, -1e30f, 1073741824.0f, -1073741824.0f,
                                     1e9f, -1e9f,    0.5f,      -0.5f, 1e-30f, 4095,          32767};
            return special[(kind >> 2) % (sizeof special / sizeof special[0])];
        }
        default: {
            const uint32_t bits = fuzz_u32(in);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
    }
}

// Flags: mostly valid combinations, sometimes any bits.
uint32_t fuzz_flags(FuzzInput* in) {
    const uint16_t bits = fuzz_u16(in);
    return (bits & 0x8000) ? static_cast<uint32_t>(bits) << (bits & 7) : bits & 0x3F77;
}

// An image of width x height pixels in a block of exactly its size; the header may claim other
// sizes (a negative one) when `claimed` differs.
ImageBuffer* new_image(int32_t width, int32_t height, int16_t claimed_width_x8, int16_t claimed_height) {
    const size_t bytes = IMAGE_HEADER_SIZE + static_cast<size_t>(width) * height * gfx_state->bytes_per_pixel;
    ImageBuffer* image = static_cast<ImageBuffer*>(std::malloc(bytes));
    std::memset(image, 0x5A, bytes);
    image->width_x8 = claimed_width_x8;
    image->height = claimed_height;
    return image;
}

ImageBuffer* fuzz_image(FuzzInput* in) {
    const int32_t width = fuzz_byte(in) % 70;
    const int32_t height = fuzz_byte(in) % 70;
    if (fuzz_byte(in) % 8 == 0) {
        // A header whose size is negative: refused without touching the pixels.
        return new_image(width, height, static_cast<int16_t>(-8 * (width + 1)), static_cast<int16_t>(height));
    }
    return new_image(width, height, static_cast<int16_t>(width << 3), static_cast<int16_t>(height));
}

void check_state() {
    const GfxState* s = gfx_state;
    if (!(s->state_flags & STATE_TARGET_IMAGE)) {
        if (s->view_x < 0 || s->view_y < 0 || s->view_w < 1 || s->view_h < 1 ||
            static_cast<int64_t>(s->view_x) + s->view_w > s->width ||
            static_cast<int64_t>(s->view_y) + s->view_h > s->height) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RecordingDrivers* drivers = new RecordingDrivers();
    (void)drivers;

    FuzzInput in = fuzz_input(data, size);
    if (!set_fuzz_mode(FUZZ_MODES, FUZZ_MODE_COUNT, fuzz_byte(&in))) {
        std::abort();  // every mode of the list is valid
    }
    ImageBuffer* images[2] = {nullptr, nullptr};  // images[0] the current target, [1] a block
    ImageBuffer* target = nullptr;
    for (int32_t steps = 0; !fuzz_done(&in) && steps < 64; ++steps) {
        const uint8_t op = fuzz_byte(&in);
        const uint32_t color = fuzz_u32(&in);
        const uint32_t flags = fuzz_flags(&in);
        switch (op % 16) {
            case 0: {
                const float x = fuzz_float(&in);
                draw_point(target, x, fuzz_float(&in), color, flags);
                break;
            }
            case 1:
            case 2:
            case 3: {
                const float x1 = fuzz_float(&in);
                const float y1 = fuzz_float(&in);
                const float x2 = fuzz_float(&in);
                const float y2 = fuzz_float(&in);
                const uint16_t style = fuzz_u16(&in);
                if (op % 16 == 1) {
                    draw_line(target, x1, y1, x2, y2, color, flags, style);
                } else if (op % 16 == 2) {
                    draw_line_to(target, x1, y1, color, flags, style);
                } else {
                    draw_box(target, x1, y1, x2, y2, color, flags, style);
                }
                break;
            }
            case 4:
            case 5: {
                const float x = fuzz_float(&in);
                const float y = fuzz_float(&in);
                const float radius = fuzz_float(&in);
                const float aspect = fuzz_float(&in);
                if (op % 16 == 4) {
                    draw_ellipse(target, x, y, radius, aspect, color, flags);
                } else {
                    const float start = fuzz_float(&in);
                    draw_arc(target, x, y, radius, aspect, start, fuzz_float(&in), color, flags);
                }
                break;
            }
            case 6: {
                const int32_t count = fuzz_byte(&in) % 13;
                float* points = static_cast<float*>(std::malloc(sizeof(float) * 2 * (count + 1)));
                for (int32_t i = 0; i < 2 * count; ++i) {
                    points[i] = fuzz_float(&in);
                }
                draw_polygon(target, points, count, color, flags, fuzz_u16(&in));
                std::free(points);
                break;
            }
            case 7: {
                const float x = fuzz_float(&in);
                const float y = fuzz_float(&in);
                const uint32_t border = fuzz_u32(&in);
                ImageBuffer* tile = (fuzz_byte(&in) & 1) ? fuzz_image(&in) : nullptr;
                flood_fill(target, x, y, color, border, tile, flags);
                std::free(tile);
                break;
            }
            case 8: {
                const float x1 = fuzz_float(&in);
                const float y1 = fuzz_float(&in);
                const float x2 = fuzz_float(&in);
                const float y2 = fuzz_float(&in);
                // A block of exactly the capacity given.
                const int32_t capacity = static_cast<int32_t>(fuzz_u16(&in)) % 20000;
                ImageBuffer* block = static_cast<ImageBuffer*>(std::malloc(static_cast<size_t>(capacity) + 1));
                if (get_image(target, x1, y1, x2, y2, block, capacity, flags) == 0) {
                    std::free(images[1]);
                    images[1] = block;
                } else {
                    std::free(block);
                }
                break;
            }
            case 9: {
                if (!images[1] || (fuzz_byte(&in) & 1)) {
                    std::free(images[1]);
                    images[1] = fuzz_image(&in);
                }
                const float x = fuzz_float(&in);
                put_image(target, x, fuzz_float(&in), images[1], color, flags);
                break;
            }
            case 10: {
                const int32_t x1 = fuzz_argument(&in);
                const int32_t y1 = fuzz_argument(&in);
                const int32_t x2 = fuzz_argument(&in);
                const int32_t y2 = fuzz_argument(&in);
                set_viewport(x1, y1, x2, y2, color, fuzz_u32(&in), flags & 0xF);
                break;
            }
            case 11:
                reset_viewport();
                break;
            case 12: {
                const float x1 = fuzz_float(&in);
                const float y1 = fuzz_float(&in);
                const float x2 = fuzz_float(&in);
                set_world_window(x1, y1, x2, fuzz_float(&in), flags & 3);
                break;
            }
            case 13:
                reset_world_window();
                break;
            case 14:
                clear_view(target);
                break;
            default:
                // Another target: the screen, or a new image (the old one is freed only after the
                // screen is the target again, as the core keeps row pointers into it).
                set_target(nullptr);
                std::free(images[0]);
                images[0] = (color & 1) ? fuzz_image(&in) : nullptr;
                target = images[0];
                break;
        }
        check_state();
    }
    set_screen_mode(0, 0, 0, 0, 0);
    std::free(images[0]);
    std::free(images[1]);
    driver_calls.clear();
    return 0;
}
