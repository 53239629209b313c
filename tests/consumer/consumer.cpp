// A small program on the installed SDK: a 320 x 200 window in 32-bit colour with a line of text,
// shown frame after frame until q, Esc or the close box (or, given a number, that many frames).
#include <cstdlib>

#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/state.h"
#include "gfx/text.h"
#include "runtime/console.h"
#include "runtime/runtime.h"

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (set_screen_size(320, 200, 32, 1, 0, 0) != ERROR_NONE) {
        runtime_end(1);
    }
    gfx_set_color(0xFFFF00, 0x000080);
    gfx_clear_screen(0);
    print_cstr("Built against the installed SDK.\nq ends.");
    for (long frame = 0; frames <= 0 || frame < frames; ++frame) {
        wait_port(0x3DA, 8, 0);
        copy_page(-1, -1);
        if (key_hit()) {
            const int32_t key = wait_key();
            if (key == 'q' || key == 27 || key == KEY_CLOSE) {
                break;
            }
        }
    }
    runtime_end(0);
}
