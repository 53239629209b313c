// The SDL framebuffer driver in the browser: the framebuffer driver's window set-up and frame,
// run on the program thread at its waits and reads instead of on an update thread.
#include "gfx/drivers/sdl/sdl_web.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstring>

#include "gfx/drivers/pacing.h"
#include "gfx/drivers/sdl/sdl_framebuffer.h"
#include "gfx/drivers/sdl/sdl_window.h"
#include "runtime/platform_web.h"

const DisplayDriver sdl_web_driver = {
    "SDL",
    sdl_web_init,
    sdl_web_exit,
    sdl_web_lock,
    sdl_web_unlock,
    sdl_window_set_palette,
    sleep_vsync,  // its sleep presents first (web_wait_hook)
    sdl_window_get_mouse,
    sdl_window_set_mouse,
    sdl_window_set_title,
    sdl_fetch_modes,
    nullptr,
};

namespace {

bool presenting = false;
uint32_t last_frame_ms = 0;

}  // namespace

int32_t sdl_web_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                     int32_t flags) {
    std::memset(&sdl_window_state, 0, sizeof sdl_window_state);
    sdl_surface = nullptr;
    sdl_y_offset = 0;
    presenting = false;
    if (flags & MODE_OPENGL) {
        return -1;
    }
    SdlWindowState& w = sdl_window_state;
    w.window_init = sdl_window_setup;
    w.window_exit = sdl_window_restore;
    w.paint = sdl_paint;
    w.frame = nullptr;  // no update thread: video starts on this thread
    // The driver decides where the program yields; SDL would yield after every surface update.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
    if (sdl_window_layer_init(title, width, height, depth, refresh_rate, flags) != 0 || sdl_window_setup() != 0) {
        return -1;
    }
    last_frame_ms = SDL_GetTicks();
    web_wait_hook = sdl_web_present;
    return 0;
}

void sdl_web_exit() {
    web_wait_hook = nullptr;
    sdl_window_restore();
    sdl_window_layer_exit();
    SDL_ResetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY);
}

void sdl_web_present() {
    const SdlWindowState& w = sdl_window_state;
    if (presenting || !SDL_AtomicGet(&sdl_window_state.is_running) || !w.window) {
        return;
    }
    presenting = true;
    sdl_pump_events();
    sdl_frame();
    last_frame_ms = SDL_GetTicks();
    presenting = false;
}

// A program that reads keys, the mouse or the screen in a loop without sleeping gets a frame and
// a turn of the browser (its events, its drawing) whenever one is due; between those the lock
// costs a clock read.
void sdl_web_lock() {
    if (!presenting && SDL_GetTicks() - last_frame_ms >= static_cast<uint32_t>(SDL_WEB_FRAME_MS)) {
        sdl_web_present();
        emscripten_sleep(0);
        sdl_web_present();  // the events of the browser's turn
    }
}

// Nothing to release: no other thread shares the mode.
void sdl_web_unlock() {}
