// Writes the viewer's two tile images, 48 x 48 pixel 24-bit BMP files:
//   texture1.bmp  grass: the ground that covers most of the map;
//   texture2.bmp  brick wall, with a few chipped holes in pure magenta (FF 00 FF), which the
//                 viewer's colour key turns transparent;
//   tileview.ico  the program's icon: the brick tile, its holes transparent.
// Both are made from fixed formulas and a fixed pseudo-random sequence, so every run writes the
// same bytes. Usage: make_textures OUTPUT_DIRECTORY
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int SIZE = 48;

struct Rgb {
    int r, g, b;
};

struct Image {
    Rgb pixels[SIZE][SIZE];  // [y][x], y = 0 is the top row
};

// A small linear congruential generator: the same numbers on every platform.
struct Random {
    uint32_t state;
    int next(int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
    }
};

int clamp_byte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

Image make_grass() {
    Image image;
    Random random{12345};
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const int shade = random.next(31) - 15;
            image.pixels[y][x] = {70 + shade / 2, 140 + shade, 45 + shade / 3};
        }
    }
    // Blades: short slanted strokes, dark at the root and light at the tip.
    for (int blade = 0; blade < 40; ++blade) {
        const int x0 = random.next(SIZE);
        const int y0 = random.next(SIZE);
        const int length = 3 + random.next(4);
        const int lean = random.next(3) - 1;
        for (int i = 0; i < length; ++i) {
            const int x = (x0 + (i * lean) / 2 + SIZE) % SIZE;
            const int y = (y0 - i + SIZE) % SIZE;
            const int light = i * 12;
            image.pixels[y][x] = {45 + light / 2, 105 + light, 30 + light / 4};
        }
    }
    // A few pale specks: small flowers and seed heads.
    for (int speck = 0; speck < 6; ++speck) {
        const int x = random.next(SIZE);
        const int y = random.next(SIZE);
        image.pixels[y][x] = {150, 190, 90};
    }
    return image;
}

// Brick rows are 16 pixels high: 14 rows of brick, then 2 of mortar. Bricks are 24 pixels
// wide including a 2-pixel joint; every other row is offset by half a brick. The tile's
// centre lies well inside a brick.
bool is_mortar(int x, int y) {
    const int row = y / 16;
    if (y % 16 >= 14) {
        return true;
    }
    const int offset = (row % 2 == 1) ? 12 : 0;
    return (x + SIZE - offset) % 24 >= 22;
}

Image make_brick() {
    Image image;
    Random random{777};
    int brick_tint[3][2];
    for (auto& row : brick_tint) {
        for (int& tint : row) {
            tint = random.next(21) - 10;
        }
    }
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            if (is_mortar(x, y)) {
                const int grit = random.next(17) - 8;
                image.pixels[y][x] = {clamp_byte(185 + grit), clamp_byte(180 + grit), clamp_byte(170 + grit)};
                continue;
            }
            const int row = y / 16;
            const int offset = (row % 2 == 1) ? 12 : 0;
            const int brick = ((x + SIZE - offset) % SIZE) / 24;
            const int in_row = y % 16;
            // Light along the top edge of each brick, darker along the bottom.
            const int edge = in_row == 0 ? 22 : (in_row == 13 ? -22 : 0);
            const int grain = random.next(21) - 10;
            const int tint = brick_tint[row][brick];
            image.pixels[y][x] = {clamp_byte(165 + tint + grain + edge), clamp_byte(68 + grain / 2 + edge / 2),
                                  clamp_byte(50 + grain / 2 + edge / 3)};
        }
    }
    // Chipped holes, away from the centre.
    const Rgb magenta{255, 0, 255};
    const int holes[][4] = {{37, 4, 3, 3}, {5, 38, 2, 3}, {30, 40, 4, 2}, {12, 7, 2, 2}};
    for (const auto& hole : holes) {
        for (int y = hole[1]; y < hole[1] + hole[3]; ++y) {
            for (int x = hole[0]; x < hole[0] + hole[2]; ++x) {
                image.pixels[y][x] = magenta;
            }
        }
    }
    return image;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A Windows bitmap: 14-byte file header, 40-byte info header, rows bottom first, blue green red.
std::vector<uint8_t> encode_bmp(const Image& image) {
    constexpr uint32_t row_bytes = SIZE * 3;  // 144, already a multiple of 4
    constexpr uint32_t data_offset = 54;
    std::vector<uint8_t> out;
    put16(out, 0x4D42);
    put32(out, data_offset + row_bytes * SIZE);
    put32(out, 0);
    put32(out, data_offset);
    put32(out, 40);
    put32(out, SIZE);
    put32(out, SIZE);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, row_bytes * SIZE);
    put32(out, 2835);  // 72 dots per inch
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = SIZE - 1; y >= 0; --y) {
        for (int x = 0; x < SIZE; ++x) {
            const Rgb& p = image.pixels[y][x];
            out.push_back(static_cast<uint8_t>(p.b));
            out.push_back(static_cast<uint8_t>(p.g));
            out.push_back(static_cast<uint8_t>(p.r));
        }
    }
    return out;
}

// An icon file with one 48 x 48 image of 32 bits per pixel: the image is a bitmap of twice the
// height (colour rows, then the 1-bit transparency mask), both bottom row first.
std::vector<uint8_t> encode_icon(const Image& image) {
    constexpr uint32_t mask_row_bytes = ((SIZE + 31) / 32) * 4;
    constexpr uint32_t image_bytes = 40 + SIZE * SIZE * 4 + mask_row_bytes * SIZE;
    std::vector<uint8_t> out;
    put16(out, 0);  // icon directory
    put16(out, 1);
    put16(out, 1);
    out.push_back(SIZE);  // its one entry
    out.push_back(SIZE);
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, image_bytes);
    put32(out, 22);
    put32(out, 40);  // the image
    put32(out, SIZE);
    put32(out, SIZE * 2);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, SIZE * SIZE * 4 + mask_row_bytes * SIZE);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    auto transparent = [&](int x, int y) {
        const Rgb& p = image.pixels[y][x];
        return p.r == 255 && p.g == 0 && p.b == 255;
    };
    for (int y = SIZE - 1; y >= 0; --y) {
        for (int x = 0; x < SIZE; ++x) {
            const Rgb& p = image.pixels[y][x];
            const bool clear = transparent(x, y);
            out.push_back(clear ? 0 : static_cast<uint8_t>(p.b));
            out.push_back(clear ? 0 : static_cast<uint8_t>(p.g));
            out.push_back(clear ? 0 : static_cast<uint8_t>(p.r));
            out.push_back(clear ? 0 : 255);
        }
    }
    for (int y = SIZE - 1; y >= 0; --y) {
        uint8_t row[mask_row_bytes] = {};
        for (int x = 0; x < SIZE; ++x) {
            if (transparent(x, y)) {
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row, row + mask_row_bytes);
    }
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const Image brick = make_brick();
    const bool ok = write_file(directory + "/texture1.bmp", encode_bmp(make_grass())) &&
                    write_file(directory + "/texture2.bmp", encode_bmp(brick)) &&
                    write_file(directory + "/tileview.ico", encode_icon(brick));
    return ok ? 0 : 1;
}
