// Helper of the viewer's end-to-end test (e2e.sh): judges screenshots of the running viewer and
// sends it what only the window system can send.
//
//   e2e_check frame SHOT.ppm SCROLL_X SCROLL_Y
//       The screenshot shows the map at this scroll position: the colour around every visible
//       tile's centre is that of the tile's texture as the map says, the tiles' edges lie where
//       the scroll position puts them, and the map reaches every edge of the screen. Reads
//       texture1.bmp and texture2.bmp.
//   e2e_check shift REFERENCE.ppm SHOT.ppm
//       Prints "DX DY": the offset by which SHOT shows the scene of REFERENCE moved, i.e. the
//       scroll position of SHOT minus that of REFERENCE (searched in 0..900 x 0..700).
//   e2e_check close
//       Sends the viewer's window the close request of its window system (its system menu on
//       Windows, the window manager's on X11).
//   e2e_check icon PROGRAM.exe
//       Fails unless the program carries the icon resource that its window class uses (Windows).
// The judging of screenshots is the same on every platform; what talks to the window system is in
// e2e_window_win32.cpp and e2e_window_x11.cpp.
// Exit code 0 when the check passes, 1 when it fails, 2 on bad usage or unreadable input.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/e2e_window.h"
#include "tests/map_cells.h"

namespace {

constexpr int TILE = 48;
constexpr int MAP = MAP_CELLS_SIDE;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // top row first
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool read_ppm(const char* path, Image* image) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    int maxval = 0;
    const bool ok = std::fscanf(file, "P6 %d %d %d", &image->width, &image->height, &maxval) == 3 && maxval == 255 &&
                    std::fgetc(file) != EOF && image->width > 0 && image->height > 0;
    if (ok) {
        image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
        const size_t got = std::fread(image->rgb.data(), 1, image->rgb.size(), file);
        std::fclose(file);
        return got == image->rgb.size();
    }
    std::fclose(file);
    return false;
}

// A 24-bit bitmap as the texture generator writes it, top row first; pure magenta becomes
// black, as the viewer's colour key shows it.
bool read_texture(const char* path, Image* image) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    unsigned char header[54];
    bool ok = std::fread(header, 1, 54, file) == 54 && header[0] == 'B' && header[1] == 'M' && header[28] == 24;
    if (ok) {
        int32_t width, height;
        std::memcpy(&width, header + 18, 4);
        std::memcpy(&height, header + 22, 4);
        uint32_t offset;
        std::memcpy(&offset, header + 10, 4);
        ok = width > 0 && height > 0 && width <= 4096 && height <= 4096 && std::fseek(file, offset, SEEK_SET) == 0;
        if (ok) {
            image->width = width;
            image->height = height;
            image->rgb.assign(static_cast<size_t>(width) * height * 3, 0);
            const int row_bytes = (width * 3 + 3) & ~3;
            std::vector<unsigned char> row(row_bytes);
            for (int y = height - 1; ok && y >= 0; --y) {
                ok = std::fread(row.data(), 1, row.size(), file) == row.size();
                for (int x = 0; ok && x < width; ++x) {
                    unsigned char* p = &image->rgb[(static_cast<size_t>(y) * width + x) * 3];
                    const bool key = row[x * 3] == 255 && row[x * 3 + 1] == 0 && row[x * 3 + 2] == 255;
                    p[0] = key ? 0 : row[x * 3 + 2];
                    p[1] = key ? 0 : row[x * 3 + 1];
                    p[2] = key ? 0 : row[x * 3];
                }
            }
        }
    }
    std::fclose(file);
    return ok;
}

struct Color {
    double r, g, b;
};

Color mean(const Image& image, int x0, int y0, int width, int height) {
    Color c{0, 0, 0};
    int n = 0;
    for (int y = y0; y < y0 + height; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
            if (x >= 0 && y >= 0 && x < image.width && y < image.height) {
                const unsigned char* p = image.at(x, y);
                c.r += p[0];
                c.g += p[1];
                c.b += p[2];
                ++n;
            }
        }
    }
    if (n) {
        c.r /= n;
        c.g /= n;
        c.b /= n;
    }
    return c;
}

Color mean(const Image& image, int x0, int y0, int size) {
    return mean(image, x0, y0, size, size);
}

bool is_brick(const Color& c) {
    return c.r > c.g + 40;
}

bool is_grass(const Color& c) {
    return c.g > c.r + 30;
}

// Where the viewer's projection puts map pixel coordinates on the 1024 x 768 screen: a 40-degree
// perspective at 1056 units, which maps one unit to 0.99908 pixels around the screen's centre;
// the first tile's top-left corner sits at world (-512.4, 384).
struct Projection {
    double scale_x;
    double scale_y;
    int scroll_x;
    int scroll_y;
    Projection(int sx, int sy) : scroll_x(sx), scroll_y(sy) {
        const double half_view = std::tan(20.0 * 3.14159265358979323846 / 180.0) * 1056.0;
        scale_x = 512.0 / (half_view * 1024.0 / 768.0);
        scale_y = 384.0 / half_view;
    }
    double x(double map_x) const { return 512.0 + (map_x - scroll_x - 512.399993896484375) * scale_x; }
    double y(double map_y) const { return 384.0 - (384.0 - (map_y - scroll_y)) * scale_y; }
};

// The last pixel before and the first pixel after a boundary at screen position b; a pixel
// whose centre lies within 0.1 of b could go either way and is skipped.
void pixels_around(double b, int* before, int* after) {
    const double c = b - 0.5;
    const double nearest = std::floor(c + 0.5);
    if (std::fabs(c - nearest) < 0.1) {
        *before = static_cast<int>(nearest) - 1;
        *after = static_cast<int>(nearest) + 1;
    } else {
        *after = static_cast<int>(std::ceil(c));
        *before = *after - 1;
    }
}

double distance(const Color& a, const Color& b) {
    return std::fmax(std::fabs(a.r - b.r), std::fmax(std::fabs(a.g - b.g), std::fabs(a.b - b.b)));
}

int check_frame(const char* shot_path, int scroll_x, int scroll_y) {
    Image shot;
    Image textures[2];
    if (!read_ppm(shot_path, &shot) || !read_texture("texture1.bmp", &textures[0]) ||
        !read_texture("texture2.bmp", &textures[1])) {
        std::printf("cannot read the screenshot or the textures\n");
        return 2;
    }
    // The 11 x 11 block around each tile's centre, on the screen and in its texture.
    constexpr int BLOCK = 11;
    constexpr int BLOCK_START = TILE / 2 - BLOCK / 2;
    constexpr double TOLERANCE = 30.0;
    const Color expected[2] = {mean(textures[0], BLOCK_START, BLOCK_START, BLOCK),
                               mean(textures[1], BLOCK_START, BLOCK_START, BLOCK)};
    int checked = 0;
    int wrong = 0;
    for (int row = scroll_y / TILE; row < MAP; ++row) {
        for (int column = scroll_x / TILE; column < MAP; ++column) {
            const int x = column * TILE - scroll_x + BLOCK_START;
            const int y = row * TILE - scroll_y + BLOCK_START;
            if (x < 0 || y < 0 || x + BLOCK > shot.width || y + BLOCK > shot.height) {
                continue;
            }
            const int tile = map_tile_at(row, column);
            const Color seen = mean(shot, x, y, BLOCK);
            ++checked;
            if (distance(seen, expected[tile]) > TOLERANCE) {
                if (++wrong <= 10) {
                    std::printf("cell (%d, %d): centre colour %.0f %.0f %.0f, texture %d has %.0f %.0f %.0f\n", row,
                                column, seen.r, seen.g, seen.b, tile + 1, expected[tile].r, expected[tile].g,
                                expected[tile].b);
                }
            }
        }
    }
    // Edges: where a grass cell meets a brick cell, the texture changes exactly at the boundary
    // that the scroll position and the projection give. Vertical boundaries are probed in the
    // pixel columns on either side, half-way down the cells; horizontal ones in the pixel rows
    // on either side, half-way across.
    const Projection projection(scroll_x, scroll_y);
    int edges = 0;
    int misplaced = 0;
    for (int row = scroll_y / TILE; row < MAP; ++row) {
        for (int column = scroll_x / TILE + 1; column < MAP; ++column) {
            const int left = map_tile_at(row, column - 1);
            const int right = map_tile_at(row, column);
            int before, after;
            pixels_around(projection.x(column * TILE), &before, &after);
            const int y = static_cast<int>(projection.y(row * TILE + TILE / 2));
            if (left == right || before < 0 || after >= shot.width || y < 0 || y + 3 > shot.height) {
                continue;
            }
            ++edges;
            if (is_brick(mean(shot, before, y, 1, 3)) != (left == 1) ||
                is_brick(mean(shot, after, y, 1, 3)) != (right == 1)) {
                ++misplaced;
                std::printf("vertical edge of cells (%d, %d)-(%d, %d) not between x = %d and %d\n", row, column - 1,
                            row, column, before, after);
            }
        }
    }
    for (int row = scroll_y / TILE + 1; row < MAP; ++row) {
        for (int column = scroll_x / TILE; column < MAP; ++column) {
            const int above = map_tile_at(row - 1, column);
            const int below = map_tile_at(row, column);
            int before, after;
            pixels_around(projection.y(row * TILE), &before, &after);
            const int x = static_cast<int>(projection.x(column * TILE + TILE / 2));
            if (above == below || before < 0 || after >= shot.height || x < 0 || x + 3 > shot.width) {
                continue;
            }
            ++edges;
            // The brick image's bottom rows are grey mortar, neither grass nor brick.
            const Color last = mean(shot, x, before, 3, 1);
            const bool last_fits = above == 0 ? is_grass(last) : !is_grass(last) && !is_brick(last);
            if (!last_fits || is_brick(mean(shot, x, after, 3, 1)) != (below == 1)) {
                ++misplaced;
                std::printf("horizontal edge of cells (%d, %d)-(%d, %d) not between y = %d and %d\n", row - 1, column,
                            row, column, before, after);
            }
        }
    }
    // The map covers the whole screen, up to its last pixel column and row: along each of the
    // four edges no run of pixels is black. (A colour-keyed texel of the brick image can show a
    // black pixel or two, never a whole run.)
    constexpr int RUN = 8;
    int black_runs = 0;
    auto black = [](const Color& c) { return c.r + c.g + c.b < 60; };
    for (int x = 0; x + RUN <= shot.width; x += RUN) {
        black_runs += black(mean(shot, x, 0, RUN, 1)) + black(mean(shot, x, shot.height - 1, RUN, 1));
    }
    for (int y = 0; y + RUN <= shot.height; y += RUN) {
        black_runs += black(mean(shot, 0, y, 1, RUN)) + black(mean(shot, shot.width - 1, y, 1, RUN));
    }
    std::printf(
        "%d tile centres checked, %d wrong; %d texture edges checked, %d misplaced; %d black runs of %d "
        "pixels along the screen's edges\n",
        checked, wrong, edges, misplaced, black_runs, RUN);
    return checked > 0 && wrong == 0 && misplaced == 0 && black_runs == 0 ? 0 : 1;
}

int find_shift(const char* reference_path, const char* shot_path) {
    Image reference;
    Image shot;
    if (!read_ppm(reference_path, &reference) || !read_ppm(shot_path, &shot) || reference.width != shot.width ||
        reference.height != shot.height) {
        std::printf("cannot read the screenshots\n");
        return 2;
    }
    // The shot at offset (dx, dy) shows at (x, y) what the reference shows at (x + dx, y + dy).
    auto difference = [&](int dx, int dy, int step) {
        double sum = 0;
        long n = 0;
        for (int y = 0; y + dy < shot.height; y += step) {
            for (int x = 0; x + dx < shot.width; x += step) {
                const unsigned char* a = shot.at(x, y);
                const unsigned char* b = reference.at(x + dx, y + dy);
                sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                ++n;
            }
        }
        return n ? sum / n : 1e9;
    };
    // The scene moves along one axis at a time: both axes are searched, each with the other at 0.
    int best_dx = 0;
    int best_dy = 0;
    double best = difference(0, 0, 3);
    for (int dx = 1; dx <= 900 && dx < shot.width - 64; ++dx) {
        const double d = difference(dx, 0, 3);
        if (d < best) {
            best = d;
            best_dx = dx;
            best_dy = 0;
        }
    }
    for (int dy = 1; dy <= 700 && dy < shot.height - 64; ++dy) {
        const double d = difference(0, dy, 3);
        if (d < best) {
            best = d;
            best_dx = 0;
            best_dy = dy;
        }
    }
    const double exact = difference(best_dx, best_dy, 1);
    std::printf("%d %d\n", best_dx, best_dy);
    std::fprintf(stderr, "mean difference at the best offset: %.2f\n", exact);
    return exact < 12.0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "frame" && argc == 5) {
        return check_frame(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (command == "shift" && argc == 4) {
        return find_shift(argv[2], argv[3]);
    }
    if (command == "close" && argc == 2) {
        return send_close();
    }
    if (command == "icon" && argc == 3) {
        return check_icon(argv[2]);
    }
    std::fprintf(stderr,
                 "usage: e2e_check frame SHOT.ppm SCROLL_X SCROLL_Y | shift REFERENCE.ppm SHOT.ppm | close | icon "
                 "PROGRAM.exe\n");
    return 2;
}
