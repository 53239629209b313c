// What the SDL window layer needs of the X Window System beneath SDL: errors that Xlib would end
// the process for, survived, and the loss of the display connection, reported to the layer.
//
// Xlib's default handlers call exit on whichever thread meets the error, which for the SDL
// framebuffer driver is its update thread: the program's exit handlers would then run there,
// under the frame lock, while the program thread still draws. With these handlers a protocol
// error is ignored (a request about a window that a window manager has just dropped, say), and a
// broken connection marks the display lost and takes the thread that met it back to the layer
// (sdl_x11_guard); the layer then ends its display side without another call to it and tells the
// program. Without X (another SDL video back end, or a build without X11) this does nothing.
#pragma once

#include <SDL.h>
#include <setjmp.h>

// After each start of SDL video, when it runs on X11: takes Xlib's error handling over for the
// process (SDL installs a handler of its own that passes errors on to the default one).
void sdl_x11_video_started();
// Lets the display connection of this window break without ending the process. Called for each
// new window; windows of one connection share it.
void sdl_x11_watch_window(SDL_Window* window);
// Whether the display connection broke. Once it has, SDL's video state is tied to a connection
// that no call may use again (SDL would act on the empty answers of a broken connection), so
// video is never quit nor started again in this process.
bool sdl_x11_display_lost();

// Where a broken connection takes the thread that meets it: back to the layer's call that armed
// the escape, as if that call had returned at once, with the calls beneath it left unfinished.
// Arm it around the layer's calls into SDL video on the thread that owns the window; the escape
// is used once and disarms itself.
sigjmp_buf* sdl_x11_arm(sigjmp_buf* escape);  // returns the escape armed before
void sdl_x11_disarm(sigjmp_buf* previous);

// Runs calls (SDL video calls of the owner thread) with the escape armed; false when the display
// connection broke under them, or had broken before (then they do not run).
template <typename Calls>
bool sdl_x11_guard(Calls calls) {
    if (sdl_x11_display_lost()) {
        return false;
    }
    sigjmp_buf escape;
    sigjmp_buf* const previous = sdl_x11_arm(&escape);
    if (sigsetjmp(escape, 0) != 0) {
        sdl_x11_disarm(previous);
        return false;
    }
    calls();
    sdl_x11_disarm(previous);
    return true;
}
