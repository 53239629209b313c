// Real input for the SDL driver tests, sent through the X server as a keyboard sends it (XTest),
// input handed to SDL's queue, and the driver's own X connection. Included after gtest: Xlib's
// macros would break its headers.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdint>

// Alt+Enter, to the focused window.
inline void press_alt_enter_x(Display* display) {
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, alt, True, 0);
    XTestFakeKeyEvent(display, enter, True, 0);
    XTestFakeKeyEvent(display, enter, False, 0);
    XTestFakeKeyEvent(display, alt, False, 0);
    XFlush(display);
}

// Alt+Enter as SDL delivers it, handed to its queue from the test's thread (for a display
// server that takes no keys from outside, such as a Wayland compositor).
inline void push_alt_enter() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_RETURN;
    event.key.keysym.sym = SDLK_RETURN;
    event.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&event);
}

// Presses and releases the letters 'a' + i % 26 for i = 0 .. count - 1, as fast as the server
// takes them, then waits until the server has handled them all.
inline void type_letters(Display* display, int32_t count) {
    KeyCode letters[26];
    for (int32_t i = 0; i < 26; ++i) {
        letters[i] = XKeysymToKeycode(display, XK_a + i);
    }
    for (int32_t i = 0; i < count; ++i) {
        XTestFakeKeyEvent(display, letters[i % 26], True, 0);
        XTestFakeKeyEvent(display, letters[i % 26], False, 0);
        if (i % 64 == 63) {
            XFlush(display);
        }
    }
    XSync(display, False);
}

// The X connection that SDL opened for a window, or null when the window is not on X.
inline Display* x_display_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    return info.info.x11.display;
}
