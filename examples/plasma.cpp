// Palette cycling: a plasma drawn once in a numbered 256-colour mode, set in motion by rotating
// the palette at every retrace. q, Esc or the close box ends it.
#include <cmath>
#include <cstdint>

#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/state.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    set_window_title(wrap_cstring("Plasma", 0));
    if (set_screen_mode(13, 0, 1, 0, 0) != ERROR_NONE) {  // 320 x 200, 256 colours
        runtime_end(1);
    }

    // The picture, once: every pixel is a colour number made of four waves.
    const int32_t width = gfx_state->width;
    const int32_t height = gfx_state->height;
    gfx_auto_lock();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = gfx_state->line_table[y];
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - width / 2;
            const double dy = y - height / 2;
            const double v = std::sin(x / 16.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) +
                             std::sin(std::sqrt(dx * dx + dy * dy) / 9.0);
            row[x] = static_cast<uint8_t>(static_cast<int32_t>((v + 4.0) * 32.0) & 0xFF);
        }
        gfx_state->dirty_lines[y] = 0xFF;  // show this row
    }
    gfx_auto_unlock();

    // A ring of 256 colours (components 0..63 in this palette: red | green << 8 | blue << 16).
    int32_t ring[256];
    for (int32_t i = 0; i < 256; ++i) {
        const double a = i * 3.14159265358979 / 128.0;
        const int32_t red = static_cast<int32_t>(31.5 + 31.5 * std::sin(a));
        const int32_t green = static_cast<int32_t>(31.5 + 31.5 * std::sin(a + 2.1));
        const int32_t blue = static_cast<int32_t>(31.5 + 31.5 * std::sin(a + 4.2));
        ring[i] = red | green << 8 | blue << 16;
    }

    int32_t colors[256];
    for (int32_t frame = 0;; ++frame) {
        for (int32_t i = 0; i < 256; ++i) {
            colors[i] = ring[(i + frame) & 0xFF];
        }
        wait_port(0x3DA, 8, 0);  // the retrace: the colours change between two pictures
        change_palette_array(colors);
        if (key_hit()) {
            const int32_t key = wait_key();
            if (key == 'q' || key == 27 || key == KEY_CLOSE) {
                break;
            }
        }
    }
    runtime_end(0);
}
