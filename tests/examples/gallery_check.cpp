// The gallery's judge: compares what an example's window shows on the X display with the page
// the example wrote out at a stop (gallery_shim.cpp), and sends windows their close request.
//
//   gallery_check shot STOP.shot TITLE OUT.ppm [SECONDS]
//       Finds the windows named TITLE and in them the picture of the page: every display pixel
//       must equal the page's pixel converted exactly (palette entry, 5-6-5 fields widened with
//       zero bits, or 0x00RRGGBB as it is), at the precision that the way to the display keeps
//       (below). Framebuffer row r is display rows r x row_repeat ... Full screen, the picture
//       may lie lower in the window (a taller display mode). Waits up to SECONDS (default 20)
//       for the window to show it, then writes the picture as the display shows it to OUT.ppm
//       and prints where it lies and how many pixels differ.
//   gallery_check expected STOP.shot OUT.ppm
//       Writes the page converted exactly (8 bits a component, double-scan rows repeated).
//   gallery_check close TITLE
//       Sends the windows named TITLE the close request of their close box.
//
// Precision: a component keeps the fewest bits of (a) the page (5-6-5 for a 16-bit page, and
// 5-5-5 under the GDI driver, which shows 16-bit pages through a 15-bit bitmap), (b) the display
// mode the driver runs in (15 or 16 bits per pixel: 5-5-5 or 5-6-5; a palette display keeps 8),
// (c) the X display's visual. Those top bits must be equal; the others are not compared.
// Exit code 0 when the check passes, 1 when it fails, 2 on bad usage or unreadable input.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/examples/gallery_shot.h"
#include "tests/x11_windows.h"

namespace {

struct Shot {
    GalleryShotHeader header{};
    std::vector<uint8_t> rows;
};

bool read_shot(const char* file_name, Shot* shot) {
    FILE* file = std::fopen(file_name, "rb");
    if (!file) {
        return false;
    }
    bool ok = std::fread(&shot->header, sizeof shot->header, 1, file) == 1 &&
              std::memcmp(shot->header.magic, GALLERY_SHOT_MAGIC, sizeof GALLERY_SHOT_MAGIC) == 0;
    const GalleryShotHeader& h = shot->header;
    const int32_t bytes = h.depth <= 8 ? 1 : h.depth / 8;
    ok = ok && h.width > 0 && h.height > 0 && h.width <= 4096 && h.height <= 4096 && h.row_repeat >= 1 &&
         h.row_repeat <= 2 && h.pitch == h.width * bytes;
    if (ok) {
        shot->rows.resize(static_cast<size_t>(h.pitch) * h.height);
        ok = std::fread(shot->rows.data(), 1, shot->rows.size(), file) == shot->rows.size();
    }
    std::fclose(file);
    return ok;
}

struct Rgb {
    uint8_t c[3];  // red, green, blue
};

// The page's pixel (x, display row y) converted exactly to 8 bits a component.
Rgb expected_at(const Shot& shot, int32_t x, int32_t y) {
    const GalleryShotHeader& h = shot.header;
    const uint8_t* row = shot.rows.data() + static_cast<size_t>(y / h.row_repeat) * h.pitch;
    if (h.depth <= 8) {
        const uint32_t e = h.palette[row[x]];
        return {{static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>(e >> 16)}};
    }
    if (h.depth == 16) {
        const uint32_t p = row[2 * x] | row[2 * x + 1] << 8;
        return {{static_cast<uint8_t>((p >> 11) << 3), static_cast<uint8_t>(((p >> 5) & 0x3F) << 2),
                 static_cast<uint8_t>((p & 0x1F) << 3)}};
    }
    const uint8_t* p = row + 4 * x;
    return {{p[2], p[1], p[0]}};
}

bool write_ppm(const char* file_name, int32_t width, int32_t height, const std::vector<Rgb>& pixels) {
    FILE* file = std::fopen(file_name, "wb");
    if (!file) {
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const bool ok = std::fwrite(pixels.data(), sizeof(Rgb), pixels.size(), file) == pixels.size();
    return std::fclose(file) == 0 && ok;
}

int mask_bits(unsigned long mask) {
    int bits = 0;
    for (; mask; mask >>= 1) {
        bits += mask & 1;
    }
    return bits;
}

int mask_shift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The bits of each component that reach the display (see the top of this file).
void significant_bits(const GalleryShotHeader& h, const Visual* visual, int bits[3]) {
    int page[3] = {8, 8, 8};
    if (h.depth == 16) {
        const bool fifteen = std::strcmp(h.driver, "GDI") == 0;
        page[0] = 5;
        page[1] = fifteen ? 5 : 6;
        page[2] = 5;
    }
    int mode[3] = {8, 8, 8};
    if (h.display_bits == 15 || h.display_bits == 16) {
        mode[0] = 5;
        mode[1] = h.display_bits == 16 ? 6 : 5;
        mode[2] = 5;
    }
    const int x[3] = {mask_bits(visual->red_mask), mask_bits(visual->green_mask), mask_bits(visual->blue_mask)};
    for (int i = 0; i < 3; ++i) {
        bits[i] = std::min({page[i], mode[i], x[i], 8});
    }
}

// One grab of a window's area of the screen, as components widened to 8 bits.
struct Grab {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int32_t px, int32_t py) const { return pixels[static_cast<size_t>(py) * width + px]; }
};

bool grab_window(Display* display, Window window, Grab* grab) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    Window child = 0;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    const int screen_width = DisplayWidth(display, DefaultScreen(display));
    const int screen_height = DisplayHeight(display, DefaultScreen(display));
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + attributes.width, screen_width);
    const int bottom = std::min(y + attributes.height, screen_height);
    if (right <= left || bottom <= top) {
        return false;
    }
    XImage* image = XGetImage(display, root, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    grab->x = left;
    grab->y = top;
    grab->width = right - left;
    grab->height = bottom - top;
    grab->pixels.resize(static_cast<size_t>(grab->width) * grab->height);
    for (int32_t py = 0; py < grab->height; ++py) {
        for (int32_t px = 0; px < grab->width; ++px) {
            const unsigned long pixel = XGetPixel(image, px, py);
            Rgb& out = grab->pixels[static_cast<size_t>(py) * grab->width + px];
            for (int i = 0; i < 3; ++i) {
                const int bits = mask_bits(masks[i]);
                const unsigned long value = (pixel & masks[i]) >> mask_shift(masks[i]);
                out.c[i] = static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
            }
        }
    }
    XDestroyImage(image);
    return true;
}

struct Match {
    int64_t differing = -1;  // -1: nowhere to look
    int32_t x = 0;           // the picture's top left on the screen
    int32_t y = 0;
    const Grab* grab = nullptr;
    int32_t dx = 0;  // and in the grab
    int32_t dy = 0;
};

int64_t count_differing(const Shot& shot, const Grab& grab, int32_t dx, int32_t dy, const int bits[3], int64_t limit) {
    const int32_t width = shot.header.width;
    const int32_t rows = shot.header.height * shot.header.row_repeat;
    int64_t differing = 0;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb e = expected_at(shot, x, y);
            const Rgb& d = grab.at(dx + x, dy + y);
            for (int i = 0; i < 3; ++i) {
                if ((e.c[i] >> (8 - bits[i])) != (d.c[i] >> (8 - bits[i]))) {
                    ++differing;
                    break;
                }
            }
        }
        if (differing > limit) {
            return differing;
        }
    }
    return differing;
}

// The place in the grabs where the picture differs least.
Match best_match(const Shot& shot, const std::vector<Grab>& grabs, const int bits[3]) {
    Match best;
    const int32_t width = shot.header.width;
    const int32_t rows = shot.header.height * shot.header.row_repeat;
    for (const Grab& grab : grabs) {
        for (int32_t dy = 0; dy + rows <= grab.height; ++dy) {
            for (int32_t dx = 0; dx + width <= grab.width; ++dx) {
                const int64_t limit = best.differing < 0 ? INT64_MAX : best.differing;
                const int64_t differing = count_differing(shot, grab, dx, dy, bits, limit);
                if (best.differing < 0 || differing < best.differing) {
                    best = {differing, grab.x + dx, grab.y + dy, &grab, dx, dy};
                }
                if (differing == 0) {
                    return best;
                }
            }
        }
    }
    return best;
}

int check_shot(const char* shot_file, const char* title, const char* out_file, double seconds) {
    Shot shot;
    if (!read_shot(shot_file, &shot)) {
        std::printf("%s: not a shot\n", shot_file);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("no display\n");
        return 2;
    }
    int bits[3];
    significant_bits(shot.header, DefaultVisual(display, DefaultScreen(display)), bits);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<Grab> grabs;
    Match match;
    for (;;) {
        grabs.clear();
        for (Window window : windows_named(display, title)) {
            Grab grab;
            if (grab_window(display, window, &grab)) {
                grabs.push_back(std::move(grab));
            }
        }
        match = best_match(shot, grabs, bits);
        if (match.differing == 0 || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(display);
    const GalleryShotHeader& h = shot.header;
    const int32_t rows = h.height * h.row_repeat;
    if (match.differing < 0) {
        std::printf("no window named \"%s\" holds a %d x %d picture\n", title, h.width, rows);
        return 1;
    }
    std::vector<Rgb> shown(static_cast<size_t>(h.width) * rows);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < h.width; ++x) {
            shown[static_cast<size_t>(y) * h.width + x] = match.grab->at(match.dx + x, match.dy + y);
        }
    }
    write_ppm(out_file, h.width, rows, shown);
    std::printf("%s %d x %d (%d bits, %s%s) at %d,%d: %lld of %lld pixels differ in the top %d-%d-%d bits\n", h.driver,
                h.width, h.height, h.depth, (h.mode_flags & 1) ? "full screen" : "window",
                h.row_repeat > 1 ? ", double scan" : "", match.x, match.y, static_cast<long long>(match.differing),
                static_cast<long long>(h.width) * rows, bits[0], bits[1], bits[2]);
    return match.differing == 0 ? 0 : 1;
}

int write_expected(const char* shot_file, const char* out_file) {
    Shot shot;
    if (!read_shot(shot_file, &shot)) {
        std::printf("%s: not a shot\n", shot_file);
        return 2;
    }
    const GalleryShotHeader& h = shot.header;
    const int32_t rows = h.height * h.row_repeat;
    std::vector<Rgb> pixels(static_cast<size_t>(h.width) * rows);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < h.width; ++x) {
            pixels[static_cast<size_t>(y) * h.width + x] = expected_at(shot, x, y);
        }
    }
    return write_ppm(out_file, h.width, rows, pixels) ? 0 : 2;
}

int send_close(const char* title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("no display\n");
        return 2;
    }
    const std::vector<Window> windows = windows_named(display, title);
    bool sent = false;
    for (Window window : windows) {
        sent = send_close_request(display, window) || sent;
    }
    XCloseDisplay(display);
    if (!sent) {
        std::printf("no window named \"%s\"\n", title);
    }
    return sent ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "shot") == 0) {
        return check_shot(argv[2], argv[3], argv[4], argc > 5 ? std::atof(argv[5]) : 20.0);
    }
    if (argc == 4 && std::strcmp(argv[1], "expected") == 0) {
        return write_expected(argv[2], argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
        return send_close(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: gallery_check shot STOP.shot TITLE OUT.ppm [SECONDS] | expected STOP.shot OUT.ppm | "
                 "close TITLE\n");
    return 2;
}
