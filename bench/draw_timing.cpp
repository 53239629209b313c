// The drawing operations against Allegro 4 (a memory bitmap) and SDL2_gfx (a software renderer
// on an SDL2 surface), where the build has them, on the same shapes at the same depth and size in
// one run: random lines, random filled boxes (also against mem_fill of the same bytes), random
// filled circles, a flood fill of a large region, and transparent puts of 32 x 32 sprites. Ours
// draws on the screen's work page of a 640 x 480, 32-bit mode on a display driver that shows
// nothing, with the routines the processor's level selects and, as a second item, with the
// portable routines alone. Before timing, every side draws each batch once onto a cleared canvas, and the share
// of pixels that differ from ours is reported. Prints Markdown tables (those of
// docs/benchmarks.md); figures are megapixels per second.
//
// Options:
//   --table=FILE      also write the tables to FILE
//   --rates=FILE      write every figure as "name<TAB>rate" lines to FILE
//   --rounds=N        rounds over all items (default 9); --seconds=S per item and round (0.05)
//   --filter=TEXT     time only the items whose name contains TEXT
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "gfx/draw.h"
#include "gfx/draw_internal.h"
#include "gfx/image.h"
#include "gfx/state.h"

#ifdef TILEVIEW_BENCH_ALLEGRO
#include "bench/draw_allegro.h"
#endif
#ifdef TILEVIEW_BENCH_SDL2_GFX
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#endif

namespace {

// The size of every side's canvas and of the mode main sets; each row copy below moves exactly
// WIDTH pixels of 4 bytes, whatever the row pitch.
constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
// The sprite's side in pixels; sprite positions are drawn so that a 32 x 32 sprite always lies
// wholly inside the frame.
constexpr int32_t SPRITE = 32;
constexpr uint32_t KEY = 0xFF00FF;  // transparent: Allegro's mask colour at 32 bits
// The flood region's two colours: the timed flood fills A to B and then B back to A, so one call
// leaves the canvas as it found it.
constexpr uint32_t FLOOD_A = 0x203040;
constexpr uint32_t FLOOD_B = 0x405060;

// The shapes of every batch, the same for every side.
struct Batch {
    // Each line is x1, y1, x2, y2.
    std::vector<std::array<int32_t, 4>> lines;
    // Two opposite corners in either order; mem_fill_boxes sorts them, the drawing sides get them
    // as drawn.
    std::vector<std::array<int32_t, 4>> boxes;
    std::vector<std::array<int32_t, 3>> circles;  // centre, radius
    std::vector<std::array<int32_t, 2>> sprites;  // top left
    // Entry i colours line i, box i and circle i; sprites keep their own pixels.
    std::vector<uint32_t> colors;                 // 0x00RRGGBB, one per shape
    // The pixels one batch covers, the units the rates divide by; flood_pixels stays 0 until main
    // counts a fill on our canvas.
    double line_pixels = 0;
    double box_pixels = 0;
    double circle_pixels = 0;
    double sprite_pixels = 0;
    double flood_pixels = 0;
};

int32_t clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// A fixed seed gives the same shapes on every run and every side; each pass takes colour, line,
// box, circle and sprite from one generator in that order, so reordering the calls changes every
// later shape.
Batch make_batch() {
    Batch b;
    std::mt19937 random(16);
    // coord(n) is 0 to n - 1, for example coord(640) is 0 to 639.
    const auto coord = [&random](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    for (int32_t i = 0; i < 1000; ++i) {
        b.colors.push_back(random() & 0xFFFFFF);
        const std::array<int32_t, 4> l = {coord(WIDTH), coord(HEIGHT), coord(WIDTH), coord(HEIGHT)};
        b.lines.push_back(l);
        // A line counts its longer axis plus one: (0, 0) to (10, 3) counts 11.
        b.line_pixels += std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1])) + 1;
        std::array<int32_t, 4> box = {coord(WIDTH), coord(HEIGHT), coord(WIDTH), coord(HEIGHT)};
        b.boxes.push_back(box);
        // Both corners are inside the box: (10, 5) to (12, 9) counts 3 x 5 = 15.
        b.box_pixels += (std::abs(box[2] - box[0]) + 1.0) * (std::abs(box[3] - box[1]) + 1.0);
        // Radius 2 + (0 to 78), so 2 to 80; the centre may lie anywhere, so circles can cross the
        // edges.
        const std::array<int32_t, 3> c = {coord(WIDTH), coord(HEIGHT), 2 + coord(79)};
        b.circles.push_back(c);
        // The pixels of the circle inside the frame, by its rows.
        for (int32_t dy = -c[2]; dy <= c[2]; ++dy) {
            const int32_t y = c[1] + dy;
            const int64_t w = ellipse_half_width(c[2], c[2], dy);
            // Rows above or below the frame add nothing.
            if (y >= 0 && y < HEIGHT) {
                // The right end is clamped to -1 .. WIDTH - 1 and the left to 0 .. WIDTH, so a
                // span wholly off either side counts 0; centre x 5 with half width 10 gives 15 - 0
                // + 1 = 16 pixels.
                b.circle_pixels += clamp(static_cast<int32_t>(c[0] + w), -1, WIDTH - 1) -
                                   clamp(static_cast<int32_t>(c[0] - w), 0, WIDTH) + 1;
            }
        }
        // The top left is 0 to WIDTH - SPRITE, 0 to 608 across.
        b.sprites.push_back({coord(WIDTH - SPRITE + 1), coord(HEIGHT - SPRITE + 1)});
        // Transparent pixels count too: a put covers all 1024.
        b.sprite_pixels += SPRITE * SPRITE;
    }
    return b;
}

// The sprite: a disc of rings on the transparent key.
std::vector<uint32_t> sprite_pixels() {
    std::vector<uint32_t> pixels(SPRITE * SPRITE);
    for (int32_t y = 0; y < SPRITE; ++y) {
        for (int32_t x = 0; x < SPRITE; ++x) {
            // Doubled offsets from the centre, odd from -31 to 31, so the centre falls between
            // pixels and the disc is symmetric; d < 1024 keeps pixels nearer than 16 to the
            // centre, about pi / 4 of the square.
            const int32_t dx = 2 * x - SPRITE + 1;
            const int32_t dy = 2 * y - SPRITE + 1;
            const int32_t d = dx * dx + dy * dy;
            // Ring colours are 0x102030 times 1 to 7, at most 0x70E150, so no ring pixel equals
            // KEY.
            pixels[static_cast<size_t>(y) * SPRITE + x] = d < SPRITE * SPRITE ? 0x102030u * (1 + d % 7) : KEY;
        }
    }
    return pixels;
}

// --- Ours. ---

uint8_t* our_row(int32_t y) {
    // Rows are addressed by the mode's pitch, which can exceed WIDTH * 4, so whole-canvas copies
    // go row by row.
    return gfx_state->pages[gfx_state->work_page] + static_cast<size_t>(y) * gfx_state->pitch;
}

// Zeroes only the WIDTH pixels of each row; bytes past them in the pitch are left as they are.
void our_clear() {
    for (int32_t y = 0; y < HEIGHT; ++y) {
        std::memset(our_row(y), 0, static_cast<size_t>(WIDTH) * 4);
    }
}

// The flood fill's picture: a background of colour A with outlines of circles and lines across
// it, so that the region around the seed is large, ragged and has holes.
std::vector<uint32_t> flood_picture() {
    // Draws with a null target on the work page that our_row reads, so it needs the mode set
    // first; the white outlines are neither A nor B and bound the region.
    draw_box(nullptr, 0, 0, WIDTH - 1, HEIGHT - 1, FLOOD_A, DRAW_FILL, LINE_SOLID);
    std::mt19937 random(3);
    for (int32_t i = 0; i < 12; ++i) {
        // Fill 0: outlines only, radius 5 to 64.
        draw_ellipse(nullptr, static_cast<float>(random() % WIDTH), static_cast<float>(random() % HEIGHT),
                     static_cast<float>(5 + random() % 60), 1, 0xFFFFFF, 0);
        draw_line(nullptr, static_cast<float>(random() % WIDTH), static_cast<float>(random() % HEIGHT),
                  static_cast<float>(random() % WIDTH), static_cast<float>(random() % HEIGHT), 0xFFFFFF, 0, LINE_SOLID);
    }
    // Repaints the 5 x 5 corner in A so the seed at (1, 1) lies in the region even where an
    // outline crossed it.
    draw_box(nullptr, 0, 0, 4, 4, FLOOD_A, DRAW_FILL, LINE_SOLID);  // the seed's corner
    // The rows are copied out into a packed picture that every side can load.
    std::vector<uint32_t> picture(static_cast<size_t>(WIDTH) * HEIGHT);
    for (int32_t y = 0; y < HEIGHT; ++y) {
        std::memcpy(&picture[static_cast<size_t>(y) * WIDTH], our_row(y), static_cast<size_t>(WIDTH) * 4);
    }
    return picture;
}

// A side of the benchmark: how it clears, draws each kind of batch and reads its rows back.
struct Side {
    // An empty sprites or flood function marks a side that lacks the operation; main then skips
    // that side for it.
    std::string name;
    std::function<void()> clear;
    // Must give row y of the canvas as WIDTH pixels of 0x00RRGGBB.
    std::function<uint8_t*(int32_t)> row;
    std::function<void(const Batch&)> lines;
    std::function<void(const Batch&)> boxes;
    std::function<void(const Batch&)> circles;
    std::function<void(const Batch&)> sprites;
    std::function<void(uint32_t)> flood;                     // the region of the pixel at (1, 1) to a colour
    std::function<void(const std::vector<uint32_t>&)> load;  // a picture into the canvas
};

// Copies the packed picture into the canvas row by row through the side's own row function.
void load_rows(const std::function<uint8_t*(int32_t)>& row, const std::vector<uint32_t>& picture) {
    for (int32_t y = 0; y < HEIGHT; ++y) {
        std::memcpy(row(y), &picture[static_cast<size_t>(y) * WIDTH], static_cast<size_t>(WIDTH) * 4);
    }
}

// Packs the canvas into WIDTH x HEIGHT pixels, dropping any pitch gap, so sides can be compared
// pixel by pixel.
std::vector<uint32_t> read_rows(const Side& side) {
    std::vector<uint32_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT);
    for (int32_t y = 0; y < HEIGHT; ++y) {
        std::memcpy(&pixels[static_cast<size_t>(y) * WIDTH], side.row(y), static_cast<size_t>(WIDTH) * 4);
    }
    return pixels;
}

// Every drawing call passes a null target, which lands on the work page our_row reads; sprite is
// held by pointer and must outlive the side.
Side our_side(const ImageBuffer* sprite) {
    Side s;
    s.name = "ours";
    s.clear = our_clear;
    s.row = our_row;
    s.load = [](const std::vector<uint32_t>& picture) { load_rows(our_row, picture); };
    s.lines = [](const Batch& b) {
        for (size_t i = 0; i < b.lines.size(); ++i) {
            const auto& l = b.lines[i];
            // Integer coordinates are passed as floats; values under 640 are exact.
            draw_line(nullptr, static_cast<float>(l[0]), static_cast<float>(l[1]), static_cast<float>(l[2]),
                      static_cast<float>(l[3]), b.colors[i], 0, LINE_SOLID);
        }
    };
    s.boxes = [](const Batch& b) {
        for (size_t i = 0; i < b.boxes.size(); ++i) {
            const auto& r = b.boxes[i];
            draw_box(nullptr, static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                     static_cast<float>(r[3]), b.colors[i], DRAW_FILL, LINE_SOLID);
        }
    };
    s.circles = [](const Batch& b) {
        for (size_t i = 0; i < b.circles.size(); ++i) {
            const auto& c = b.circles[i];
            draw_ellipse(nullptr, static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 1,
                         b.colors[i], DRAW_FILL);
        }
    };
    s.sprites = [sprite](const Batch& b) {
        for (const auto& p : b.sprites) {
            // DRAW_TRANSPARENT with KEY skips the sprite's key pixels.
            put_image(nullptr, static_cast<float>(p[0]), static_cast<float>(p[1]), sprite, KEY, DRAW_TRANSPARENT);
        }
    };
    // FILL_OWN_COLOR fills the region of the seed's colour, as Allegro's floodfill does.
    s.flood = [](uint32_t color) { flood_fill(nullptr, 1, 1, color, 0, nullptr, FILL_OWN_COLOR); };
    return s;
}

// mem_fill of the bytes of each box, row by row: the target of the filled boxes.
void mem_fill_boxes(const Batch& b) {
    // Writes the bytes each box covers, but with the colour's low byte repeated, so the pixels are
    // not the box colour; it sets a bound on speed and is never checked.
    for (size_t i = 0; i < b.boxes.size(); ++i) {
        const auto& r = b.boxes[i];
        const int32_t x0 = std::min(r[0], r[2]);
        const int32_t x1 = std::max(r[0], r[2]);
        const int32_t y0 = std::min(r[1], r[3]);
        const int32_t y1 = std::max(r[1], r[3]);
        // Box x from 10 to 12 gives 3 pixels, 12 bytes per row.
        const size_t bytes = static_cast<size_t>(x1 - x0 + 1) * 4;
        for (int32_t y = y0; y <= y1; ++y) {
            mem_fill(our_row(y) + static_cast<size_t>(x0) * 4, static_cast<int>(b.colors[i] & 0xFF), bytes);
        }
    }
}

#ifdef TILEVIEW_BENCH_ALLEGRO
Side allegro_side() {
    Side s;
    s.name = "allegro";
    s.row = allegro_row;
    // Clears by filling the whole bitmap with colour 0.
    s.clear = [] { allegro_filled_box(0, 0, WIDTH - 1, HEIGHT - 1, 0); };
    s.load = [](const std::vector<uint32_t>& picture) { load_rows(allegro_row, picture); };
    s.lines = [](const Batch& b) {
        for (size_t i = 0; i < b.lines.size(); ++i) {
            const auto& l = b.lines[i];
            allegro_line(l[0], l[1], l[2], l[3], b.colors[i]);
        }
    };
    s.boxes = [](const Batch& b) {
        for (size_t i = 0; i < b.boxes.size(); ++i) {
            const auto& r = b.boxes[i];
            allegro_filled_box(r[0], r[1], r[2], r[3], b.colors[i]);
        }
    };
    s.circles = [](const Batch& b) {
        for (size_t i = 0; i < b.circles.size(); ++i) {
            const auto& c = b.circles[i];
            allegro_filled_circle(c[0], c[1], c[2], b.colors[i]);
        }
    };
    s.sprites = [](const Batch& b) {
        for (const auto& p : b.sprites) {
            allegro_put_sprite(p[0], p[1]);
        }
    };
    s.flood = [](uint32_t color) { allegro_flood_fill(1, 1, color); };
    return s;
}
#endif

#ifdef TILEVIEW_BENCH_SDL2_GFX
// Shared by sdl_start and the lambdas of sdl_side; sdl_start must run before any of them.
SDL_Surface* sdl_surface = nullptr;
SDL_Renderer* sdl_renderer = nullptr;
SDL_Surface* sdl_sprite = nullptr;

uint8_t* sdl_row(int32_t y) {
    return static_cast<uint8_t*>(sdl_surface->pixels) + static_cast<size_t>(y) * sdl_surface->pitch;
}

// The channels of 0x00RRGGBB, which SDL2_gfx takes apart.
Uint8 red(uint32_t c) {
    return static_cast<Uint8>(c >> 16);
}
Uint8 green(uint32_t c) {
    return static_cast<Uint8>(c >> 8);
}
Uint8 blue(uint32_t c) {
    return static_cast<Uint8>(c);
}

// RGB888 surfaces hold one 0x00RRGGBB word per pixel, the layout of the other sides; false when
// either surface or the renderer cannot be made.
bool sdl_start(const std::vector<uint32_t>& sprite) {
    sdl_surface = SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 32, SDL_PIXELFORMAT_RGB888);
    sdl_sprite = SDL_CreateRGBSurfaceWithFormat(0, SPRITE, SPRITE, 32, SDL_PIXELFORMAT_RGB888);
    if (!sdl_surface || !sdl_sprite) {
        return false;
    }
    sdl_renderer = SDL_CreateSoftwareRenderer(sdl_surface);
    // The sprite is copied by the surface's pitch, which may differ from SPRITE * 4.
    for (int32_t y = 0; y < SPRITE; ++y) {
        std::memcpy(static_cast<uint8_t*>(sdl_sprite->pixels) + static_cast<size_t>(y) * sdl_sprite->pitch,
                    &sprite[static_cast<size_t>(y) * SPRITE], SPRITE * 4);
    }
    // Pixels equal to KEY are skipped when the sprite is blitted.
    SDL_SetColorKey(sdl_sprite, SDL_TRUE, KEY);
    return sdl_renderer != nullptr;
}

Side sdl_side() {
    Side s;
    s.name = "sdl2_gfx";
    s.row = sdl_row;
    s.clear = [] { SDL_FillRect(sdl_surface, nullptr, 0); };
    s.load = [](const std::vector<uint32_t>& picture) { load_rows(sdl_row, picture); };
    // The renderer queues its commands; each batch ends by carrying them out.
    s.lines = [](const Batch& b) {
        for (size_t i = 0; i < b.lines.size(); ++i) {
            const auto& l = b.lines[i];
            const uint32_t c = b.colors[i];
            // Coordinates below 640 fit in Sint16.
            lineRGBA(sdl_renderer, static_cast<Sint16>(l[0]), static_cast<Sint16>(l[1]), static_cast<Sint16>(l[2]),
                     static_cast<Sint16>(l[3]), red(c), green(c), blue(c), 255);
        }
        SDL_RenderFlush(sdl_renderer);
    };
    s.boxes = [](const Batch& b) {
        for (size_t i = 0; i < b.boxes.size(); ++i) {
            const auto& r = b.boxes[i];
            const uint32_t c = b.colors[i];
            boxRGBA(sdl_renderer, static_cast<Sint16>(r[0]), static_cast<Sint16>(r[1]), static_cast<Sint16>(r[2]),
                    static_cast<Sint16>(r[3]), red(c), green(c), blue(c), 255);
        }
        SDL_RenderFlush(sdl_renderer);
    };
    s.circles = [](const Batch& b) {
        for (size_t i = 0; i < b.circles.size(); ++i) {
            const auto& k = b.circles[i];
            const uint32_t c = b.colors[i];
            filledCircleRGBA(sdl_renderer, static_cast<Sint16>(k[0]), static_cast<Sint16>(k[1]),
                             static_cast<Sint16>(k[2]), red(c), green(c), blue(c), 255);
        }
        SDL_RenderFlush(sdl_renderer);
    };
    // SDL2_gfx has no sprites: SDL2's own colour-keyed blit, the way SDL2 programs put them.
    s.sprites = [](const Batch& b) {
        for (const auto& p : b.sprites) {
            SDL_Rect to = {p[0], p[1], SPRITE, SPRITE};
            SDL_BlitSurface(sdl_sprite, nullptr, sdl_surface, &to);
        }
    };
    return s;  // SDL2_gfx has no flood fill
}
#endif

// The share of the canvas's pixels that differ from ours, as text.
std::string difference(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs, size_t drawn) {
    // Compares the low 24 bits only, so a differing top byte does not count.
    size_t differ = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        differ += (ours[i] & 0xFFFFFF) != (theirs[i] & 0xFFFFFF);
    }
    if (differ == 0) {
        return "none";
    }
    // The share is of the pixels ours changed, not of the canvas, so it can exceed 100 %; 50
    // differing of 1000 changed gives 5.00 %, and zero changed divides by 1.
    return bench_format(100.0 * static_cast<double>(differ) / static_cast<double>(drawn ? drawn : 1), "%.2f") + " %";
}

// units are the pixels of one batch; has_mem_fill adds a mem_fill item for the operation.
struct Operation {
    const char* item;
    const char* title;
    double units;
    std::function<void(const Side&)> draw;  // one batch
    bool has_mem_fill;
};

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    BenchTimer timer;
    for (int i = 1; i < argc; ++i) {
        if (!bench_parse_option(argv[i], &options, &timer)) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // The driver list is replaced for the run and copied back before main returns.
    const DisplayDriver* saved_list[DRIVER_LIST_CAPACITY];
    bench_install_null_driver(saved_list);
    // Every side works on 4-byte pixels, so any other depth ends the run.
    if (set_screen_size(WIDTH, HEIGHT, 32, 1, 0, 0) != 0 || gfx_state->bytes_per_pixel != 4) {
        std::fprintf(stderr, "cannot set a 32-bit mode\n");
        return 1;
    }
    // Not const: flood_pixels is counted once the flood picture exists.
    Batch batch = make_batch();
    const std::vector<uint32_t> sprite = sprite_pixels();
    // One word for the header fields set below, then the pixel words; the vector's storage keeps
    // the buffer 4-byte aligned.
    std::vector<uint32_t> block_words(1 + SPRITE * SPRITE);
    ImageBuffer* block = reinterpret_cast<ImageBuffer*>(block_words.data());
    // The width is stored times 8: 256 for 32 pixels.
    block->width_x8 = SPRITE << 3;
    block->height = SPRITE;
    std::memcpy(image_pixels(block), sprite.data(), sprite.size() * 4);

    // Ours stays at index 0; the checks compare every later side with it.
    std::vector<Side> sides = {our_side(block)};
    std::string baselines = "ours";
#ifdef TILEVIEW_BENCH_ALLEGRO
    if (!allegro_start(WIDTH, HEIGHT) || !allegro_set_sprite(sprite.data(), SPRITE, SPRITE)) {
        std::fprintf(stderr, "cannot start Allegro\n");
        return 1;
    }
    sides.push_back(allegro_side());
#endif
#ifdef TILEVIEW_BENCH_SDL2_GFX
    if (!sdl_start(sprite)) {
        std::fprintf(stderr, "cannot make the SDL2 surfaces: %s\n", SDL_GetError());
        return 1;
    }
    sides.push_back(sdl_side());
#endif

    // Loads the picture on our canvas and fills the region once to count its pixels.
    const std::vector<uint32_t> picture = flood_picture();
    sides[0].load(picture);
    sides[0].flood(FLOOD_B);
    // Every pixel now in B belongs to the region, since the picture holds only A and white.
    for (int32_t y = 0; y < HEIGHT; ++y) {
        for (int32_t x = 0; x < WIDTH; ++x) {
            uint32_t p;
            std::memcpy(&p, our_row(y) + static_cast<size_t>(x) * 4, 4);
            batch.flood_pixels += p == FLOOD_B;
        }
    }

    // Flood counts twice the region: each call fills it there and back.
    const std::vector<Operation> operations = {
        {"lines", "Random lines (1000, anywhere in the frame)", batch.line_pixels,
         [&batch](const Side& s) { s.lines(batch); }, false},
        {"boxes", "Random filled boxes (1000)", batch.box_pixels, [&batch](const Side& s) { s.boxes(batch); }, true},
        {"circles", "Random filled circles (1000, radius 2 to 80, clipped at the edges)", batch.circle_pixels,
         [&batch](const Side& s) { s.circles(batch); }, false},
        {"flood", "Flood fill of a large region (its own colour, there and back)", 2 * batch.flood_pixels,
         [](const Side& s) {
             // Fills back to A so the next call finds the same region.
             s.flood(FLOOD_B);
             s.flood(FLOOD_A);
         },
         false},
        {"sprites", "Transparent puts of 32 x 32 sprites (1000, about 21 % transparent)", batch.sprite_pixels,
         [&batch](const Side& s) { s.sprites(batch); }, false},
    };

    // Each side draws each batch once onto a cleared canvas (the flood fill onto its picture);
    // the differences from ours are reported.
    std::string checks = "| Operation | Pixels ours changed |";
    // One column per side after ours.
    for (size_t k = 1; k < sides.size(); ++k) {
        checks += " Pixels that differ, " + sides[k].name + " |";
    }
    checks += "\n|---|--:|";
    for (size_t k = 1; k < sides.size(); ++k) {
        checks += "--:|";
        (void)k;
    }
    checks += "\n";
    std::vector<BenchItem> items;
    // Ours runs first for each operation and sets the pixels and count the other sides are
    // measured against.
    for (const Operation& op : operations) {
        std::vector<uint32_t> ours;
        size_t drawn = 0;
        for (size_t k = 0; k < sides.size(); ++k) {
            const Side& side = sides[k];
            const bool flood = std::string(op.item) == "flood";
            // A side with an empty flood or sprites function gets neither a check nor an item for
            // that operation.
            if ((flood && !side.flood) || (!flood && std::string(op.item) == "sprites" && !side.sprites)) {
                continue;
            }
            if (flood) {
                // The check fills one way only, so the region shows as B.
                side.load(picture);
                side.flood(FLOOD_B);  // one way: the region shows
            } else {
                side.clear();
                op.draw(side);
            }
            const std::vector<uint32_t> pixels = read_rows(side);
            // drawn counts pixels that changed: non-zero ones after a clear to 0, or those in B
            // after the flood.
            if (k == 0) {
                ours = pixels;
                for (uint32_t p : pixels) {
                    drawn += flood ? p == FLOOD_B : p != 0;
                }
                checks += std::string("| ") + op.item + " | " + std::to_string(drawn) + " |";
            } else {
                checks.append(" ").append(difference(ours, pixels, drawn)).append(" |");
            }
            // Items keep pointers into operations and sides, which do not change from here on, so
            // they stay valid through bench_run.
            const Operation* o = &op;
            const Side* sp = &side;
            // Ours with the routines of the processor's level, and with the portable members alone
            // (chosen again before each round of the item).
            for (const int32_t level : {SIMD_SSSE3, SIMD_NONE}) {
                // Only ours is timed with the portable routines.
                if (level == SIMD_NONE && k != 0) {
                    continue;
                }
                items.push_back({std::string(op.item) + "/" + side.name + (level == SIMD_NONE ? "_portable" : ""),
                                 op.units,
                                 [sp, &picture, flood, level] {
                                     simd_level_limit = level;
                                     select_draw_routines();
                                     if (flood) {
                                         sp->load(picture);
                                     }
                                 },
                                 [o, sp] { o->draw(*sp); },
                                 {}});
            }
        }
        // Only the filled boxes have a mem_fill item.
        if (op.has_mem_fill) {
            items.push_back(
                {std::string(op.item) + "/mem_fill", op.units, [] {}, [&batch] { mem_fill_boxes(batch); }, {}});
        }
        checks += "\n";
    }

    // An empty filter is found at position 0 in every name, so it keeps all items.
    std::erase_if(items,
                  [&options](const BenchItem& item) { return item.name.find(options.filter) == std::string::npos; });
    const std::map<std::string, double> rates = bench_run(items, timer);
    // Puts back the processor's level, which the last item's setup may have lowered to portable.
    simd_level_limit = SIMD_SSSE3;
    select_draw_routines();

    std::string table =
        "| Operation | Ours | Ours, portable | Allegro 4 | SDL2_gfx | mem_fill | Ours / Allegro 4 | Ours / SDL2_gfx | "
        "Ours / mem_fill | Target |\n|---|--:|--:|--:|--:|--:|--:|--:|--:|---|\n";
    for (const Operation& op : operations) {
        const std::string item = op.item;
        const double ours = bench_rate(rates, item + "/ours");
        const double portable = bench_rate(rates, item + "/ours_portable");
        const double allegro = bench_rate(rates, item + "/allegro");
        const double sdl = bench_rate(rates, item + "/sdl2_gfx");
        const double fill = bench_rate(rates, item + "/mem_fill");
        // The higher of the two baselines' rates.
        const double faster = std::max(allegro, sdl);
        std::string target = "-";
        if (ours > 0 && faster > 0) {
            // Ours at 80 against 100 gives missed by 20 %.
            target = ours >= faster ? "met" : "missed by " + bench_format(100.0 * (1.0 - ours / faster), "%.0f") + " %";
        }
        if (op.has_mem_fill && ours > 0 && fill > 0) {
            // Ours 90 against mem_fill 120: 0.9 x 120 = 108, so missed by 17 %.
            const std::string fill_target =
                ours >= 0.9 * fill ? "met"
                                   : "missed by " + bench_format(100.0 * (1.0 - ours / (0.9 * fill)), "%.0f") + " %";
            // Joined after the baseline target when there is one.
            target = (target == "-" ? "" : target + "; ") + "0.9 x mem_fill " + fill_target;
        }
        bench_append_row(table, {op.title, bench_figure(ours), bench_figure(portable), bench_figure(allegro),
                                 bench_figure(sdl), bench_figure(fill), bench_ratio(ours, allegro),
                                 bench_ratio(ours, sdl), bench_ratio(ours, fill), target});
    }

    std::string versions = "ours";
#ifdef TILEVIEW_BENCH_ALLEGRO
    versions += std::string(", Allegro ") + allegro_version() + " (memory bitmap)";
#endif
#ifdef TILEVIEW_BENCH_SDL2_GFX
    // SDL2's version is the one linked at run time; SDL2_gfx's comes from its header.
    SDL_version v;
    SDL_GetVersion(&v);
    versions += ", SDL2_gfx " + std::to_string(SDL2_GFXPRIMITIVES_MAJOR) + "." +
                std::to_string(SDL2_GFXPRIMITIVES_MINOR) + "." + std::to_string(SDL2_GFXPRIMITIVES_MICRO) +
                " on SDL2 " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) +
                " (software renderer on a surface)";
#endif
    std::string text =
        "Build: " + build_description() + "; " + versions + "; 640 x 480, 32 bits; clock: " + BENCH_CLOCK_NAME + "; " +
        std::to_string(timer.rounds) + " interleaved rounds of " + bench_format(timer.round_seconds, "%.2f") +
        " s per item, fastest call of each round, median of the rounds; share of the wall time the benchmark had: " +
        bench_format(timer.wall_seconds > 0 ? timer.clock_seconds / timer.wall_seconds : 0, "%.2f") +
        ".\n\nDrawing, megapixels per second (the pixels each batch covers); \"Ours\" with the routines of the "
        "processor's level, \"Ours, portable\" with the portable routines alone; the target compares \"Ours\" "
        "with the faster baseline:\n\n" +
        table +
        "\nThe same batch drawn once by each side onto a cleared canvas (the flood fill: onto its picture, there "
        "only), the pixels that differ from ours as a share of the pixels ours changed:\n\n" +
        checks;
    std::printf("%s", text.c_str());
    bench_save(text, options.table_file);
    bench_save(bench_rates_text(rates), options.rates_file);

#ifdef TILEVIEW_BENCH_ALLEGRO
    // Allegro is stopped before our graphics exit and the driver list is put back.
    allegro_stop();
#endif
    graphics_exit();
    std::memcpy(driver_list, saved_list, sizeof saved_list);
    return 0;
}
