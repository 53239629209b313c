// The Allegro 4 side of the drawing benchmark (see draw_allegro.h).
#include "bench/draw_allegro.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// The benchmark has its own main.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

namespace {

BITMAP* canvas = nullptr;
BITMAP* sprite = nullptr;

// A 32-bit memory bitmap stores the colour value itself; without a graphics mode the library's
// colour packing is not set up, so the value is given as 0x00RRGGBB directly.
int color_of(uint32_t rgb) {
    return static_cast<int>(rgb);
}

}  // namespace

bool allegro_start(int32_t width, int32_t height) {
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        return false;
    }
    set_color_depth(32);
    canvas = create_bitmap_ex(32, width, height);
    return canvas != nullptr;
}

void allegro_stop() {
    if (sprite) {
        destroy_bitmap(sprite);
    }
    if (canvas) {
        destroy_bitmap(canvas);
    }
    sprite = canvas = nullptr;
    allegro_exit();
}

const char* allegro_version() {
    return ALLEGRO_VERSION_STR;
}

uint8_t* allegro_row(int32_t y) {
    return canvas->line[y];
}

void allegro_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    line(canvas, x1, y1, x2, y2, color_of(color));
}

void allegro_filled_box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    rectfill(canvas, x1, y1, x2, y2, color_of(color));
}

void allegro_filled_circle(int32_t x, int32_t y, int32_t radius, uint32_t color) {
    circlefill(canvas, x, y, radius, color_of(color));
}

void allegro_flood_fill(int32_t x, int32_t y, uint32_t color) {
    floodfill(canvas, x, y, color_of(color));
}

bool allegro_set_sprite(const uint32_t* pixels, int32_t width, int32_t height) {
    sprite = create_bitmap_ex(32, width, height);
    if (!sprite) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(sprite->line[y], pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
    }
    return true;
}

void allegro_put_sprite(int32_t x, int32_t y) {
    draw_sprite(canvas, sprite, x, y);
}
