// What the SDL driver tests see of the X display from outside the driver: windows found by name,
// their pixels and place, keys typed with xdotool, the close request of a window manager, and the
// threads of the process.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/platform.h"
#include "tests/wait_for.h"
#include "tests/x11_windows.h"

// Runs xdotool with these arguments on the test display; true when it succeeded.
inline bool xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Windows come and go under the driver's thread: a request about one that has just gone fails
// quietly instead of ending the test.
inline int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// Opens a connection to the test display. A busy server may turn a connection away for a moment
// (its queue of new clients is short), so the attempt is repeated for up to two seconds.
inline Display* open_display() {
    XSetErrorHandler(ignore_x_error);
    Display* display = nullptr;
    for (int32_t attempt = 0; attempt < 200 && !display; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (!display) {
            usleep(10000);
        }
    }
    return display;
}

// A connection of the test's own to the display, apart from the driver's.
struct XConnection {
    Display* display = open_display();
    ~XConnection() {
        if (display) {
            XCloseDisplay(display);
        }
    }
    XConnection() = default;
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
};

// A window's place on the screen and its size.
struct Placement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

inline Placement placement_of(Display* display, Window window) {
    Placement p;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return p;
    }
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &p.x, &p.y, &child);
    p.width = attributes.width;
    p.height = attributes.height;
    return p;
}

// A window's pixels as 0x00RRGGBB, rows top to bottom. On a display of fewer bits per channel
// (a 16-bit display has 5, 6 and 5) each channel's bits stand at the top of its byte, and only
// those bits of a colour can show: `significant` marks them.
struct Screenshot {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t significant = 0xFFFFFF;
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Whether pixel (x, y) shows 0x00RRGGBB as closely as the display can.
    bool shows(int32_t x, int32_t y, uint32_t rgb) const { return ((at(x, y) ^ rgb) & significant) == 0; }
};

// One channel of a display pixel under its mask, as the top bits of a byte; `bits` gets the
// mask's width.
inline uint32_t channel_byte(unsigned long pixel, unsigned long mask, int32_t* bits) {
    if (mask == 0) {
        *bits = 0;
        return 0;
    }
    const int32_t shift = __builtin_ctzl(mask);
    *bits = __builtin_popcountl(mask);
    const uint32_t value = static_cast<uint32_t>((pixel & mask) >> shift);
    return *bits >= 8 ? value >> (*bits - 8) : value << (8 - *bits);
}

inline Screenshot grab(Display* display, Window window) {
    Screenshot shot;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return shot;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        return shot;
    }
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    int32_t bits[3] = {0, 0, 0};
    for (int32_t y = 0; y < shot.height; ++y) {
        for (int32_t x = 0; x < shot.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels[static_cast<size_t>(y) * shot.width + x] =
                channel_byte(pixel, image->red_mask, &bits[0]) << 16 |
                channel_byte(pixel, image->green_mask, &bits[1]) << 8 | channel_byte(pixel, image->blue_mask, &bits[2]);
        }
    }
    if (!shot.pixels.empty()) {
        shot.significant = 0;
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t kept = bits[i] >= 8 ? 8 : bits[i];
            shot.significant |= (0xFFu << (8 - kept) & 0xFF) << (16 - 8 * i);
        }
    }
    XDestroyImage(image);
    return shot;
}

// The threads of this process.
inline int32_t thread_count() {
    int32_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) {
        return -1;
    }
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(tasks);
    return count;
}
