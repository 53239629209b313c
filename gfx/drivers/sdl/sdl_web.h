// The SDL framebuffer driver in the browser ("SDL"): the page has one thread, so there is no
// update thread; the program thread owns the window (a canvas) and presents the framebuffer
// itself wherever it waits or reads the display's state.
//
// It presents (the events pumped, the palette applied, the dirty rows of the visible page
// converted into the window surface and sent to the canvas, the key states read) on both sides of
// every sleep of the platform layer, which the retrace wait, the key waits and the program's own
// sleeps all end in; and, when a frame is due, in its lock slot, which every read of the keys,
// the mouse or the screen takes: there it also gives the browser a turn, so a program that polls
// in a loop without sleeping still shows frames and still receives keys. As a window closes when
// its mode ends, the canvas shrinks to nothing then.
#pragma once

#include <cstdint>

#include "gfx/drivers/driver.h"

extern const DisplayDriver sdl_web_driver;

// Time between frames that the lock slot presents on its own (the update thread's pause of the
// native driver plus the browser's shortest yield come to about this).
constexpr int32_t SDL_WEB_FRAME_MS = 16;

int32_t sdl_web_init(const char* title, int32_t width, int32_t height, int32_t depth, int32_t refresh_rate,
                     int32_t flags);
void sdl_web_exit();
void sdl_web_lock();
void sdl_web_unlock();
// One frame on the program thread: pumps the window's events, applies a changed palette, converts
// and shows the dirty rows and reads the key states. Does nothing when called from within itself
// (a pumped event that takes the lock) or without a running window.
void sdl_web_present();
