// Shapes: every drawing operation, in one numbered mode after another, from 4 colours to 32-bit
// colour. A world window of 320 x 200 units spans every screen, so one drawing fits them all.
// Space or Enter shows the next mode; q, Esc or the close box ends it.
#include <cstdint>
#include <cstdio>
#include <vector>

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

struct Mode {
    int32_t number;
    int32_t depth;  // for modes 14..21: 16 or 32 bits instead of 8
};
const Mode modes[] = {{1, 0}, {2, 0}, {7, 0}, {8, 0}, {9, 0}, {11, 0}, {12, 0}, {13, 0}, {18, 16}, {18, 32}};

// Colour i of the drawing: a palette index in modes of 256 colours or fewer (never 0, the
// background), a colour of this list in the others.
uint32_t ink(int32_t i) {
    static const uint32_t rgb[] = {0xFFFFFF, 0xFF5050, 0x50FF50, 0x5080FF, 0xFFFF50, 0xFF50FF, 0x50FFFF, 0xFF9020};
    if (gfx_state->depth <= 8) {
        const int32_t colours = static_cast<int32_t>(gfx_state->color_mask) + 1;
        return static_cast<uint32_t>(1 + i % (colours - 1));
    }
    return color_to_pixel(rgb[i % 8]);
}

void draw_everything(const Mode& mode) {
    char title[80];
    std::snprintf(title, sizeof title, "Mode %d: %d x %d, %d bits", mode.number, gfx_state->width, gfx_state->height,
                  gfx_state->depth);
    gfx_set_cursor_pos(1, 1);
    print_cstr(title);

    // 320 x 200 units, y down, whatever the screen's size.
    set_world_window(0, 0, 319, 199, WINDOW_Y_DOWN);

    // Points and lines: a dotted row, a fan of styled lines, a polyline.
    for (int32_t x = 6; x < 76; x += 4) {
        draw_point(nullptr, static_cast<float>(x), 14, ink(0), 0);
    }
    const uint16_t styles[] = {LINE_SOLID, 0xF0F0, 0xAAAA, 0xFF18};
    for (int32_t i = 0; i < 8; ++i) {
        draw_line(nullptr, 6, 20, 76, static_cast<float>(20 + i * 10), ink(i + 1), 0, styles[i % 4]);
    }
    draw_line(nullptr, 6, 96, 26, 80, ink(3), 0, LINE_SOLID);
    draw_line_to(nullptr, 46, 96, ink(3), 0, LINE_SOLID);
    draw_line_to(nullptr, 66, 80, ink(3), 0, LINE_SOLID);

    // Boxes: outline, dashed outline, filled, and one XORed over the others.
    draw_box(nullptr, 86, 14, 150, 50, ink(1), 0, LINE_SOLID);
    draw_box(nullptr, 92, 20, 144, 44, ink(2), 0, 0xCCCC);
    draw_box(nullptr, 86, 58, 130, 96, ink(4), DRAW_FILL, LINE_SOLID);
    draw_box(nullptr, 110, 70, 156, 90, ink(5), DRAW_FILL | DRAW_XOR, LINE_SOLID);

    // Ellipses: a circle (round on a 4:3 display in every mode), an outline, a filled one.
    draw_ellipse(nullptr, 200, 36, 24, ASPECT_DEFAULT, ink(6), 0);
    draw_ellipse(nullptr, 200, 36, 34, 0.5f, ink(2), 0);
    draw_ellipse(nullptr, 200, 78, 30, 0.55f, ink(7), DRAW_FILL);

    // Arcs: a pie slice and an open arc.
    draw_arc(nullptr, 268, 44, 30, ASPECT_DEFAULT, 0.5f, 4.2f, ink(1), DRAW_PIE);
    draw_arc(nullptr, 276, 50, 38, ASPECT_DEFAULT, 4.6f, 6.0f, ink(4), 0);
    flood_fill(nullptr, 262, 36, ink(4), ink(1), nullptr, 0);

    // Polygons: a star filled by the even-odd rule (its middle stays empty), and its outline.
    const float star[] = {40, 106, 50, 140, 14, 118, 66, 118, 30, 140};
    draw_polygon(nullptr, star, 5, ink(5), DRAW_FILL, LINE_SOLID);
    const float star2[] = {40, 150, 50, 184, 14, 162, 66, 162, 30, 184};
    draw_polygon(nullptr, star2, 5, ink(6), 0, 0xF0F0);

    // Flood fills: a ring filled with a colour, a box filled with a tile cut from the screen.
    draw_ellipse(nullptr, 120, 130, 28, 0.7f, ink(1), 0);
    draw_line(nullptr, 92, 130, 148, 130, ink(1), 0, LINE_SOLID);
    flood_fill(nullptr, 120, 120, ink(2), ink(1), nullptr, 0);
    flood_fill(nullptr, 120, 140, ink(3), ink(1), nullptr, 0);
    static uint32_t tile_words[(IMAGE_HEADER_SIZE + 8 * 8 * 4) / 4 + 1];
    ImageBuffer* tile = reinterpret_cast<ImageBuffer*>(tile_words);
    draw_box(nullptr, 86, 164, 156, 190, ink(7), 0, LINE_SOLID);
    reset_world_window();
    const int32_t tx = gfx_state->width - 8;  // the tile: 8 x 8 pixels in the screen's corner
    const int32_t ty = gfx_state->height - 8;
    draw_box(nullptr, tx, ty, tx + 7, ty + 7, ink(6), DRAW_FILL, LINE_SOLID);
    draw_line(nullptr, tx, ty, tx + 7, ty + 7, ink(2), 0, LINE_SOLID);
    get_image(nullptr, tx, ty, tx + 7, ty + 7, tile, sizeof tile_words, 0);
    set_world_window(0, 0, 319, 199, WINDOW_Y_DOWN);
    flood_fill(nullptr, 120, 176, 0, ink(7), tile, 0);

    // Blocks: a piece of the drawing copied, then put with its background left out.
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
    world_to_pixel(176, 104, &x1, &y1);
    world_to_pixel(224, 148, &x2, &y2);
    std::vector<uint32_t> block_words((image_buffer_bytes(x2 - x1 + 1, y2 - y1 + 1) + 3) / 4);
    ImageBuffer* block = reinterpret_cast<ImageBuffer*>(block_words.data());
    draw_ellipse(nullptr, 200, 126, 20, ASPECT_DEFAULT, ink(3), DRAW_FILL);
    draw_ellipse(nullptr, 200, 126, 10, ASPECT_DEFAULT, ink(4), DRAW_FILL);
    reset_world_window();
    get_image(nullptr, x1, y1, x2, y2, block, static_cast<int32_t>(block_words.size() * 4), 0);
    set_world_window(0, 0, 319, 199, WINDOW_Y_DOWN);
    put_image(nullptr, 184, 150, block, 0, DRAW_TRANSPARENT);

    // A viewport: a framed panel that clips what is drawn into it, with a world window of its own.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    world_to_pixel(246, 104, &left, &top);
    world_to_pixel(314, 188, &right, &bottom);
    const uint32_t panel = gfx_state->depth <= 8 ? 0 : color_to_pixel(0x202050);
    set_viewport(left, top, right, bottom, panel, ink(0), VIEW_FILL | VIEW_BORDER);
    set_world_window(-1, -1, 1, 1, 0);
    for (int32_t i = 0; i < 6; ++i) {
        draw_ellipse(nullptr, 0.6f, 0.6f, 0.25f + i * 0.25f, ASPECT_DEFAULT, ink(i + 1), 0);
    }
    reset_viewport();
    reset_world_window();
    gfx_set_cursor_pos(gfx_state->text_rows, 1);
    print_cstr("Space: next mode   q, Esc: end");
}

}  // namespace

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    set_window_title(wrap_cstring("Shapes", 0));
    int32_t current = 0;
    bool draw = true;
    for (;;) {
        if (draw) {
            const Mode& mode = modes[current];
            if (set_screen_mode(mode.number, mode.depth, 1, 0, 0) != ERROR_NONE) {
                runtime_end(1);
            }
            draw_everything(mode);
            draw = false;
        }
        wait_port(0x3DA, 8, 0);
        if (key_hit()) {
            const int32_t key = wait_key();
            if (key == 'q' || key == 27 || key == KEY_CLOSE) {
                break;
            }
            if (key == ' ' || key == 13) {
                current = (current + 1) % static_cast<int32_t>(sizeof modes / sizeof modes[0]);
                draw = true;
            }
        }
    }
    runtime_end(0);
}
