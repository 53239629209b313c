// The end-to-end checker's window-system requests on X11.
#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

#include "tests/app/e2e_window.h"
#include "tests/x11_windows.h"

int send_close() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("no display\n");
        return 1;
    }
    // When several windows carry the name, only the first one gets the close request.
    const std::vector<Window> windows = windows_named(display, "tileview");
    if (windows.empty()) {
        std::printf("no viewer window\n");
        XCloseDisplay(display);
        return 1;
    }
    const bool sent = send_close_request(display, windows.front());
    // Closing the display also flushes any request Xlib still holds in its output buffer.
    XCloseDisplay(display);
    return sent ? 0 : 1;
}

// The program is never opened here; 2 is the header's answer for a platform without icon
// resources.
int check_icon(const char*) {
    std::printf("no icon resources on this platform\n");
    return 2;
}
