// The end-to-end checker's window-system requests on X11.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/app/e2e_window.h"

namespace {

constexpr char WINDOW_NAME[] = "tileview";

// The first window named like the viewer, searched through the whole tree.
Window viewer_window(Display* display) {
    std::vector<Window> pending = {DefaultRootWindow(display)};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        char* name = nullptr;
        const bool match = XFetchName(display, window, &name) && name && std::strcmp(name, WINDOW_NAME) == 0;
        if (name) {
            XFree(name);
        }
        if (match) {
            return window;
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
    return 0;
}

}  // namespace

// What a window manager sends when the close box is clicked: WM_DELETE_WINDOW.
int send_close() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("no display\n");
        return 1;
    }
    const Window window = viewer_window(display);
    if (!window) {
        std::printf("no viewer window\n");
        XCloseDisplay(display);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}

int check_icon(const char*) {
    std::printf("no icon resources on this platform\n");
    return 2;
}
