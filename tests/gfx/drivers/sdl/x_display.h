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

template <typename Condition>
bool wait_for(Condition condition, int32_t tries = 500) {
    for (int32_t i = 0; i < tries; ++i) {  // 500 tries: about five seconds
        if (condition()) {
            return true;
        }
        usleep(10000);
    }
    return condition();
}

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

// The top-level windows whose name is exactly `name` (mapped or not).
inline std::vector<Window> windows_named(Display* display, const std::string& name) {
    std::vector<Window> found;
    std::vector<Window> pending = {DefaultRootWindow(display)};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        char* window_name = nullptr;
        if (XFetchName(display, window, &window_name) && window_name) {
            if (name == window_name) {
                found.push_back(window);
            }
            XFree(window_name);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                pending.push_back(children[i]);
            }
            if (children) {
                XFree(children);
            }
        }
    }
    return found;
}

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

// A window's pixels as 0x00RRGGBB, rows top to bottom.
struct Screenshot {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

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
    for (int32_t y = 0; y < shot.height; ++y) {
        for (int32_t x = 0; x < shot.width; ++x) {
            shot.pixels[static_cast<size_t>(y) * shot.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return shot;
}

// What a window manager sends when the window's close box is clicked.
inline void send_close_request(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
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
