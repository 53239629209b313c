// Throughput of every blitter member of every level the processor has, and of the memory
// primitives, against baselines timed in the same run: memcpy of the destination bytes (for the
// plain copy, between the copy's own two buffers),
// SDL2's conversion of the same (source, destination) pair where the build has SDL2, and
// memcpy/memset of the same byte counts. select_primitives and select_blitter run as in the
// product, so blit_copy goes through the product's mem_copy and "selected" is the member the
// product would use. Prints Markdown tables (those of docs/benchmarks.md).
//
// Options:
//   --table=FILE      also write the tables to FILE
//   --rates=FILE      write every figure as "name<TAB>rate" lines to FILE
//   --rounds=N        rounds over all items (default 9); --seconds=S per item and round (0.05)
//   --filter=TEXT     time only the items whose name contains TEXT
//   --compare=A --to=B   time nothing: print how the figures of rates file B compare with A
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_common.h"

#ifdef TILEVIEW_BENCH_SDL2
#include <SDL.h>
#endif

namespace {

// The memory primitives are timed at these sizes: small blocks, a row, and whole 32-bit frames
// of the benchmark sizes.
const size_t memory_sizes[] = {64, 1024, 4096, 65536, 640 * 480 * 4, 1024 * 768 * 4};

// Through a volatile pointer, so that the compiler calls the library routine as the product
// does, never an inline expansion of its own.
MemCopyFn volatile library_copy = std::memcpy;
MemFillFn volatile library_fill = std::memset;

std::string member_item(const BenchCell& cell, const BenchSize& size, const char* kind) {
    return std::string(cell.name) + "/" + bench_size_name(size) + "/" + kind;
}

std::string memcpy_item(int32_t destination_bytes, const BenchSize& size) {
    return "memcpy " + std::to_string(destination_bytes) + " bytes/" + bench_size_name(size);
}

std::string memory_item(const char* routine, size_t size) {
    return std::string(routine) + "/" + std::to_string(size);
}

#ifdef TILEVIEW_BENCH_SDL2
// SDL2's name of each destination format.
uint32_t sdl_format(int32_t bits, int32_t red_low) {
    switch (bits) {
        case 8:
            return SDL_PIXELFORMAT_INDEX8;
        case 15:
            return red_low ? SDL_PIXELFORMAT_XBGR1555 : SDL_PIXELFORMAT_XRGB1555;
        case 16:
            return red_low ? SDL_PIXELFORMAT_BGR565 : SDL_PIXELFORMAT_RGB565;
        case 24:  // red high: blue, green, red in memory
            return red_low ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_BGR24;
        default:
            return red_low ? SDL_PIXELFORMAT_XBGR8888 : SDL_PIXELFORMAT_XRGB8888;
    }
}

// SDL2's conversion of the frame into the cell's destination format: a surface blit from an
// 8-bit surface with the frame's palette (SDL2 builds its colour map on the first blit and keeps
// it), SDL_ConvertPixels from 16- and 32-bit frames.
std::function<void()> sdl_conversion(BenchFrame* frame, const BenchCell& cell, const BenchSize& size) {
    uint8_t* destination = frame->destination();
    const int32_t destination_pitch = size.width * bench_bytes_of(cell.destination_bits);
    const uint32_t destination_format = sdl_format(cell.destination_bits, cell.red_low);
    if (cell.source_bits == 8) {
        SDL_Color colors[256];
        for (int32_t i = 0; i < 256; ++i) {
            const uint32_t e = frame->palette[i];
            colors[i] = SDL_Color{static_cast<Uint8>(e), static_cast<Uint8>(e >> 8), static_cast<Uint8>(e >> 16), 255};
        }
        SDL_Palette* palette = SDL_AllocPalette(256);
        SDL_SetPaletteColors(palette, colors, 0, 256);
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(frame->page(), size.width, size.height, 8,
                                                                 frame->state.pitch, SDL_PIXELFORMAT_INDEX8);
        SDL_SetSurfacePalette(source, palette);
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(
            destination, size.width, size.height, cell.destination_bits, destination_pitch, destination_format);
        if (cell.destination_bits == 8) {
            SDL_SetSurfacePalette(target, palette);
        }
        return [source, target] {
            if (SDL_BlitSurface(source, nullptr, target, nullptr) != 0) {
                std::fprintf(stderr, "SDL_BlitSurface: %s\n", SDL_GetError());
                std::exit(1);
            }
        };
    }
    const uint32_t source_format = cell.source_bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888;
    const uint8_t* source = frame->page();
    const int32_t source_pitch = frame->state.pitch;
    const int32_t width = size.width;
    const int32_t height = size.height;
    return [=] {
        if (SDL_ConvertPixels(width, height, source_format, source, source_pitch, destination_format, destination,
                              destination_pitch) != 0) {
            std::fprintf(stderr, "SDL_ConvertPixels: %s\n", SDL_GetError());
            std::exit(1);
        }
    };
}
#endif

// The member select_blitter gives for the cell with the flags select_primitives set, and its
// level in the cell (-1 when it is none of the cell's members).
int32_t selected_level(BenchFrame* frame, const BenchCell& cell, uint32_t flags) {
    bench_activate(frame, cell);
    frame->state.state_flags = flags;
    const Blitter selected = select_blitter(cell.destination_bits, cell.red_low);
    for (int32_t level = SIMD_LEVELS - 1; level >= 0; --level) {
        if (cell.members[level] == selected) {
            return level;
        }
    }
    return -1;
}

// How a selected member stands against its target: at least 1.5 times SDL2 or 0.9 times memcpy
// of the destination bytes, whichever is lower (0.95 times memcpy for the plain copy, timed on
// the copy's own source and destination).
std::string target_text(const BenchCell& cell, double selected, double sdl, double copy) {
    if (selected <= 0 || copy <= 0) {
        return "-";
    }
    double target;
    if (cell.members[SIMD_NONE] == blit_copy) {
        target = 0.95 * copy;
    } else if (sdl > 0) {
        target = std::min(1.5 * sdl, 0.9 * copy);
    } else {
        return "-";
    }
    if (selected >= target) {
        return "met";
    }
    return "missed by " + bench_format(100.0 * (1.0 - selected / target), "%.0f") + " %";
}

std::string blitter_table(const std::map<std::string, double>& rates, const std::map<std::string, int32_t>& selected) {
    std::string table =
        "| Pair | Frame | Selected member | Portable | MMX | SSE2 | SSSE3 | SDL2 | memcpy | Selected / SDL2 | "
        "Selected / memcpy | Target | SSE2 / MMX | SSSE3 / MMX |\n"
        "|---|---|---|--:|--:|--:|--:|--:|--:|--:|--:|---|--:|--:|\n";
    for (const BenchCell& cell : bench_cells) {
        for (const BenchSize& size : bench_sizes) {
            double figures[SIMD_LEVELS];
            for (int32_t level = 0; level < SIMD_LEVELS; ++level) {
                figures[level] = bench_rate(rates, member_item(cell, size, bench_level_names[level]));
            }
            const auto found = selected.find(cell.name);
            const int32_t level = found == selected.end() ? -1 : found->second;
            const double chosen = level >= 0 ? figures[level] : 0.0;
            const double sdl = bench_rate(rates, member_item(cell, size, "sdl2"));
            // The plain copy stands against memcpy of its own source and destination buffers.
            const double own_copy = bench_rate(rates, member_item(cell, size, "memcpy"));
            const double copy =
                own_copy > 0 ? own_copy : bench_rate(rates, memcpy_item(bench_bytes_of(cell.destination_bits), size));
            bench_append_row(table, {
                                        cell.name,
                                        bench_size_name(size),
                                        level >= 0 ? std::string("`") + cell.member_names[level] + "`" : "-",
                                        bench_figure(figures[SIMD_NONE]),
                                        bench_figure(figures[SIMD_MMX]),
                                        bench_figure(figures[SIMD_SSE2]),
                                        bench_figure(figures[SIMD_SSSE3]),
                                        bench_figure(sdl),
                                        bench_figure(copy),
                                        bench_ratio(chosen, sdl),
                                        bench_ratio(chosen, copy),
                                        target_text(cell, chosen, sdl, copy),
                                        bench_ratio(figures[SIMD_SSE2], figures[SIMD_MMX]),
                                        bench_ratio(figures[SIMD_SSSE3], figures[SIMD_MMX]),
                                    });
        }
    }
    return table;
}

std::string memory_table(const std::map<std::string, double>& rates, const char* copy_name, const char* fill_name) {
    std::string table = std::string("| Bytes | `mem_copy` = `") + copy_name +
                        "` | memcpy | `mmx_mem_copy` | mem_copy / memcpy | mmx_mem_copy / memcpy | `mem_fill` = `" +
                        fill_name +
                        "` | memset | `mmx_mem_fill` | mem_fill / memset | mmx_mem_fill / memset |\n"
                        "|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
    for (size_t size : memory_sizes) {
        const double copy = bench_rate(rates, memory_item("mem_copy", size));
        const double library_copy_rate = bench_rate(rates, memory_item("memcpy", size));
        const double mmx_copy = bench_rate(rates, memory_item("mmx_mem_copy", size));
        const double fill = bench_rate(rates, memory_item("mem_fill", size));
        const double library_fill_rate = bench_rate(rates, memory_item("memset", size));
        const double mmx_fill = bench_rate(rates, memory_item("mmx_mem_fill", size));
        bench_append_row(
            table, {std::to_string(size), bench_figure(copy), bench_figure(library_copy_rate), bench_figure(mmx_copy),
                    bench_ratio(copy, library_copy_rate), bench_ratio(mmx_copy, library_copy_rate), bench_figure(fill),
                    bench_figure(library_fill_rate), bench_figure(mmx_fill), bench_ratio(fill, library_fill_rate),
                    bench_ratio(mmx_fill, library_fill_rate)});
    }
    return table;
}

// The figures of b against those of a, item by item, for the items both have (of the blitters
// only the selected members, which stand for the members of each cell).
int compare(const std::string& a_file, const std::string& b_file) {
    const std::map<std::string, double> a = bench_read_rates(a_file);
    const std::map<std::string, double> b = bench_read_rates(b_file);
    std::string table = "| Item | A | B | B / A |\n|---|--:|--:|--:|\n";
    std::vector<double> ratios;
    for (const auto& [name, rate] : a) {
        bool wanted = true;
        for (const char* level : bench_level_names) {
            const std::string suffix = std::string("/") + level;
            wanted = wanted && !(name.size() > suffix.size() && name.ends_with(suffix));
        }
        const auto other = b.find(name);
        if (!wanted || other == b.end() || rate <= 0 || other->second <= 0) {
            continue;
        }
        ratios.push_back(other->second / rate);
        bench_append_row(table,
                         {name, bench_figure(rate), bench_figure(other->second), bench_ratio(other->second, rate)});
    }
    std::sort(ratios.begin(), ratios.end());
    int32_t within = 0;
    for (double ratio : ratios) {
        within += ratio >= 0.95 && ratio <= 1.05 ? 1 : 0;
    }
    if (!ratios.empty()) {
        std::printf("%zu items; B / A: median %.2f, lowest %.2f, highest %.2f; %d within 5 %%.\n\n", ratios.size(),
                    ratios[ratios.size() / 2], ratios.front(), ratios.back(), within);
    }
    std::printf("%s", table.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    std::string compare_a;
    std::string compare_b;
    BenchTimer timer;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (bench_parse_option(arg, &options, &timer)) {
            continue;
        }
        if (std::strncmp(arg, "--compare=", 10) == 0) {
            compare_a = arg + 10;
        } else if (std::strncmp(arg, "--to=", 5) == 0) {
            compare_b = arg + 5;
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg);
            return 2;
        }
    }
    if (!compare_a.empty()) {
        return compare(compare_a, compare_b);
    }

    std::map<std::string, BenchFrame*> frames;
    auto frame_for = [&frames](int32_t source_bits, const BenchSize& size) {
        BenchFrame*& frame = frames[std::to_string(source_bits) + "/" + bench_size_name(size)];
        if (frame == nullptr) {
            frame = bench_make_frame(source_bits, size);
        }
        return frame;
    };

    // The primitives the product would use on this processor, chosen as a mode set chooses them.
    BenchFrame* first = frame_for(8, bench_sizes[0]);
    gfx_state = &first->state;
    select_primitives();
    const uint32_t flags = first->state.state_flags & STATE_HAS_MMX;
    const int32_t level = simd_level();
    const char* copy_name = mem_copy == mmx_mem_copy ? "mmx_mem_copy" : "memcpy";
    const char* fill_name = mem_fill == mmx_mem_fill    ? "mmx_mem_fill"
                            : mem_fill == sse2_mem_fill ? "sse2_mem_fill"
                                                        : "memset";

    std::vector<BenchItem> items;
    const auto noop = [] {};

    // Memory primitives; small blocks are moved many times per call of the item, 256 KiB in all,
    // so that reading the clock costs next to nothing against them.
    std::vector<uint8_t> memory_source(memory_sizes[5], 0x5A);
    std::vector<uint8_t> memory_destination(memory_sizes[5]);
    uint8_t* const from = memory_source.data();
    uint8_t* const to = memory_destination.data();
    for (size_t size : memory_sizes) {
        const int32_t repeat = size >= 262144 ? 1 : static_cast<int32_t>(262144 / size);
        const double units = static_cast<double>(size) * repeat;
        const MemCopyFn copies[] = {mem_copy, library_copy, mmx_mem_copy};
        const char* const copy_names[] = {"mem_copy", "memcpy", "mmx_mem_copy"};
        const MemFillFn fills[] = {mem_fill, library_fill, mmx_mem_fill};
        const char* const fill_names[] = {"mem_fill", "memset", "mmx_mem_fill"};
        for (int32_t k = 0; k < 3; ++k) {
            if (k == 2 && level < SIMD_MMX) {
                continue;
            }
            const MemCopyFn copy = copies[k];
            const MemFillFn fill = fills[k];
            items.push_back({memory_item(copy_names[k], size),
                             units,
                             noop,
                             [=] {
                                 for (int32_t r = 0; r < repeat; ++r) {
                                     copy(to, from, size);
                                 }
                             },
                             {}});
            items.push_back({memory_item(fill_names[k], size),
                             units,
                             noop,
                             [=] {
                                 for (int32_t r = 0; r < repeat; ++r) {
                                     fill(to, r, size);
                                 }
                             },
                             {}});
        }
    }

    // Blitters: every member of every level this processor runs, SDL2, memcpy of the
    // destination bytes.
    std::map<std::string, int32_t> selected;
    for (const BenchSize& size : bench_sizes) {
        const double pixels = static_cast<double>(size.width) * size.height;
        for (int32_t bytes : {1, 2, 3, 4}) {
            BenchFrame* frame = frame_for(8, size);
            const size_t count = static_cast<size_t>(pixels) * bytes;
            items.push_back({memcpy_item(bytes, size),
                             pixels,
                             noop,
                             [frame, count] { library_copy(frame->destination(), frame->memcpy_source(), count); },
                             {}});
        }
        for (const BenchCell& cell : bench_cells) {
            BenchFrame* frame = frame_for(cell.source_bits, size);
            selected[cell.name] = selected_level(frame, cell, flags);
            const int32_t pitch = size.width * bench_bytes_of(cell.destination_bits);
            const auto prepare = [frame, &cell, flags] {
                bench_activate(frame, cell);
                frame->state.state_flags = flags;
            };
            for (int32_t l = 0; l <= level && l < SIMD_LEVELS; ++l) {
                const Blitter member = cell.members[l];
                if (member == nullptr) {
                    continue;
                }
                items.push_back({member_item(cell, size, bench_level_names[l]),
                                 pixels,
                                 prepare,
                                 [frame, member, pitch] { member(frame->destination(), pitch); },
                                 {}});
            }
#ifdef TILEVIEW_BENCH_SDL2
            items.push_back({member_item(cell, size, "sdl2"), pixels, noop, sdl_conversion(frame, cell, size), {}});
#endif
            // The plain copy's baseline: memcpy of the same bytes between the same two buffers,
            // so that only the routine differs, not where the bytes lie.
            if (cell.members[SIMD_NONE] == blit_copy) {
                const size_t count = static_cast<size_t>(pixels) * bench_bytes_of(cell.destination_bits);
                items.push_back({member_item(cell, size, "memcpy"),
                                 pixels,
                                 noop,
                                 [frame, count] { library_copy(frame->destination(), frame->page(), count); },
                                 {}});
            }
        }
    }

    std::erase_if(items,
                  [&options](const BenchItem& item) { return item.name.find(options.filter) == std::string::npos; });
    std::map<std::string, double> rates = bench_run(items, timer);
    for (const BenchCell& cell : bench_cells) {
        const int32_t l = selected[cell.name];
        for (const BenchSize& size : bench_sizes) {
            if (l >= 0) {
                const double rate = bench_rate(rates, member_item(cell, size, bench_level_names[l]));
                if (rate > 0) {
                    rates[member_item(cell, size, "selected")] = rate;
                }
            }
        }
    }

    static const char* const level_text[SIMD_LEVELS] = {"none", "MMX", "SSE2", "SSSE3"};
    std::string text =
        "Build: " + build_description() + "; processor level: " + level_text[level] + "; clock: " + BENCH_CLOCK_NAME +
        "; " + std::to_string(timer.rounds) + " interleaved rounds of " + bench_format(timer.round_seconds, "%.2f") +
        " s per item, fastest call of each round, median of the rounds; share of the wall time the benchmark had: " +
        bench_format(timer.wall_seconds > 0 ? timer.clock_seconds / timer.wall_seconds : 0, "%.2f") +
        ".\n\nBlitters, megapixels per second:\n\n";
    text += blitter_table(rates, selected);
    text += "\nMemory primitives, megabytes per second:\n\n";
    text += memory_table(rates, copy_name, fill_name);
    std::printf("%s", text.c_str());
    bench_save(text, options.table_file);
    bench_save(bench_rates_text(rates), options.rates_file);
    gfx_state = nullptr;
    blit_table = nullptr;
    return 0;
}
