// What tests ask of an X display about other programs' windows: the windows of a name, and the
// close request a window manager sends when a window's close box is clicked.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

// The windows whose name is exactly `name` (mapped or not), searched through the whole tree.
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
            pending.insert(pending.end(), children, children + count);
            if (children) {
                XFree(children);
            }
        }
    }
    return found;
}

// Sends a window the close request (WM_DELETE_WINDOW) of its close box; true when it was sent.
inline bool send_close_request(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return sent != 0;
}
