// Writes the bitmaps that the example programs load (examples/data): the sprite sheet and the
// three slides of the slide show, one bitmap form each.
//   make_example_data DIR
// sprites.bmp    128 x 64, 24 bits: 4 x 2 cells of 32 x 32, a turning star and a bouncing ball on
//                magenta (255, 0, 255), the colour the sprites example leaves out;
// slide-8.bmp    320 x 240, 8 bits run-length coded, a palette of its own: a sunset;
// slide-16.bmp   320 x 240, 16 bits with 5-6-5 colour masks: every hue at every lightness;
// slide-24.bmp   320 x 240, 24 bits: the Mandelbrot set, smoothly coloured.
// The committed files are this program's output (the test example_data_up_to_date checks it).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// File header and a 40-byte info header; the offset and sizes are patched by finish().
std::vector<uint8_t> start_bmp(int32_t width, int32_t height, int32_t bits, uint32_t compression, uint32_t colors) {
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 0);  // file size
    put32(out, 0);
    put32(out, 0);  // pixel data offset
    put32(out, 40);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));  // bottom-up
    put16(out, 1);
    put16(out, static_cast<uint32_t>(bits));
    put32(out, compression);
    put32(out, 0);     // image size
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, colors);
    put32(out, 0);
    return out;
}

void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

bool write_file(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    return std::fclose(file) == 0 && ok;
}

// Fills in the file size, the pixels' offset and the image size of a file whose pixels start at
// offset and run to its end, and writes it.
bool finish_bmp(const std::string& path, std::vector<uint8_t>& out, size_t offset) {
    set32(out, 2, static_cast<uint32_t>(out.size()));
    set32(out, 10, static_cast<uint32_t>(offset));
    set32(out, 34, static_cast<uint32_t>(out.size() - offset));
    return write_file(path, out);
}

// Rows top first in, bottom-up out, each padded to 4 bytes.
bool write_24(const std::string& path, int32_t width, int32_t height, const std::vector<Rgb>& pixels) {
    std::vector<uint8_t> out = start_bmp(width, height, 24, 0, 0);
    const size_t offset = out.size();
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb& p = pixels[static_cast<size_t>(y) * width + x];
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        while ((out.size() - offset) % 4) {
            out.push_back(0);
        }
    }
    return finish_bmp(path, out, offset);
}

bool write_565(const std::string& path, int32_t width, int32_t height, const std::vector<Rgb>& pixels) {
    std::vector<uint8_t> out = start_bmp(width, height, 16, 3, 0);  // BI_BITFIELDS
    put32(out, 0xF800);
    put32(out, 0x07E0);
    put32(out, 0x001F);
    const size_t offset = out.size();
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            const Rgb& p = pixels[static_cast<size_t>(y) * width + x];
            put16(out, static_cast<uint32_t>((p.r >> 3) << 11 | (p.g >> 2) << 5 | p.b >> 3));
        }
        while ((out.size() - offset) % 4) {
            out.push_back(0);
        }
    }
    return finish_bmp(path, out, offset);
}

// 8 bits, run-length coded (BI_RLE8): runs of equal indices, each row ended by an end-of-line
// mark and the image by the end-of-bitmap mark.
bool write_rle8(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                const std::vector<Rgb>& palette) {
    std::vector<uint8_t> out = start_bmp(width, height, 8, 1, static_cast<uint32_t>(palette.size()));
    for (const Rgb& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    const size_t offset = out.size();
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* row = &indices[static_cast<size_t>(y) * width];
        for (int32_t x = 0; x < width;) {
            int32_t run = 1;
            while (x + run < width && run < 255 && row[x + run] == row[x]) {
                ++run;
            }
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(row[x]);
            x += run;
        }
        out.push_back(0);
        out.push_back(0);  // end of line
    }
    out.push_back(0);
    out.push_back(1);  // end of bitmap
    return finish_bmp(path, out, offset);
}

uint8_t clamp8(double v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

Rgb mix(Rgb a, Rgb b, double t) {
    return {clamp8(a.r + (b.r - a.r) * t), clamp8(a.g + (b.g - a.g) * t), clamp8(a.b + (b.b - a.b) * t)};
}

// A 32 x 32 cell of the sheet: magenta outside the shape.
constexpr Rgb KEY = {255, 0, 255};

void draw_star(std::vector<Rgb>& sheet, int32_t sheet_width, int32_t cell_x, int32_t cell_y, double turn) {
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const double dx = x + 0.5 - 16;
            const double dy = y + 0.5 - 16;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double a = std::atan2(dy, dx) - turn;
            // A five-pointed star: the edge radius swings between 6 and 15 around the centre.
            const double edge = 6 + 9 * std::pow(std::fabs(std::cos(2.5 * a)), 3.0);
            Rgb c = KEY;
            if (r < edge - 1.5) {
                c = mix({255, 240, 80}, {255, 160, 0}, r / 15);
            } else if (r < edge) {
                c = {160, 70, 0};
            }
            sheet[static_cast<size_t>(cell_y + y) * sheet_width + cell_x + x] = c;
        }
    }
}

void draw_ball(std::vector<Rgb>& sheet, int32_t sheet_width, int32_t cell_x, int32_t cell_y, double squash) {
    const double ry = 14 * squash;
    const double rx = 14 / std::sqrt(squash);
    const double cy = 31.5 - ry;  // resting on the cell's bottom
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const double nx = (x + 0.5 - 16) / rx;
            const double ny = (y + 0.5 - cy) / ry;
            const double d = nx * nx + ny * ny;
            Rgb c = KEY;
            if (d < 1) {
                // Lit from the top left.
                const double nz = std::sqrt(1 - d);
                const double light = std::max(0.0, -0.5 * nx - 0.6 * ny + 0.62 * nz);
                c = mix({20, 40, 120}, {120, 190, 255}, light);
                if (light > 0.93) {
                    c = {240, 250, 255};
                }
            }
            sheet[static_cast<size_t>(cell_y + y) * sheet_width + cell_x + x] = c;
        }
    }
}

bool make_sprites(const std::string& dir) {
    const int32_t width = 128;
    const int32_t height = 64;
    std::vector<Rgb> sheet(static_cast<size_t>(width) * height, KEY);
    for (int32_t i = 0; i < 4; ++i) {
        draw_star(sheet, width, 32 * i, 0, i * 3.14159265358979 / 10);
        const double squash[4] = {1.0, 0.9, 0.75, 0.9};
        draw_ball(sheet, width, 32 * i, 32, squash[i]);
    }
    return write_24(dir + "/sprites.bmp", width, height, sheet);
}

bool make_sunset(const std::string& dir) {
    const int32_t width = 320;
    const int32_t height = 240;
    const int32_t horizon = 150;
    // Palette: 0 black, 1 white, 2..101 the sky from the top down, 102..161 the sea, 162..191
    // the sun from its top down, 192..199 its glitter on the sea.
    std::vector<Rgb> palette(200, Rgb{0, 0, 0});
    palette[1] = {255, 255, 255};
    const Rgb sky[3] = {{30, 20, 80}, {200, 60, 110}, {255, 170, 60}};
    for (int32_t i = 0; i < 100; ++i) {
        const double t = i / 99.0;
        palette[2 + i] = t < 0.6 ? mix(sky[0], sky[1], t / 0.6) : mix(sky[1], sky[2], (t - 0.6) / 0.4);
    }
    for (int32_t i = 0; i < 60; ++i) {
        palette[102 + i] = mix({90, 40, 90}, {10, 10, 50}, i / 59.0);
    }
    for (int32_t i = 0; i < 30; ++i) {
        palette[162 + i] = mix({255, 245, 160}, {255, 120, 30}, i / 29.0);
    }
    for (int32_t i = 0; i < 8; ++i) {
        palette[192 + i] = mix({255, 200, 90}, {200, 90, 60}, i / 7.0);
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    const int32_t sun_x = 200;
    const int32_t sun_y = 118;
    const int32_t sun_r = 40;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t index;
            if (y < horizon) {
                index = static_cast<uint8_t>(2 + y * 100 / horizon);
                const int32_t dx = x - sun_x;
                const int32_t dy = y - sun_y;
                // The sun, cut by two bands of haze.
                if (dx * dx + dy * dy <= sun_r * sun_r && !(y >= 126 && y < 130) && !(y >= 138 && y < 141)) {
                    index = static_cast<uint8_t>(162 + (y - (sun_y - sun_r)) * 30 / (2 * sun_r + 1));
                }
                // Hills in front: their outline is a sum of two waves.
                const double hill = 136 + 8 * std::sin(x / 23.0) + 5 * std::sin(x / 9.0 + 1.0);
                if (y >= hill) {
                    index = 0;
                }
            } else {
                const int32_t depth = y - horizon;
                index = static_cast<uint8_t>(102 + depth * 60 / (height - horizon));
                // The sun's glitter: short strokes that widen toward the viewer.
                const int32_t half = 8 + depth / 2;
                if ((depth % 7) < 2 && x > sun_x - half && x < sun_x + half && ((x / 6 + depth) % 3) != 0) {
                    index = static_cast<uint8_t>(192 + std::min(7, depth / 12));
                }
            }
            pixels[static_cast<size_t>(y) * width + x] = index;
        }
    }
    return write_rle8(dir + "/slide-8.bmp", width, height, pixels, palette);
}

// Hue across, lightness down: from white at the top through the full colours to black.
bool make_colours(const std::string& dir) {
    const int32_t width = 320;
    const int32_t height = 240;
    std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const double lightness = 1.0 - y / (height - 1.0);
        for (int32_t x = 0; x < width; ++x) {
            const double h = 6.0 * x / width;
            const int32_t sector = static_cast<int32_t>(h);
            const double f = h - sector;
            double r = 0, g = 0, b = 0;
            switch (sector) {
                case 0:
                    r = 1, g = f;
                    break;
                case 1:
                    r = 1 - f, g = 1;
                    break;
                case 2:
                    g = 1, b = f;
                    break;
                case 3:
                    g = 1 - f, b = 1;
                    break;
                case 4:
                    r = f, b = 1;
                    break;
                default:
                    r = 1, b = 1 - f;
                    break;
            }
            // Upper half: towards white; lower half: towards black.
            const double t = lightness > 0.5 ? (lightness - 0.5) * 2 : 0;
            const double k = lightness > 0.5 ? 1 : lightness * 2;
            pixels[static_cast<size_t>(y) * width + x] = {clamp8(255 * k * (r + (1 - r) * t)),
                                                          clamp8(255 * k * (g + (1 - g) * t)),
                                                          clamp8(255 * k * (b + (1 - b) * t))};
        }
    }
    return write_565(dir + "/slide-16.bmp", width, height, pixels);
}

bool make_mandelbrot(const std::string& dir) {
    const int32_t width = 320;
    const int32_t height = 240;
    std::vector<Rgb> pixels(static_cast<size_t>(width) * height);
    const Rgb stops[5] = {{0, 7, 100}, {32, 107, 203}, {237, 255, 255}, {255, 170, 0}, {0, 2, 0}};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double cr = -0.75 + (x - width / 2.0) * 3.0 / width;
            const double ci = (y - height / 2.0) * 3.0 / width;
            double zr = 0;
            double zi = 0;
            int32_t n = 0;
            while (n < 200 && zr * zr + zi * zi < 256) {
                const double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
                ++n;
            }
            Rgb c = {0, 0, 0};
            if (n < 200) {
                // Smooth colouring: the escape count with its fraction, through a ring of stops.
                const double smooth = n + 1 - std::log(std::log(std::sqrt(zr * zr + zi * zi))) / std::log(2.0);
                const double t = std::fmod(smooth / 24.0, 1.0) * 5;
                const int32_t i = static_cast<int32_t>(t);
                c = mix(stops[i % 5], stops[(i + 1) % 5], t - i);
            }
            pixels[static_cast<size_t>(y) * width + x] = c;
        }
    }
    return write_24(dir + "/slide-24.bmp", width, height, pixels);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example_data DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (!make_sprites(dir) || !make_sunset(dir) || !make_colours(dir) || !make_mandelbrot(dir)) {
        std::fprintf(stderr, "make_example_data: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
