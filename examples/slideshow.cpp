// A slide show of bitmap files (in the working directory), each in a mode of its depth: an 8-bit
// run-length coded file with its own palette in 256 colours, a 16-bit file in 16-bit colour and
// a 24-bit file in 32-bit colour, all in the numbered 320 x 240 mode. The next slide comes after
// four seconds, or on Space, Enter or the right arrow; the left arrow goes back; q, Esc or the
// close box ends it.
#include <cstdint>
#include <cstdio>

#include "gfx/bmp.h"
#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/state.h"
#include "gfx/text.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

struct Slide {
    const char* file;
    int32_t depth;
    const char* caption;
};
const Slide slides[] = {
    {"slide-8.bmp", 8, "8 bits, own palette, run-length"},
    {"slide-16.bmp", 16, "16 bits, 5-6-5 colour masks"},
    {"slide-24.bmp", 32, "24 bits, in 32-bit colour"},
};
constexpr int32_t SLIDE_COUNT = sizeof slides / sizeof slides[0];
constexpr int32_t ARROW_LEFT = 259;  // the left arrow's code
constexpr int32_t ARROW_RIGHT = 260;

// Sets the slide's mode, loads its file onto the screen and writes its caption on the last row.
void show(int32_t index) {
    const Slide& slide = slides[index];
    if (set_screen_mode(14, slide.depth, 1, 0, 0) != ERROR_NONE) {  // 320 x 240
        runtime_end(1);
    }
    char caption[48];
    const int32_t result = load_bmp(wrap_cstring(slide.file, 0), nullptr);
    if (result == ERROR_NONE) {
        std::snprintf(caption, sizeof caption, "%d/%d %s", index + 1, SLIDE_COUNT, slide.caption);
    } else {
        std::snprintf(caption, sizeof caption, "%s: error %d", slide.file, result);
    }
    // White on black: in the 8-bit mode the file's palette holds them at 1 and 0.
    if (gfx_state->depth == 8) {
        gfx_set_color(1, 0);
    } else {
        gfx_set_color(0xFFFFFF, 0x000000);
    }
    gfx_set_cursor_pos(gfx_state->text_rows, 1);
    print_cstr(caption);
}

}  // namespace

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    set_window_title(wrap_cstring("Slide show", 0));
    int32_t current = 0;
    show(current);
    for (int32_t frame = 1;; ++frame) {
        wait_port(0x3DA, 8, 0);
        int32_t step = frame % 240 == 0 ? 1 : 0;  // about four seconds at 60 frames a second
        if (key_hit()) {
            const int32_t key = wait_key();
            if (key == 'q' || key == 27 || key == KEY_CLOSE) {
                break;
            }
            if (key == ' ' || key == 13 || key == ARROW_RIGHT) {
                step = 1;
            } else if (key == ARROW_LEFT) {
                step = -1;
            }
        }
        if (step != 0) {
            current = (current + step + SLIDE_COUNT) % SLIDE_COUNT;
            show(current);
            frame = 0;
        }
    }
    runtime_end(0);
}
