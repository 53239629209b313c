// The X11 specifics of the SDL window layer: Xlib's error handlers, taken over, and the loss of
// the display connection.
#include "gfx/drivers/sdl/sdl_x11.h"

#include <atomic>
#include <cstring>

#if defined(TILEVIEW_SDL_X11)
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace {

std::atomic<bool> display_lost{false};
thread_local sigjmp_buf* escape = nullptr;

#if defined(TILEVIEW_SDL_X11)

// The connection of the layer's windows; a break of any other connection of the process is the
// business of whoever opened it.
std::atomic<Display*> watched_display{nullptr};

bool video_is_x11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// A protocol error: a request that the server refused, about a window or resource that has gone
// or a value it did not take. The layer goes on; what the request was for is simply not done.
int survive_protocol_error(Display*, XErrorEvent*) {
    return 0;
}

// The connection broke (the server ended, or a client killed ours). Xlib calls this, then the
// exit handler below, on the thread that met the break, and again at each later request.
int note_lost_display(Display* display) {
    if (display == watched_display.load()) {
        display_lost.store(true);
    }
    return 0;
}

// The thread's armed escape (sdl_x11_guard). Xlib would end the process after this handler;
// returning from it would take the thread back into SDL, which goes on with the empty answers of
// the broken connection. The escape takes it back to the layer instead. A thread without one (a
// call that the layer did not guard) returns into SDL.
void keep_process(Display*, void*) {
    display_lost.store(true);
    sigjmp_buf* const target = escape;
    if (target) {
        escape = nullptr;
        siglongjmp(*target, 1);
    }
}

#endif

}  // namespace

void sdl_x11_video_started() {
#if defined(TILEVIEW_SDL_X11)
    if (video_is_x11()) {
        XSetErrorHandler(survive_protocol_error);
        XSetIOErrorHandler(note_lost_display);
    }
#endif
}

void sdl_x11_watch_window(SDL_Window* window) {
#if defined(TILEVIEW_SDL_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
        watched_display.store(info.info.x11.display);
        XSetIOErrorExitHandler(info.info.x11.display, keep_process, nullptr);
    }
#else
    (void)window;
#endif
}

bool sdl_x11_display_lost() {
    return display_lost.load();
}

sigjmp_buf* sdl_x11_arm(sigjmp_buf* target) {
    sigjmp_buf* const previous = escape;
    escape = target;
    return previous;
}

void sdl_x11_disarm(sigjmp_buf* previous) {
    escape = previous;
}
