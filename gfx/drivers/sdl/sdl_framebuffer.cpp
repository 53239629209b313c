// The SDL framebuffer driver.
#include "gfx/drivers/sdl/sdl_framebuffer.h"

#include <cstring>

#include "gfx/drivers/pacing.h"
#include "gfx/drivers/sdl/sdl_window.h"
#include "gfx/drivers/sdl/sdl_x11.h"
#include "gfx/state.h"

SDL_Surface* sdl_surface = nullptr;
int32_t sdl_y_offset = 0;

const DisplayDriver sdl_driver = {
    "SDL",
    sdl_init,
    sdl_window_layer_exit,
    sdl_window_lock,
    sdl_window_unlock,
    sdl_window_set_palette,
    sleep_vsync,
    sdl_window_get_mouse,
    sdl_window_set_mouse,
    sdl_window_set_title,
    sdl_fetch_modes,
    nullptr,
};

namespace {

// Whether the window the driver was started with shows the framebuffer of the current mode: the
// same width and every framebuffer row shown row_repeat times.
bool window_matches_framebuffer(const GfxState* s) {
    const SdlWindowState& w = sdl_window_state;
    return s->width == w.width && s->row_repeat >= 1 && static_cast<int64_t>(s->height) * s->row_repeat == w.height &&
           s->visible_page && s->dirty_lines;
}

// The surface still holds the picture at the set-up's place (a window manager may have resized
// the window since).
bool surface_fits(const SDL_Surface* surface) {
    const SdlWindowState& w = sdl_window_state;
    return surface && surface->w >= w.width && surface->h >= sdl_y_offset + w.height;
}

}  // namespace

bool sdl_dirty_span(const uint8_t* dirty, int32_t rows, int32_t* top, int32_t* bottom) {
    int32_t first = 0;
    while (first < rows && dirty[first] == 0) {
        ++first;
    }
    if (first >= rows) {
        return false;
    }
    int32_t last = rows - 1;
    while (dirty[last] == 0) {
        --last;
    }
    *top = first;
    *bottom = last;
    return true;
}

void sdl_blit_destination(const SDL_PixelFormat* format, int32_t* bits, int32_t* red_low) {
    *bits = sdl_format_bits(format->format);
    *red_low =
        ((*bits >= 24 && format->Rmask == 0xFF) || ((*bits == 15 || *bits == 16) && format->Rmask == 0x1F)) ? -1 : 0;
}

int32_t sdl_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t flags) {
    std::memset(&sdl_window_state, 0, sizeof sdl_window_state);
    sdl_surface = nullptr;
    sdl_y_offset = 0;
    if (flags & MODE_OPENGL) {
        return -1;
    }
    sdl_window_state.window_init = sdl_window_setup;
    sdl_window_state.window_exit = sdl_window_restore;
    sdl_window_state.paint = sdl_paint;
    sdl_window_state.frame = sdl_frame;
    return sdl_window_layer_init(title, width, height, depth, refresh_rate, flags);
}

int32_t sdl_window_setup() {
    SdlWindowState& w = sdl_window_state;
    w.blitter = nullptr;
    sdl_surface = nullptr;
    sdl_y_offset = 0;
    GfxState* s = gfx_state;
    if (!s || !window_matches_framebuffer(s)) {
        return -1;
    }
    w.window = SDL_CreateWindow(w.caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w.width, w.height,
                                SDL_WINDOW_HIDDEN);
    if (!w.window) {
        return -1;
    }
    // Full screen: a mode of the picture's width, the lowest that is tall enough.
    if (sdl_place_window(false) != 0) {
        return -1;
    }

    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (!surface) {
        return -1;
    }
    sdl_y_offset = w.fullscreen ? (surface->h - w.height) >> 1 : 0;
    if (sdl_y_offset < 0 || !surface_fits(surface)) {
        sdl_y_offset = 0;
        return -1;
    }
    int32_t bits = 0;
    int32_t red_low = 0;
    sdl_blit_destination(surface->format, &bits, &red_low);
    if (surface->format->palette) {
        SDL_SetPaletteColors(surface->format->palette, w.palette_entries, 0, 256);
        w.is_palette_changed = 0;
    }
    w.blitter = select_blitter(bits, red_low);
    if (!w.blitter) {
        return -1;
    }
    // The area outside the picture (full screen in a taller mode) stays black.
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(w.window);
    sdl_surface = surface;
    sdl_store_refresh_rate();
    return 0;
}

// The window goes with its surface; a switch between window and full screen makes a new one, set
// up hidden, as a window system without a window manager places a mapped window only where it
// was created.
void sdl_window_restore() {
    SdlWindowState& w = sdl_window_state;
    w.blitter = nullptr;
    sdl_surface = nullptr;
    if (sdl_x11_display_lost()) {
        w.window = nullptr;  // on a broken connection: let go, never destroyed
    }
    if (w.window) {
        if (w.fullscreen) {
            SDL_SetWindowFullscreen(w.window, 0);
        }
        SDL_DestroyWindow(w.window);
        w.window = nullptr;
    }
}

void sdl_paint() {
    if (gfx_state && gfx_state->dirty_lines && gfx_state->height > 0) {
        std::memset(gfx_state->dirty_lines, 0xFF, static_cast<size_t>(gfx_state->height));
    }
}

void sdl_frame() {
    SdlWindowState& w = sdl_window_state;
    GfxState* s = gfx_state;
    if (!s) {
        return;
    }
    // A full-screen picture that lost the keyboard is not drawn; its rows wait, dirty.
    if (w.window && w.blitter && (w.is_active || !w.fullscreen)) {
        // SDL makes the surface anew after a size change; the set-up's place must still fit.
        SDL_Surface* surface = SDL_GetWindowSurface(w.window);
        sdl_surface = surface;
        if (surface_fits(surface)) {
            if (w.is_palette_changed) {
                if (surface->format->palette) {
                    SDL_SetPaletteColors(surface->format->palette, w.palette_entries, 0, 256);
                }
                w.is_palette_changed = 0;
            }
            int32_t top = 0;
            int32_t bottom = 0;
            const bool locked = !SDL_MUSTLOCK(surface) || SDL_LockSurface(surface) == 0;
            if (locked && sdl_dirty_span(s->dirty_lines, s->height, &top, &bottom)) {
                uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
                w.blitter(pixels + static_cast<ptrdiff_t>(surface->pitch) * sdl_y_offset, surface->pitch);
                if (SDL_MUSTLOCK(surface)) {
                    SDL_UnlockSurface(surface);
                }
                // Framebuffer row r is shown on display rows r x repeat .. r x repeat + repeat - 1.
                const int32_t repeat = s->row_repeat;
                const SDL_Rect span = {0, sdl_y_offset + top * repeat, w.width, (bottom - top + 1) * repeat};
                SDL_UpdateWindowSurfaceRects(w.window, &span, 1);
            } else if (locked && SDL_MUSTLOCK(surface)) {
                SDL_UnlockSurface(surface);
            }
            if (locked) {
                std::memset(s->dirty_lines, 0, static_cast<size_t>(w.height));
            }
        }
    }
    if (s->key_states) {
        sdl_read_key_states(s->key_states);
    }
}
