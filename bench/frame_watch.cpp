// Watches the X display for the viewer's frames, for the viewer timing script: each time the
// screen's contents change (X Damage on the root window) it prints one line
//   frame MS BRIGHT
// with MS the wall-clock time in milliseconds (the clock of `date +%s%3N`) and BRIGHT 1 when the
// middle of the screen is no longer black. Runs until the given number of seconds has passed.
// Usage: frame_watch SECONDS
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Whether a 16 x 16 block in the middle of the screen shows anything but black.
bool middle_bright(Display* display, Window root) {
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    XImage* image = XGetImage(display, root, width / 2 - 8, height / 2 - 8, 16, 16, AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    bool bright = false;
    for (int y = 0; y < 16 && !bright; ++y) {
        for (int x = 0; x < 16 && !bright; ++x) {
            bright = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
        }
    }
    XDestroyImage(image);
    return bright;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: frame_watch SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    int event_base = 0;
    int error_base = 0;
    if (!display || !XDamageQueryExtension(display, &event_base, &error_base)) {
        std::fprintf(stderr, "no display with the Damage extension\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    // One event each time the damage goes from empty to something; subtracting it re-arms it.
    const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    const int64_t end = now_ms() + static_cast<int64_t>(std::atof(argv[1]) * 1000);
    std::printf("start %lld\n", static_cast<long long>(now_ms()));
    std::fflush(stdout);
    const int fd = ConnectionNumber(display);
    while (now_ms() < end) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == event_base + XDamageNotify) {
                const int64_t t = now_ms();
                XDamageSubtract(display, damage, None, None);
                std::printf("frame %lld %d\n", static_cast<long long>(t), middle_bright(display, root) ? 1 : 0);
                std::fflush(stdout);
            }
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval timeout{0, 20000};
        select(fd + 1, &fds, nullptr, nullptr, &timeout);
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
