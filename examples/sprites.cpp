// Sprites with page flipping: frames cut from a sprite sheet (sprites.bmp, in the working
// directory) are put with their magenta left out onto a background kept in a page of its own;
// each frame is drawn into the hidden page and then shown. q, Esc or the close box ends it.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "gfx/bmp.h"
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
constexpr int32_t GROUND = 440;  // where the balls bounce
constexpr int32_t CELL = 32;     // the sheet's cells: stars in row 0, balls in row 1

// An ImageBuffer of the current mode, in memory of its own.
struct Image {
    std::vector<uint32_t> words;
    ImageBuffer* get() { return reinterpret_cast<ImageBuffer*>(words.data()); }
    explicit Image(int32_t bytes) : words((bytes + 3) / 4) {}
};

struct Sprite {
    int32_t x, y, dx, dy;
    bool ball;
};

// Sky, stars and ground, drawn once into the work page.
void draw_background() {
    for (int32_t y = 0; y < GROUND; y += 4) {
        const uint32_t blue = 40 + 120 * y / GROUND;
        draw_box(nullptr, 0, y, WIDTH - 1, y + 3, color_to_pixel(blue / 4 << 16 | blue / 2 << 8 | blue), DRAW_FILL,
                 LINE_SOLID);
    }
    for (int32_t i = 0; i < 120; ++i) {
        draw_point(nullptr, (i * 97) % WIDTH, (i * 61) % (GROUND - 60), color_to_pixel(0xC0C0FF), 0);
    }
    draw_box(nullptr, 0, GROUND, WIDTH - 1, HEIGHT - 1, color_to_pixel(0x305020), DRAW_FILL, LINE_SOLID);
    draw_line(nullptr, 0, GROUND, WIDTH - 1, GROUND, color_to_pixel(0x80C060), 0, LINE_SOLID);
    gfx_set_color(0xFFFFFF, 0x305020);
    gfx_set_cursor_pos(58, 2);
    print_cstr("Sprites on two pages, the background on a third.  q, Esc: end");
}

}  // namespace

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    set_window_title(wrap_cstring("Sprites", 0));
    // Three pages: two to show in turn, one that keeps the background.
    if (set_screen_size(WIDTH, HEIGHT, 32, 3, 0, 0) != ERROR_NONE) {
        runtime_end(1);
    }

    // The sheet, in an image of its size.
    int32_t sheet_width = 0;
    int32_t sheet_height = 0;
    if (bmp_file_size(wrap_cstring("sprites.bmp", 0), &sheet_width, &sheet_height) != ERROR_NONE) {
        set_screen_mode(0, 0, 0, 0, 0);
        std::fprintf(stderr, "sprites.bmp cannot be read (error %d)\n", get_error_number());
        runtime_end(1);
    }
    const int32_t sheet_bytes = image_buffer_bytes(sheet_width, sheet_height);
    Image sheet(sheet_bytes);
    if (load_bmp_bounded(wrap_cstring("sprites.bmp", 0), sheet.get(), sheet_bytes) != ERROR_NONE) {
        set_screen_mode(0, 0, 0, 0, 0);
        std::fprintf(stderr, "sprites.bmp cannot be loaded (error %d)\n", get_error_number());
        runtime_end(1);
    }
    // Its cells, each an image of its own: frames 0..3 a turning star, 4..7 a bouncing ball.
    std::vector<Image> frames;
    const int32_t frame_bytes = image_buffer_bytes(CELL, CELL);
    for (int32_t i = 0; i < 8; ++i) {
        frames.emplace_back(frame_bytes);
        const float x = static_cast<float>(i % 4 * CELL);
        const float y = static_cast<float>(i / 4 * CELL);
        get_image(sheet.get(), x, y, x + CELL - 1, y + CELL - 1, frames.back().get(), frame_bytes, 0);
    }
    const uint32_t magenta = color_to_pixel(0xFF00FF);

    set_pages(2, 0);
    draw_background();

    std::vector<Sprite> sprites;
    for (int32_t i = 0; i < 12; ++i) {
        const bool ball = i % 2 == 1;
        sprites.push_back({40 + i * 47, ball ? 60 + i * 23 : 30 + i * 29, (i % 3 + 1) * (i % 4 < 2 ? 1 : -1),
                           ball ? 0 : (i % 5 + 1) * (i % 3 == 0 ? -1 : 1), ball});
    }

    int32_t shown = 0;
    for (int32_t frame = 0;; ++frame) {
        // Draw into the page that is not shown: the background first, then every sprite.
        const int32_t work = 1 - shown;
        set_pages(work, shown);
        copy_page(2, work);
        for (int32_t i = 0; i < static_cast<int32_t>(sprites.size()); ++i) {
            const Sprite& s = sprites[i];
            int32_t cell = (frame / 6 + i) % 4;
            if (s.ball) {
                cell = 4 + (s.y > GROUND - CELL - 6 ? 2 : s.y > GROUND - CELL - 20 ? 1 : 0);
            }
            put_image(nullptr, static_cast<float>(s.x), static_cast<float>(s.y), frames[cell].get(), magenta,
                      DRAW_TRANSPARENT);
        }
        wait_port(0x3DA, 8, 0);
        set_pages(work, work);  // show the finished page at the retrace
        shown = work;

        // Stars drift and turn; balls fall and bounce.
        for (Sprite& s : sprites) {
            s.x += s.dx;
            if (s.x < 0 || s.x > WIDTH - CELL) {
                s.dx = -s.dx;
                s.x += 2 * s.dx;
            }
            if (s.ball) {
                s.dy += 1;
                s.y += s.dy;
                if (s.y > GROUND - CELL) {
                    s.y = GROUND - CELL;
                    s.dy = -18;
                }
            } else {
                s.y += s.dy;
                if (s.y < 0 || s.y > GROUND - CELL - 40) {
                    s.dy = -s.dy;
                    s.y += 2 * s.dy;
                }
            }
        }

        if (key_hit()) {
            const int32_t key = wait_key();
            if (key == 'q' || key == 27 || key == KEY_CLOSE) {
                break;
            }
        }
    }
    runtime_end(0);
}
