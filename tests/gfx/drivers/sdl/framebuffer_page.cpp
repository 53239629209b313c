// A framebuffer-mode program for the web build's test (framebuffer_page.mjs): text, a bitmap and
// a palette change in mode 13, a page flip, then a bitmap file in a 32-bit mode, each step
// waiting in another way (key wait, key polls, retrace waits) for the test's key.
//
// After each step's drawing it hands the page the picture the canvas must show: the visible page
// through the palette, as RGBA bytes, in window.expectedFrame = {step, width, height, rgba}.
// It ends with exit code 3, which the test expects on the page.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/bmp.h"
#include "gfx/draw.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/state.h"
#include "gfx/text.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

constexpr int32_t EXIT_CODE = 3;
constexpr int32_t LEFT_SHIFT_SCANCODE = 42;  // a key that posts no key code
constexpr int32_t RETRACE_PORT = 0x3DA;
constexpr int32_t RETRACE_BIT = 8;

std::vector<uint8_t> expected;

// clang-format off
EM_JS(void, hand_expected_frame, (int32_t step, int32_t width, int32_t height, const uint8_t* rgba), {
    window.expectedFrame = { step: step, width: width, height: height,
                             rgba: HEAPU8.slice(rgba, rgba + width * height * 4) };
});
// clang-format on

// The colour the display shows for framebuffer pixel (x, y) of the visible page, as r, g, b.
void shown_color(const GfxState* s, int32_t x, int32_t y, uint8_t* rgb) {
    const uint8_t* row = s->visible_page + static_cast<ptrdiff_t>(y) * s->pitch;
    uint32_t r = 0;
    uint32_t g = 0;
    uint32_t b = 0;
    if (s->bytes_per_pixel == 1) {
        const uint32_t entry = s->palette[row[x]];  // red | green << 8 | blue << 16
        r = entry & 0xFF;
        g = entry >> 8 & 0xFF;
        b = entry >> 16 & 0xFF;
    } else {
        uint32_t pixel = 0;
        std::memcpy(&pixel, row + static_cast<ptrdiff_t>(x) * 4, 4);  // 0x00RRGGBB
        r = pixel >> 16 & 0xFF;
        g = pixel >> 8 & 0xFF;
        b = pixel & 0xFF;
    }
    rgb[0] = static_cast<uint8_t>(r);
    rgb[1] = static_cast<uint8_t>(g);
    rgb[2] = static_cast<uint8_t>(b);
}

void publish(int32_t step) {
    const GfxState* s = gfx_state;
    const int32_t rows = s->height * s->row_repeat;
    expected.assign(static_cast<size_t>(s->width) * rows * 4, 0xFF);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < s->width; ++x) {
            shown_color(s, x, y / s->row_repeat, &expected[(static_cast<size_t>(y) * s->width + x) * 4]);
        }
    }
    hand_expected_frame(step, s->width, rows, expected.data());
}

void print(const char* text) {
    gfx_print_text(text, static_cast<int32_t>(std::strlen(text)));
}

// Fails the program (exit code 1, which the test reports) when a call did not succeed.
void require(bool ok, const char* what) {
    if (!ok) {
        emscripten_log(EM_LOG_ERROR, "framebuffer_page: %s failed", what);
        runtime_end(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    runtime_init(argc, argv);

    // 1. Mode 13 (320 x 200, 256 colours) in a window, two pages: coloured text on a cleared
    // screen, a filled box, and the first text row copied as a bitmap below it. Then a key wait.
    require(set_screen_mode(13, 0, 2, 0, 0) == 0, "set_screen_mode(13)");
    gfx_set_color(14, 1);
    gfx_clear_screen(0);
    print("Hello from mode 13\r\n");
    gfx_set_color(10, 4);
    print("text in a palette mode\r\n");
    require(draw_box(nullptr, 200, 120, 300, 180, 12, DRAW_FILL, 0xFFFF) == 0, "draw_box");
    std::vector<uint8_t> block(static_cast<size_t>(image_buffer_bytes(144, 8)));
    auto* image = reinterpret_cast<ImageBuffer*>(block.data());
    require(get_image(nullptr, 0, 0, 143, 7, image, static_cast<int32_t>(block.size()), 0) == 0, "get_image");
    require(put_image(nullptr, 16, 140, image, 0, DRAW_COPY) == 0, "put_image");
    publish(1);
    wait_key();

    // 2. The background's palette entry changes; nothing is drawn. Keys polled without a sleep.
    change_palette(1, 200, 40, 160);
    publish(2);
    while (key_hit() == 0) {
    }
    release_temp_string(key_string());

    // 3. Drawing on page 1 while page 0 stays visible; retrace waits until Shift is down.
    set_pages(1, 0);
    gfx_set_color(15, 2);
    gfx_clear_screen(0);
    print("Page one, drawn while hidden");
    publish(3);
    while (is_key_down(LEFT_SHIFT_SCANCODE) == 0) {
        wait_port(RETRACE_PORT, RETRACE_BIT, 0);
    }

    // 4. The flip: page 1 visible. Retrace waits until a key comes.
    set_pages(1, 1);
    publish(4);
    while (key_hit() == 0) {
        wait_port(RETRACE_PORT, RETRACE_BIT, 0);
    }
    release_temp_string(key_string());

    // 5. A 32-bit mode of another size: a bitmap file loaded onto the screen, put again from an
    // image, and text. Then a key wait, and the end.
    require(set_screen_size(160, 120, 32, 1, 0, 0) == 0, "set_screen_size(160, 120, 32)");
    gfx_set_color(0xFFFFFF, 0x203040);
    gfx_clear_screen(0);
    static const char texture[] = "texture1.bmp";
    require(load_bmp(wrap_cstring(texture, sizeof texture), nullptr) == 0, "load_bmp onto the screen");
    int32_t width = 0;
    int32_t height = 0;
    require(bmp_file_size(wrap_cstring(texture, sizeof texture), &width, &height) == 0, "bmp_file_size");
    std::vector<uint8_t> bitmap(static_cast<size_t>(image_buffer_bytes(width, height)));
    auto* loaded = reinterpret_cast<ImageBuffer*>(bitmap.data());
    require(load_bmp(wrap_cstring(texture, sizeof texture), loaded) == 0, "load_bmp into an image");
    require(put_image(nullptr, 100, 60, loaded, 0, DRAW_COPY) == 0, "put_image of the bitmap");
    gfx_set_cursor_pos(14, 1);
    print("32 bits");
    publish(5);
    wait_key();

    runtime_end(EXIT_CODE);
}
