// Time of loading a 1024 x 768 bitmap file into a 32-bit ImageBuffer with load_bmp_bounded,
// against SDL2 loading the same file (SDL_LoadBMP) and converting it to ARGB8888
// (SDL_ConvertSurfaceFormat) in the same run, where the build has SDL2. Two files, written at
// start-up into a fresh temporary directory: a 24-bit bottom-up file and an 8-bit file in
// run-length encoding (RLE8) whose rows are runs of varying length with stretches of texture, as
// an encoder leaves a drawn picture. Both sides open and read the same file through the file
// system on every call, from the page cache after the first. Before timing, every loader's
// pixels are checked against the picture the file was written from; a load that fails or gives
// other pixels is reported as such instead of a time. Prints a Markdown table (that of
// docs/benchmarks.md).
//
// Options:
//   --table=FILE      also write the table to FILE
//   --rates=FILE      write every figure (megapixels per second) as "name<TAB>rate" lines to FILE
//   --rounds=N        rounds over all items (default 9); --seconds=S per item and round (0.05)
//   --filter=TEXT     time only the items whose name contains TEXT
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "gfx/bmp.h"
#include "gfx/state.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

#ifdef TILEVIEW_BENCH_SDL2
#include <SDL.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int32_t BMP_WIDTH = 1024;
constexpr int32_t BMP_HEIGHT = 768;
constexpr int32_t BMP_PIXELS = BMP_WIDTH * BMP_HEIGHT;
constexpr int32_t BMP_CAPACITY = IMAGE_HEADER_SIZE + BMP_PIXELS * 4;
constexpr uint32_t BMP_RLE8 = 1;

// --- Writing the files. ---

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The 14-byte file header and the 40-byte info header of a bottom-up file; the data follows a
// palette of palette_entries entries.
void put_headers(std::vector<uint8_t>& out, uint32_t bits, uint32_t compression, uint32_t palette_entries,
                 uint32_t data_bytes) {
    const uint32_t data_offset = 54 + 4 * palette_entries;
    put16(out, 0x4D42);  // "BM"
    put32(out, data_offset + data_bytes);
    put32(out, 0);
    put32(out, data_offset);
    put32(out, 40);
    put32(out, BMP_WIDTH);
    put32(out, BMP_HEIGHT);
    put16(out, 1);  // planes
    put16(out, bits);
    put32(out, compression);
    put32(out, data_bytes);
    put32(out, 2835);  // 72 dots per inch
    put32(out, 2835);
    put32(out, palette_entries);
    put32(out, 0);
}

// A picture: 0x00RRGGBB per pixel, rows from the top; for the 8-bit file also its indices and
// palette.
struct Picture {
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> indices;
    uint32_t palette[256];
};

// Smooth gradients with a little noise: every pixel differs from its neighbours, as in a photo.
Picture true_colour_picture() {
    Picture picture;
    std::mt19937 random(24);
    picture.pixels.resize(BMP_PIXELS);
    for (int32_t y = 0; y < BMP_HEIGHT; ++y) {
        for (int32_t x = 0; x < BMP_WIDTH; ++x) {
            const uint32_t noise = random();
            const uint32_t r = (x / 4 + (noise & 7)) & 0xFF;
            const uint32_t g = (y / 3 + ((noise >> 3) & 7)) & 0xFF;
            const uint32_t b = ((x + y) / 8 + ((noise >> 6) & 7)) & 0xFF;
            picture.pixels[static_cast<size_t>(y) * BMP_WIDTH + x] = r << 16 | g << 8 | b;
        }
    }
    return picture;
}

std::vector<uint8_t> true_colour_file(const Picture& picture) {
    const uint32_t row_bytes = BMP_WIDTH * 3;  // a multiple of 4: no padding
    std::vector<uint8_t> out;
    put_headers(out, 24, 0, 0, row_bytes * BMP_HEIGHT);
    for (int32_t y = BMP_HEIGHT - 1; y >= 0; --y) {
        for (int32_t x = 0; x < BMP_WIDTH; ++x) {
            const uint32_t p = picture.pixels[static_cast<size_t>(y) * BMP_WIDTH + x];
            out.push_back(static_cast<uint8_t>(p));  // blue, green, red
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
        }
    }
    return out;
}

// Rows of flat runs from 1 to about 200 pixels whose colour drifts along the row, and, for one
// stretch in five, 3 to 40 pixels of texture (colours that change at every pixel).
Picture indexed_picture() {
    Picture picture;
    std::mt19937 random(8);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t r = (i * 7) & 0xFF;
        const uint32_t g = (i * 3 + 40) & 0xFF;
        const uint32_t b = 255 - i;
        picture.palette[i] = r << 16 | g << 8 | b;
    }
    picture.indices.resize(BMP_PIXELS);
    picture.pixels.resize(BMP_PIXELS);
    for (int32_t y = 0; y < BMP_HEIGHT; ++y) {
        uint8_t* row = &picture.indices[static_cast<size_t>(y) * BMP_WIDTH];
        uint32_t colour = random() & 0xFF;
        int32_t x = 0;
        while (x < BMP_WIDTH) {
            const bool texture = random() % 5 == 0;
            const int32_t length = texture ? 3 + static_cast<int32_t>(random() % 38)
                                           : 1 + static_cast<int32_t>((random() % 8) * (random() % 25));
            for (int32_t i = 0; i < length && x < BMP_WIDTH; ++i, ++x) {
                row[x] = static_cast<uint8_t>(texture ? random() : colour);
            }
            colour = (colour + 1 + random() % 16) & 0xFF;
        }
        for (int32_t i = 0; i < BMP_WIDTH; ++i) {
            picture.pixels[static_cast<size_t>(y) * BMP_WIDTH + i] = picture.palette[row[i]];
        }
    }
    return picture;
}

// The length of the run of equal indices that starts at x, at most 255.
int32_t run_at(const uint8_t* row, int32_t x) {
    int32_t n = 1;
    while (x + n < BMP_WIDTH && n < 255 && row[x + n] == row[x]) {
        ++n;
    }
    return n;
}

// One row in RLE8: runs of 2 or more as (count, index); the indices between them, 3 to 255 at a
// time, as an absolute stretch (0, count, indices, a pad byte to an even length); fewer than 3
// as runs of one. Every row ends with an end of line (0, 0).
void encode_rle8_row(const uint8_t* row, std::vector<uint8_t>& out) {
    int32_t x = 0;
    while (x < BMP_WIDTH) {
        const int32_t run = run_at(row, x);
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        int32_t end = x;
        while (end < BMP_WIDTH) {
            const int32_t next = run_at(row, end);
            if (next >= 3 || end + next - x > 255) {
                break;
            }
            end += next;
        }
        const int32_t count = end - x;
        if (count < 3) {
            for (int32_t i = 0; i < count; ++i) {
                out.push_back(1);
                out.push_back(row[x + i]);
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(count));
            out.insert(out.end(), row + x, row + end);
            if (count % 2) {
                out.push_back(0);
            }
        }
        x = end;
    }
    out.push_back(0);
    out.push_back(0);
}

std::vector<uint8_t> rle8_file(const Picture& picture) {
    std::vector<uint8_t> data;
    for (int32_t y = BMP_HEIGHT - 1; y >= 0; --y) {
        encode_rle8_row(&picture.indices[static_cast<size_t>(y) * BMP_WIDTH], data);
    }
    data.push_back(0);  // end of the bitmap
    data.push_back(1);
    std::vector<uint8_t> out;
    put_headers(out, 8, BMP_RLE8, 256, static_cast<uint32_t>(data.size()));
    for (uint32_t c : picture.palette) {
        put32(out, c);  // blue, green, red, unused
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(path.string().c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// --- The loads. ---

struct Case {
    const char* item;   // item names start with it
    const char* title;  // the table's name of the file
    fs::path path;
    size_t file_bytes;
    Picture picture;
    std::string path_text;  // the text of file_name
    StringDesc file_name;
    std::vector<uint32_t> image_words;  // the ImageBuffer, 4-byte aligned
    int32_t our_result;                 // of the checking load; 0 = loaded
    bool our_pixels_right;
    std::string sdl_error;  // empty: SDL2 loaded the file with the right pixels
};

ImageBuffer* image_of(Case& c) {
    return reinterpret_cast<ImageBuffer*>(c.image_words.data());
}

int32_t load_ours(Case& c) {
    return load_bmp_bounded(&c.file_name, image_of(c), BMP_CAPACITY);
}

bool our_pixels_match(Case& c) {
    ImageBuffer* image = image_of(c);
    if (image->width_x8 != BMP_WIDTH * 8 || image->height != BMP_HEIGHT) {
        return false;
    }
    const uint8_t* pixels = image_pixels(image);
    for (int32_t i = 0; i < BMP_PIXELS; ++i) {
        uint32_t p;
        std::memcpy(&p, pixels + static_cast<size_t>(i) * 4, 4);
        if ((p & 0xFFFFFF) != c.picture.pixels[i]) {
            return false;
        }
    }
    return true;
}

#ifdef TILEVIEW_BENCH_SDL2
// SDL2's load and conversion; the converted surface, or null (the error in SDL_GetError).
SDL_Surface* load_sdl(const Case& c) {
    SDL_Surface* loaded = SDL_LoadBMP(c.path_text.c_str());
    if (loaded == nullptr) {
        return nullptr;
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    return converted;
}

// Empty when SDL2 loads the file into the picture's pixels; else what went wrong.
std::string check_sdl(const Case& c) {
    SDL_Surface* surface = load_sdl(c);
    if (surface == nullptr) {
        return std::string("fails: ") + SDL_GetError();
    }
    bool same = surface->w == BMP_WIDTH && surface->h == BMP_HEIGHT;
    for (int32_t y = 0; same && y < BMP_HEIGHT; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
        for (int32_t x = 0; same && x < BMP_WIDTH; ++x) {
            uint32_t p;
            std::memcpy(&p, row + static_cast<size_t>(x) * 4, 4);
            same = (p & 0xFFFFFF) == c.picture.pixels[static_cast<size_t>(y) * BMP_WIDTH + x];
        }
    }
    SDL_FreeSurface(surface);
    return same ? "" : "other pixels";
}
#endif

// Milliseconds of one load from a rate in megapixels per second.
std::string milliseconds(double rate) {
    return rate > 0 ? bench_format(BMP_PIXELS / rate / 1e3, "%.2f") : std::string("-");
}

std::string table_of(const std::vector<Case*>& cases, const std::map<std::string, double>& rates) {
    std::string table =
        "| File | File bytes | Ours, ms | SDL2, ms | SDL2 / ours | Target (2) | Ours, megapixels/s | SDL2, "
        "megapixels/s |\n"
        "|---|--:|--:|--:|--:|---|--:|--:|\n";
    for (const Case* c : cases) {
        const double ours = bench_rate(rates, std::string(c->item) + "/ours");
        const double sdl = bench_rate(rates, std::string(c->item) + "/sdl2");
        std::string our_time = milliseconds(ours);
        if (c->our_result != 0) {
            our_time = "not supported (error " + std::to_string(c->our_result) + ")";
        } else if (!c->our_pixels_right) {
            our_time = "wrong pixels";
        }
        std::string sdl_time = milliseconds(sdl);
#ifdef TILEVIEW_BENCH_SDL2
        if (!c->sdl_error.empty()) {
            sdl_time = "SDL2 " + c->sdl_error;
        }
#endif
        std::string target = "-";
        if (ours > 0 && sdl > 0) {
            const double ratio = ours / sdl;  // SDL2's time over ours
            target = ratio >= 2 ? "met" : "missed by " + bench_format(100.0 * (1.0 - ratio / 2), "%.0f") + " %";
        }
        bench_append_row(table, {c->title, std::to_string(c->file_bytes), our_time, sdl_time, bench_ratio(ours, sdl),
                                 target, bench_figure(ours), bench_figure(sdl)});
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    BenchTimer timer;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!bench_parse_option(arg, &options, &timer)) {
            std::fprintf(stderr, "unknown option %s\n", arg);
            return 2;
        }
    }

    // A directory of this run's own, so that two runs at once do not share files.
    std::error_code error;
    std::random_device entropy;
    fs::path directory;
    for (int32_t attempt = 0; attempt < 16 && directory.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path(error) / ("bmp_timing_" + std::to_string(entropy()));
        if (!error && fs::create_directory(candidate, error) && !error) {
            directory = candidate;
        }
    }
    if (directory.empty()) {
        std::fprintf(stderr, "cannot make a temporary directory\n");
        return 1;
    }

    Case true_colour = {};
    true_colour.item = "24-bit";
    true_colour.title = "1024 x 768, 24 bits, uncompressed";
    true_colour.path = directory / "true_colour.bmp";
    true_colour.picture = true_colour_picture();
    Case rle = {};
    rle.item = "rle8";
    rle.title = "1024 x 768, 8 bits, RLE8";
    rle.path = directory / "rle8.bmp";
    rle.picture = indexed_picture();
    std::vector<Case*> cases = {&true_colour, &rle};
    for (Case* c : cases) {
        const std::vector<uint8_t> bytes = c == &true_colour ? true_colour_file(c->picture) : rle8_file(c->picture);
        c->file_bytes = bytes.size();
        if (!write_file(c->path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", c->path.string().c_str());
            return 1;
        }
        c->path_text = c->path.string();
        c->file_name = StringDesc{c->path_text.data(), static_cast<int32_t>(c->path_text.size()),
                                  static_cast<int32_t>(c->path_text.size())};
        c->image_words.assign(BMP_CAPACITY / 4, 0);
    }

    // A small 32-bit mode on the null driver: the loader converts into the mode's pixel format.
    const DisplayDriver* saved_list[DRIVER_LIST_CAPACITY];
    bench_install_null_driver(saved_list);
    if (set_screen_size(64, 64, 32, 1, 0, 0) != 0 || gfx_state->bytes_per_pixel != 4) {
        std::fprintf(stderr, "cannot set a 32-bit mode\n");
        return 1;
    }

    std::vector<BenchItem> items;
    const auto noop = [] {};
    for (Case* c : cases) {
        c->our_result = load_ours(*c);
        c->our_pixels_right = c->our_result == 0 && our_pixels_match(*c);
        if (c->our_pixels_right) {
            items.push_back({std::string(c->item) + "/ours",
                             BMP_PIXELS,
                             noop,
                             [c] {
                                 if (load_ours(*c) != 0) {
                                     std::fprintf(stderr, "load_bmp_bounded failed while timed\n");
                                     std::exit(1);
                                 }
                             },
                             {}});
        }
#ifdef TILEVIEW_BENCH_SDL2
        c->sdl_error = check_sdl(*c);
        if (c->sdl_error.empty()) {
            items.push_back({std::string(c->item) + "/sdl2",
                             BMP_PIXELS,
                             noop,
                             [c] {
                                 SDL_Surface* surface = load_sdl(*c);
                                 if (surface == nullptr) {
                                     std::fprintf(stderr, "SDL_LoadBMP: %s\n", SDL_GetError());
                                     std::exit(1);
                                 }
                                 SDL_FreeSurface(surface);
                             },
                             {}});
        }
#endif
    }

    std::erase_if(items,
                  [&options](const BenchItem& item) { return item.name.find(options.filter) == std::string::npos; });
    const std::map<std::string, double> rates = bench_run(items, timer);

    std::string text =
        "Build: " + build_description() + "; clock: " + BENCH_CLOCK_NAME + "; " + std::to_string(timer.rounds) +
        " interleaved rounds of " + bench_format(timer.round_seconds, "%.2f") +
        " s per item, fastest call of each round, median of the rounds; share of the wall time the benchmark had: " +
        bench_format(timer.wall_seconds > 0 ? timer.clock_seconds / timer.wall_seconds : 0, "%.2f") +
        ".\n\nBitmap loads into a 32-bit image (ours: `load_bmp_bounded`; SDL2: `SDL_LoadBMP` + "
        "`SDL_ConvertSurfaceFormat` to ARGB8888 + `SDL_FreeSurface`), milliseconds per load:\n\n";
    text += table_of(cases, rates);
    std::printf("%s", text.c_str());
    bench_save(text, options.table_file);
    bench_save(bench_rates_text(rates), options.rates_file);

    graphics_exit();
    std::memcpy(driver_list, saved_list, sizeof saved_list);
    fs::remove_all(directory, error);
    return 0;
}
