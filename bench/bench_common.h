// What the benchmark programs share: a timer of interleaved rounds with medians, the cells of
// the blitter selection table with their member names, the frame sizes, fully dirty random
// frames to convert, a display driver that shows nothing, and Markdown table cells.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gfx/blit/blit.h"
#include "gfx/blit/members.h"
#include "gfx/image.h"
#include "gfx/state.h"

#if defined(_WIN32)
#include <chrono>
#else
#include <time.h>
#endif

// --- Timing. ---

// The clock of the figures: the thread's processor time where the system measures it finely
// (Linux), so that time the machine gives to other programs does not count; wall time under
// Windows, whose thread times advance in steps of a scheduler tick.
#if defined(_WIN32)
constexpr const char* BENCH_CLOCK_NAME = "wall time";
inline double bench_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
inline double bench_wall_seconds() {
    return bench_seconds();
}
#else
constexpr const char* BENCH_CLOCK_NAME = "processor time of the benchmark thread";
inline double bench_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}
inline double bench_wall_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}
#endif

// One thing to time: prepare makes its data current (once per round), run does the work once
// and handles units of work (pixels or bytes).
struct BenchItem {
    std::string name;
    double units;
    std::function<void()> prepare;
    std::function<void()> run;
    std::vector<double> rates;  // millions of units per second, one per round
};

struct BenchTimer {
    int32_t rounds = 9;
    double round_seconds = 0.05;
    double clock_seconds = 0;  // totals over all rounds, to tell how much of the wall time the
    double wall_seconds = 0;   // benchmark had (1 = a quiet machine)
};

// The build the figures come from, for the tables' heading.
inline std::string build_description() {
    std::string text = sizeof(void*) == 4 ? "32-bit" : "64-bit";
#if defined(_WIN32)
    text += " Windows build (mingw-w64 GCC " __VERSION__ ")";
#else
    text += " Linux build (GCC " __VERSION__ ")";
#endif
    return text;
}

// The options every benchmark program takes: --table=FILE (its Markdown tables), --rates=FILE
// (its figures), --filter=TEXT (only the items whose name contains TEXT), and the timer's
// --rounds=N and --seconds=S.
struct BenchOptions {
    std::string table_file;
    std::string rates_file;
    std::string filter;
};

// Takes arg when it is one of those options; false for any other argument.
inline bool bench_parse_option(const char* arg, BenchOptions* options, BenchTimer* timer) {
    if (std::strncmp(arg, "--table=", 8) == 0) {
        options->table_file = arg + 8;
    } else if (std::strncmp(arg, "--rates=", 8) == 0) {
        options->rates_file = arg + 8;
    } else if (std::strncmp(arg, "--filter=", 9) == 0) {
        options->filter = arg + 9;
    } else if (std::strncmp(arg, "--rounds=", 9) == 0) {
        timer->rounds = std::atoi(arg + 9);
    } else if (std::strncmp(arg, "--seconds=", 10) == 0) {
        timer->round_seconds = std::atof(arg + 10);
    } else {
        return false;
    }
    return true;
}

// Runs every item over and over for round_seconds per round, the items of each round in a new
// random order, so that a change of load in the machine spreads over all items. A round's figure
// is its fastest call: on a busy machine the calls that nothing interrupted or slowed show what
// the code itself costs. An item's figure is the median of its rounds.
inline std::map<std::string, double> bench_run(std::vector<BenchItem>& items, BenchTimer& timer) {
    std::mt19937 random(20240601);
    std::vector<BenchItem*> order;
    for (BenchItem& item : items) {
        order.push_back(&item);
    }
    for (int32_t round = 0; round < timer.rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (BenchItem* item : order) {
            item->prepare();
            item->run();  // warm the caches
            const double wall_start = bench_wall_seconds();
            const double start = bench_seconds();
            double fastest = 1e30;
            double now = start;
            do {
                const double before = now;
                item->run();
                now = bench_seconds();
                fastest = std::min(fastest, now - before);
            } while (now - start < timer.round_seconds);
            timer.clock_seconds += now - start;
            timer.wall_seconds += bench_wall_seconds() - wall_start;
            item->rates.push_back(fastest > 0 ? item->units / fastest / 1e6 : 0.0);
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, timer.rounds);
    }
    std::map<std::string, double> rates;
    for (BenchItem& item : items) {
        std::vector<double> sorted = item.rates;
        std::sort(sorted.begin(), sorted.end());
        rates[item.name] = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }
    return rates;
}

// --- The cells of the selection table. ---

struct BenchCell {
    const char* name;
    int32_t source_bits;  // 8, 16 or 32
    int32_t destination_bits;
    int32_t red_low;
    Blitter members[SIMD_LEVELS];  // portable, MMX, SSE2, SSSE3 (null: none of its own)
    const char* member_names[SIMD_LEVELS];
};

inline const char* const bench_level_names[SIMD_LEVELS] = {"portable", "mmx", "sse2", "ssse3"};

#define BENCH_CELL(name, source, destination, red_low, portable, mmx, sse2, ssse3) \
    {                                                                              \
        name, source, destination, red_low, {portable, mmx, sse2, ssse3}, {        \
#portable, #mmx, #sse2, #ssse3                                         \
        }                                                                          \
    }
inline const BenchCell bench_cells[] = {
    BENCH_CELL("8 to 8", 8, 8, 0, blit_copy, nullptr, nullptr, nullptr),
    BENCH_CELL("8 to 15", 8, 15, 0, blit_8_to_15, blit_8_to_15_mmx, blit_8_to_15_sse2, nullptr),
    BENCH_CELL("8 to 15 rl", 8, 15, 1, blit_8_to_15_rl, blit_8_to_15_rl_mmx, blit_8_to_15_rl_sse2, nullptr),
    BENCH_CELL("8 to 16", 8, 16, 0, blit_8_to_16, blit_8_to_16_mmx, blit_8_to_16_sse2, nullptr),
    BENCH_CELL("8 to 16 rl", 8, 16, 1, blit_8_to_16_rl, blit_8_to_16_rl_mmx, blit_8_to_16_rl_sse2, nullptr),
    BENCH_CELL("8 to 24", 8, 24, 0, blit_8_to_24, blit_8_to_24_mmx, blit_8_to_24_sse2, blit_8_to_24_ssse3),
    BENCH_CELL("8 to 24 rl", 8, 24, 1, blit_8_to_24_rl, blit_8_to_24_rl_mmx, blit_8_to_24_rl_sse2,
               blit_8_to_24_rl_ssse3),
    BENCH_CELL("8 to 32", 8, 32, 0, blit_8_to_32, blit_8_to_32_mmx, blit_8_to_32_sse2, nullptr),
    BENCH_CELL("8 to 32 rl", 8, 32, 1, blit_8_to_32_rl, blit_8_to_32_rl_mmx, blit_8_to_32_rl_sse2, nullptr),
    BENCH_CELL("16 to 15", 16, 15, 0, blit_16_to_15, blit_16_to_15_mmx, blit_16_to_15_sse2, nullptr),
    BENCH_CELL("16 to 15 rl", 16, 15, 1, blit_16_to_15_rl, blit_16_to_15_rl_mmx, blit_16_to_15_rl_sse2, nullptr),
    BENCH_CELL("16 to 16", 16, 16, 0, blit_copy, nullptr, nullptr, nullptr),
    BENCH_CELL("16 to 16 rl", 16, 16, 1, blit_16_to_16_rl, blit_16_to_16_rl_mmx, blit_16_to_16_rl_sse2, nullptr),
    BENCH_CELL("16 to 24", 16, 24, 0, blit_16_to_24, blit_16_to_24_mmx, blit_16_to_24_sse2, blit_16_to_24_ssse3),
    BENCH_CELL("16 to 24 rl", 16, 24, 1, blit_16_to_24, blit_16_to_24_mmx, blit_16_to_24_rl_sse2,
               blit_16_to_24_rl_ssse3),
    BENCH_CELL("16 to 32", 16, 32, 0, blit_16_to_32, blit_16_to_32_mmx, blit_16_to_32_sse2, nullptr),
    BENCH_CELL("16 to 32 rl", 16, 32, 1, blit_16_to_32, blit_16_to_32_mmx, blit_16_to_32_rl_sse2, nullptr),
    BENCH_CELL("32 to 15", 32, 15, 0, blit_32_to_15, blit_32_to_15_mmx, blit_32_to_15_sse2, nullptr),
    BENCH_CELL("32 to 15 rl", 32, 15, 1, blit_32_to_15_rl, blit_32_to_15_rl_mmx, blit_32_to_15_rl_sse2, nullptr),
    BENCH_CELL("32 to 16", 32, 16, 0, blit_32_to_16, blit_32_to_16_mmx, blit_32_to_16_sse2, nullptr),
    BENCH_CELL("32 to 16 rl", 32, 16, 1, blit_32_to_16_rl, blit_32_to_16_rl_mmx, blit_32_to_16_rl_sse2, nullptr),
    BENCH_CELL("32 to 24", 32, 24, 0, blit_32_to_24, blit_32_to_24_mmx, blit_32_to_24_sse2, blit_32_to_24_ssse3),
    BENCH_CELL("32 to 24 rl", 32, 24, 1, blit_32_to_24_rl, blit_32_to_24_rl_mmx, blit_32_to_24_rl_sse2,
               blit_32_to_24_rl_ssse3),
    BENCH_CELL("32 to 32", 32, 32, 0, blit_copy, nullptr, nullptr, nullptr),
    BENCH_CELL("32 to 32 rl", 32, 32, 1, blit_32_to_32_rl, blit_32_to_32_rl_mmx, blit_32_to_32_rl_sse2,
               blit_32_to_32_rl_ssse3),
};
#undef BENCH_CELL

struct BenchSize {
    int32_t width;
    int32_t height;
};
inline const BenchSize bench_sizes[] = {{640, 480}, {1024, 768}};

inline int32_t bench_bytes_of(int32_t bits) {
    return (bits + 7) / 8;
}

inline std::string bench_size_name(const BenchSize& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// --- Frames. ---

// A fully dirty frame of random pixels with a random palette (top bytes clear, as the palette
// operations store them), a destination large enough for 32-bit output and a memcpy source.
struct BenchFrame {
    GfxState state;
    std::vector<uint32_t> page_words;  // 4-byte aligned storage of the page
    std::vector<uint32_t> destination_words;
    std::vector<uint32_t> memcpy_words;
    std::vector<uint8_t> dirty;
    uint32_t palette[256];
    uint32_t table[BLIT_TABLE_ENTRIES];

    uint8_t* page() { return reinterpret_cast<uint8_t*>(page_words.data()); }
    uint8_t* destination() { return reinterpret_cast<uint8_t*>(destination_words.data()); }
    uint8_t* memcpy_source() { return reinterpret_cast<uint8_t*>(memcpy_words.data()); }
};

inline BenchFrame* bench_make_frame(int32_t source_bits, const BenchSize& size) {
    BenchFrame* frame = new BenchFrame{};
    std::mt19937 random(static_cast<uint32_t>(source_bits * 7919 + size.width));
    const int32_t bytes_per_pixel = source_bits / 8;
    const size_t pixels = static_cast<size_t>(size.width) * size.height;
    frame->page_words.resize(pixels * bytes_per_pixel / 4 + 1);
    for (uint32_t& word : frame->page_words) {
        word = random();
    }
    frame->destination_words.assign(pixels, 0);
    frame->memcpy_words.assign(pixels, 0x5A5A5A5A);
    frame->dirty.assign(size.height, 1);
    for (uint32_t& entry : frame->palette) {
        entry = random() & 0xFFFFFF;
    }
    GfxState& state = frame->state;
    state.depth = source_bits;
    state.bytes_per_pixel = bytes_per_pixel;
    state.width = size.width;
    state.height = size.height;
    state.pitch = size.width * bytes_per_pixel;
    state.row_repeat = 1;
    state.visible_page = frame->page();
    state.dirty_lines = frame->dirty.data();
    state.palette = frame->palette;
    return frame;
}

// Makes the frame current and fills blit_table for the cell's order, as the driver's
// select_blitter call does.
inline void bench_activate(BenchFrame* frame, const BenchCell& cell) {
    gfx_state = &frame->state;
    blit_table = frame->table;
    fill_blit_table(frame->table, cell.red_low);
}

// --- A display driver that shows nothing, so that a benchmark runs in a real mode (its
// palette, its access bracket) without a window. ---

inline int32_t bench_null_init(const char*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}
inline void bench_null_call() {}
inline void bench_null_set_palette(int32_t, int32_t, int32_t, int32_t) {}
inline int32_t bench_null_get_mouse(int32_t*, int32_t*, int32_t*, int32_t*) {
    return -1;
}
inline void bench_null_set_mouse(int32_t, int32_t, int32_t) {}
inline void bench_null_set_window_title(const char*) {}

inline const DisplayDriver bench_null_driver = {
    "Null",
    bench_null_init,
    bench_null_call,
    bench_null_call,
    bench_null_call,
    bench_null_set_palette,
    bench_null_call,
    bench_null_get_mouse,
    bench_null_set_mouse,
    bench_null_set_window_title,
    nullptr,
    nullptr,
};

// Makes the null driver the only one of driver_list; the list as it was goes to saved.
inline void bench_install_null_driver(const DisplayDriver** saved) {
    std::memcpy(saved, driver_list, sizeof(driver_list));
    driver_list[0] = &bench_null_driver;
    for (int32_t i = 1; i < DRIVER_LIST_CAPACITY; ++i) {
        driver_list[i] = nullptr;
    }
}

// --- Table cells: a figure, a rate looked up by item name (0 when it did not run), a ratio
// and a rate ("-" when a side is missing). ---

inline std::string bench_format(double value, const char* spec) {
    char text[32];
    std::snprintf(text, sizeof text, spec, value);
    return text;
}

inline double bench_rate(const std::map<std::string, double>& rates, const std::string& name) {
    const auto found = rates.find(name);
    return found == rates.end() ? 0.0 : found->second;
}

inline std::string bench_ratio(double a, double b) {
    return b > 0 && a > 0 ? bench_format(a / b, "%.2f") : std::string("-");
}

inline std::string bench_figure(double a) {
    return a > 0 ? bench_format(a, "%.0f") : std::string("-");
}

inline void bench_append_row(std::string& table, const std::vector<std::string>& columns) {
    for (const std::string& column : columns) {
        table.append("| ").append(column).append(" ");
    }
    table.append("|\n");
}

// Writes text to the named file, when a name was given.
inline void bench_save(const std::string& text, const std::string& file_name) {
    if (file_name.empty()) {
        return;
    }
    if (FILE* out = std::fopen(file_name.c_str(), "w")) {
        std::fputs(text.c_str(), out);
        std::fclose(out);
    }
}

// Rates as "name<TAB>figure" lines, for comparing one build's figures with another's.
inline std::string bench_rates_text(const std::map<std::string, double>& rates) {
    std::string text;
    for (const auto& [name, rate] : rates) {
        text.append(name).append("\t").append(bench_format(rate, "%.3f")).append("\n");
    }
    return text;
}

inline std::map<std::string, double> bench_read_rates(const std::string& file_name) {
    std::map<std::string, double> rates;
    FILE* in = std::fopen(file_name.c_str(), "r");
    if (in == nullptr) {
        return rates;
    }
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
        char* tab = std::strchr(line, '\t');
        if (tab != nullptr) {
            *tab = '\0';
            rates[line] = std::atof(tab + 1);
        }
    }
    std::fclose(in);
    return rates;
}
