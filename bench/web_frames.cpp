// Frames and key latency of a framebuffer-mode program in the browser (the web build's page
// web_frames.html, run by bench/web_frames.mjs): mode 18 (640 x 480, 256 colours), every row
// redrawn each frame, in four phases of a few seconds each.
//
//   paced       draws a frame, then waits for the retrace (the usual game loop)
//   busy        draws frames without ever waiting (the driver presents when a frame is due)
//   keys_paced  the paced loop, polling keys; the time each key arrives is handed to the page
//   keys_busy   the same without waits
//
// Each phase is announced on the console: "phase NAME start", then "phase NAME end: N frames
// drawn, P presented in S s", P being what the page counted in window.presentedFrames (the
// harness counts the canvas's picture updates there). The key phases end after KEY_COUNT keys;
// the time each key reaches the program goes to window.keysSeen (performance.now()).
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gfx/pages.h"
#include "gfx/state.h"
#include "gfx/text.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

constexpr double PHASE_SECONDS = 5.0;
constexpr int32_t KEY_COUNT = 20;
constexpr int32_t RETRACE_PORT = 0x3DA;
constexpr int32_t RETRACE_BIT = 8;

// clang-format off
EM_JS(void, note_key_seen, (), {
    (window.keysSeen = window.keysSeen || []).push(performance.now());
});
EM_JS(int32_t, presented_frames, (), {
    return window.presentedFrames || 0;
});
// clang-format on

int32_t frame = 0;

// One frame: the whole screen in the next colour, and a line of text.
void draw_frame() {
    gfx_set_color(15, frame & 0xFF);
    gfx_clear_screen(0);
    char line[64];
    const int32_t length = std::snprintf(line, sizeof line, "frame %d", static_cast<int>(frame));
    gfx_print_text(line, length);
    ++frame;
}

void run_phase(const char* name, bool paced, bool keys) {
    std::printf("phase %s start\n", name);
    const double start = timer_seconds();
    const int32_t first = frame;
    const int32_t first_presented = presented_frames();
    int32_t keys_seen = 0;
    while (keys ? keys_seen < KEY_COUNT : timer_seconds() - start < PHASE_SECONDS) {
        draw_frame();
        if (paced) {
            wait_port(RETRACE_PORT, RETRACE_BIT, 0);
        }
        if (keys && key_hit() != 0) {
            note_key_seen();
            release_temp_string(key_string());
            ++keys_seen;
        }
    }
    std::printf("phase %s end: %d frames drawn, %d presented in %.3f s\n", name, static_cast<int>(frame - first),
                static_cast<int>(presented_frames() - first_presented), timer_seconds() - start);
}

}  // namespace

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    if (set_screen_mode(18, 0, 1, 0, 0) != 0) {
        std::printf("no framebuffer mode\n");
        runtime_end(1);
    }
    run_phase("paced", true, false);
    run_phase("busy", false, false);
    run_phase("keys_paced", true, true);
    run_phase("keys_busy", false, true);
    runtime_end(0);
}
