// The OpenGL driver on SDL.
#include "gfx/drivers/sdl/sdl_opengl.h"

#include <cstring>

#include "gfx/drivers/pacing.h"
#include "gfx/drivers/sdl/sdl_window.h"
#include "gfx/drivers/sdl/sdl_x11.h"
#include "gfx/state.h"

SDL_GLContext sdl_gl_context = nullptr;

namespace {

void do_nothing() {}
void ignore_palette(int32_t, int32_t, int32_t, int32_t) {}

// Colour bits by the init depth, depth-buffer bits, and the stencil and accumulation buffers
// that the mode flags ask for.
void set_attributes(int32_t depth, int32_t depth_bits, int32_t flags) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, depth == 16 ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, depth == 16 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, depth == 16 ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, (flags & MODE_STENCIL_BUFFER) ? 8 : 0);
    const int32_t accumulation = (flags & MODE_ACCUM_BUFFER) ? 8 : 0;  // 32 bits over four channels
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accumulation);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accumulation);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accumulation);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accumulation);
}

}  // namespace

const DisplayDriver sdl_opengl_driver = {
    "OpenGL",    sdl_opengl_init,      sdl_opengl_exit,      do_nothing,           do_nothing,      ignore_palette,
    sleep_vsync, sdl_window_get_mouse, sdl_window_set_mouse, sdl_window_set_title, sdl_fetch_modes, sdl_opengl_flip,
};

int32_t sdl_opengl_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                        int32_t flags) {
    std::memset(&sdl_window_state, 0, sizeof sdl_window_state);
    sdl_gl_context = nullptr;
    if (!(flags & MODE_OPENGL)) {
        return -1;
    }
    SdlWindowState& w = sdl_window_state;
    w.window_init = sdl_opengl_window_setup;
    w.window_exit = sdl_opengl_restore_mode;
    w.paint = do_nothing;
    w.frame = nullptr;
    if (sdl_window_layer_init(title, width, height, depth, refresh_rate, flags) != 0) {
        return -1;
    }
    // The window's visual carries the pixel format, so each candidate gets a window of its own.
    for (const int32_t depth_bits : SDL_GL_DEPTH_SIZES) {
        set_attributes(depth, depth_bits, flags);
        w.window = SDL_CreateWindow(w.caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (w.window) {
            break;
        }
    }
    if (!w.window) {
        return -1;
    }
    if (sdl_opengl_window_setup() != 0) {
        return -1;
    }
    sdl_gl_context = SDL_GL_CreateContext(w.window);
    if (!sdl_gl_context) {
        return -1;
    }
    SDL_GL_MakeCurrent(w.window, sdl_gl_context);
    // Frames are paced by the retrace wait, not by the swap.
    SDL_GL_SetSwapInterval(0);
    return 0;
}

int32_t sdl_opengl_window_setup() {
    // Full screen: only a display mode of exactly the requested size will do.
    if (sdl_place_window(true) != 0) {
        return -1;
    }
    sdl_store_refresh_rate();
    return 0;
}

void sdl_opengl_restore_mode() {
    SdlWindowState& w = sdl_window_state;
    if (w.fullscreen && w.window && !sdl_x11_display_lost()) {
        SDL_SetWindowFullscreen(w.window, 0);
    }
}

void sdl_opengl_exit() {
    SdlWindowState& w = sdl_window_state;
    // A broken display connection takes no more calls: the context and the window are left.
    sdl_x11_guard([&] {
        if (sdl_gl_context) {
            SDL_GL_MakeCurrent(w.window, nullptr);
            SDL_GL_DeleteContext(sdl_gl_context);
            sdl_gl_context = nullptr;
        }
        sdl_opengl_restore_mode();
    });
    sdl_gl_context = nullptr;
    sdl_window_layer_exit();  // destroys the window and stops video
}

void sdl_opengl_flip() {
    if (!sdl_window_state.window || sdl_x11_display_lost()) {
        return;  // the display has gone: nothing is shown any more
    }
    const bool kept = sdl_x11_guard([] {
        sdl_pump_events();
        if (gfx_state && gfx_state->key_states) {
            sdl_read_key_states(gfx_state->key_states);
        }
        SDL_GL_SwapWindow(sdl_window_state.window);
    });
    if (!kept) {
        // The program gets the close request and decides; the mode stays set until it leaves it.
        sdl_display_gone();
    }
}
