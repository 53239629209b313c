// A paint program: the mouse draws with the drawing operations on a canvas that clips them.
// Keys pick the tool (p pen, l line, b box, e ellipse, f fill; c clears) and the colour (0..9).
// Lines, boxes and ellipses follow the mouse while the button is held, drawn with XOR so that
// drawing them again takes them away. q or Esc ends the program; the close box asks first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gfx/draw.h"
#include "gfx/image.h"
#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/state.h"
#include "gfx/text.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
constexpr int32_t CANVAS_TOP = 24;
constexpr int32_t CANVAS_BOTTOM = 463;
const uint32_t colours[10] = {0x000000, 0xFFFFFF, 0xE02020, 0xFF9020, 0xFFE020,
                              0x30B030, 0x30C0E0, 0x2040E0, 0x9030C0, 0x805020};

enum Tool { PEN, LINE, BOX, ELLIPSE, FILL };

struct Painter {
    Tool tool = PEN;
    int32_t colour = 0;
    bool dragging = false;
    int32_t ax = 0, ay = 0;  // where the button went down
    int32_t bx = 0, by = 0;  // where the mouse is now
    bool preview = false;    // a shape drawn with XOR stands on the canvas
};

void status(const char* text) {
    gfx_set_color(0xFFFFFF, 0x303030);
    gfx_set_cursor_pos(HEIGHT / 8, 1);
    char line[80];
    std::snprintf(line, sizeof line, " %-77.77s", text);
    print_cstr(line);
}

void show_choice(const Painter& p) {
    static const char* const names[] = {"pen", "line", "box", "ellipse", "fill"};
    char text[100];
    std::snprintf(text, sizeof text, "%s in colour %d.   p l b e f: tool   0..9: colour   c: clear   q: end",
                  names[p.tool], p.colour);
    status(text);
    // The colour swatches along the top, the chosen one framed.
    reset_viewport();
    for (int32_t i = 0; i < 10; ++i) {
        const float x = 4.0f + i * 44.0f;
        draw_box(nullptr, x - 2, 1, x + 41, 22, color_to_pixel(i == p.colour ? 0xFFFFFF : 0x303030), 0, LINE_SOLID);
        draw_box(nullptr, x, 3, x + 39, 20, color_to_pixel(colours[i]), DRAW_FILL, LINE_SOLID);
    }
    set_viewport(0, CANVAS_TOP, WIDTH - 1, CANVAS_BOTTOM, 0, 0, VIEW_ABSOLUTE);
}

// The shape from where the button went down to where the mouse is.
void draw_shape(const Painter& p, uint32_t colour, uint32_t flags) {
    if (p.tool == LINE) {
        draw_line(nullptr, p.ax, p.ay, p.bx, p.by, colour, flags, LINE_SOLID);
    } else if (p.tool == BOX) {
        draw_box(nullptr, p.ax, p.ay, p.bx, p.by, colour, flags, LINE_SOLID);
    } else if (p.tool == ELLIPSE) {
        // The ellipse inside the rectangle of the drag.
        const float rx = std::abs(p.bx - p.ax) / 2.0f + 0.5f;
        const float ry = std::abs(p.by - p.ay) / 2.0f + 0.5f;
        draw_ellipse(nullptr, (p.ax + p.bx) / 2.0f, (p.ay + p.by) / 2.0f, rx > ry ? rx : ry, ry / rx, colour, flags);
    }
}

void toggle_preview(Painter& p) {
    draw_shape(p, color_to_pixel(0xFFFFFF), DRAW_XOR);
    p.preview = !p.preview;
}

// One frame of the mouse: the button pressed, held or let go.
void follow_mouse(Painter& p) {
    int32_t x = 0;
    int32_t y = 0;
    int32_t buttons = 0;
    const bool down =
        get_mouse(&x, &y, nullptr, &buttons) == ERROR_NONE && (buttons & 1) && y >= CANVAS_TOP && y <= CANVAS_BOTTOM;
    if (!down && !p.dragging && (buttons & 1) && y >= 0 && y < CANVAS_TOP && x % 44 >= 4) {
        p.colour = x / 44 < 10 ? x / 44 : p.colour;  // a click on a swatch
        show_choice(p);
        return;
    }
    const uint32_t ink = color_to_pixel(colours[p.colour]);
    if (down && !p.dragging) {
        p.dragging = true;
        p.ax = p.bx = x;
        p.ay = p.by = y;
        if (p.tool == PEN) {
            draw_point(nullptr, x, y, ink, 0);
        } else if (p.tool == FILL) {
            flood_fill(nullptr, x, y, ink, 0, nullptr, FILL_OWN_COLOR);
        } else {
            toggle_preview(p);
        }
    } else if (down && (x != p.bx || y != p.by)) {
        if (p.tool == PEN) {
            draw_line(nullptr, p.bx, p.by, x, y, ink, 0, LINE_SOLID);
        }
        if (p.preview) {
            toggle_preview(p);  // away with the old one
        }
        p.bx = x;
        p.by = y;
        if (p.tool == LINE || p.tool == BOX || p.tool == ELLIPSE) {
            toggle_preview(p);
        }
    } else if (!down && p.dragging) {
        p.dragging = false;
        if (p.preview) {
            toggle_preview(p);
            draw_shape(p, ink, 0);
        }
    }
}

// Waits for y or n (the close box again counts as yes).
bool really_end() {
    status("End the program? y or n");
    for (;;) {
        wait_port(0x3DA, 8, 0);
        if (key_hit()) {
            const int32_t key = wait_key();
            return key == 'y' || key == 'Y' || key == KEY_CLOSE;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    set_window_title(wrap_cstring("Paint", 0));
    if (set_screen_size(WIDTH, HEIGHT, 32, 1, 0, 0) != ERROR_NONE) {
        runtime_end(1);
    }
    Painter painter;
    set_viewport(0, CANVAS_TOP, WIDTH - 1, CANVAS_BOTTOM, color_to_pixel(0xFFFFFF), 0, VIEW_ABSOLUTE | VIEW_FILL);
    show_choice(painter);
    for (;;) {
        wait_port(0x3DA, 8, 0);
        follow_mouse(painter);
        if (!key_hit() || painter.dragging) {
            continue;
        }
        const int32_t key = wait_key();
        if (key == 'q' || key == 27 || (key == KEY_CLOSE && really_end())) {
            break;
        }
        const char* tool = key >= 'a' && key <= 'z' ? "plbef" : "";
        for (int32_t i = 0; tool[i]; ++i) {
            if (key == tool[i]) {
                painter.tool = static_cast<Tool>(i);
            }
        }
        if (key >= '0' && key <= '9') {
            painter.colour = key - '0';
        } else if (key == 'c') {
            draw_box(nullptr, 0, CANVAS_TOP, WIDTH - 1, CANVAS_BOTTOM, color_to_pixel(0xFFFFFF), DRAW_FILL, LINE_SOLID);
        }
        show_choice(painter);
    }
    runtime_end(0);
}
