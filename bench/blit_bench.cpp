// Throughput of every blitter on a fully dirty frame, against two baselines on the same pixels:
// memcpy of the destination bytes and SDL2's conversion of the same (source, destination) pair.
// After the usual benchmark output it prints a Markdown table of megapixels per second and the
// ratios (the table of docs/benchmarks.md); `--table=FILE` also writes the table to FILE.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_common.h"

namespace {

// SDL2's name of each destination format.
uint32_t sdl_format(int32_t bits, int32_t red_low) {
    // Bits 8, 15, 16 and 24 map to their own formats and any other value falls through to the
    // 32-bit formats; a nonzero red_low picks the variant with red in the low bits, so 16 bits
    // with red_low set gives BGR565.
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

// The kind's name ends each benchmark name, so make_table can rebuild a name from cell, size and
// kind to look up its measured rate.
enum Kind { KIND_PORTABLE, KIND_MMX, KIND_SDL, KIND_COUNT };
const char* const kind_names[KIND_COUNT] = {"portable", "mmx", "sdl2"};

// A frame per (source class, size), with SDL2's view of 8-bit frames.
struct Frame {
    BenchFrame* frame;
    SDL_Surface* sdl_source;
    SDL_Palette* sdl_palette;
};

// operator[] value-initializes a new Frame, so all three pointers start null; frame_for takes a
// null frame as "not built yet". Only 8-bit frames ever get the SDL2 surface and palette.
std::map<std::string, Frame> frames;

// Keys look like "8/" plus the size name: the first call for a source class and size builds the
// frame, and later calls return the same one, so the blitters, SDL2 and memcpy of that class and
// size all work on the same pixels.
Frame& frame_for(int32_t source_bits, const BenchSize& size) {
    const std::string key = std::to_string(source_bits) + "/" + bench_size_name(size);
    Frame& frame = frames[key];
    if (frame.frame == nullptr) {
        frame.frame = bench_make_frame(source_bits, size);
        if (source_bits == 8) {
            SDL_Color colors[256];
            for (int32_t i = 0; i < 256; ++i) {
                // Each palette entry holds red in its low byte, then green, then blue, and is
                // unpacked in that order into SDL_Color's r, g, b; alpha is set opaque.
                const uint32_t e = frame.frame->palette[i];
                colors[i] =
                    SDL_Color{static_cast<Uint8>(e), static_cast<Uint8>(e >> 8), static_cast<Uint8>(e >> 16), 255};
            }
            // The surface wraps the frame's page and pitch in place, so SDL2 reads the same bytes
            // the blitters read.
            frame.sdl_source = SDL_CreateRGBSurfaceWithFormatFrom(frame.frame->page(), size.width, size.height, 8,
                                                                  frame.frame->state.pitch, SDL_PIXELFORMAT_INDEX8);
            frame.sdl_palette = SDL_AllocPalette(256);
            SDL_SetPaletteColors(frame.sdl_palette, colors, 0, 256);
            SDL_SetSurfacePalette(frame.sdl_source, frame.sdl_palette);
            // With no blending the blit is a plain format conversion, matching what the blitters
            // do.
            SDL_SetSurfaceBlendMode(frame.sdl_source, SDL_BLENDMODE_NONE);
        }
    }
    return frame;
}

void run_member(benchmark::State& bench, const BenchCell& cell, const BenchSize& size, Blitter member) {
    BenchFrame* frame = frame_for(cell.source_bits, size).frame;
    // The frame is set up for this cell once, before timing, so setup is not counted in the loop.
    bench_activate(frame, cell);
    uint8_t* destination = frame->destination();
    // The destination is packed with no row padding: width times bytes per pixel, so 640 pixels of
    // 3 bytes give a pitch of 1920.
    const int32_t destination_pitch = size.width * bench_bytes_of(cell.destination_bits);
    for (auto _ : bench) {
        member(destination, destination_pitch);
        // Both calls stop the compiler from treating the written destination as unused and
        // dropping the blit.
        benchmark::DoNotOptimize(destination);
        benchmark::ClobberMemory();
    }
    // Items are pixels, so items_per_second is pixels per second, which TableReporter turns into
    // megapixels per second.
    bench.SetItemsProcessed(bench.iterations() * size.width * size.height);
}

void run_sdl(benchmark::State& bench, const BenchCell& cell, const BenchSize& size) {
    Frame& frame = frame_for(cell.source_bits, size);
    uint8_t* destination = frame.frame->destination();
    const int32_t destination_pitch = size.width * bench_bytes_of(cell.destination_bits);
    const uint32_t destination_format = sdl_format(cell.destination_bits, cell.red_low);
    // Only 8-bit sources need a palette and so go through a surface blit; 16- and 32-bit sources
    // use SDL_ConvertPixels directly.
    if (cell.source_bits == 8) {
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(
            destination, size.width, size.height, cell.destination_bits, destination_pitch, destination_format);
        if (cell.destination_bits == 8) {
            // An 8-bit target shares the source palette, so indices map to the same colours.
            SDL_SetSurfacePalette(target, frame.sdl_palette);
        }
        for (auto _ : bench) {
            if (SDL_BlitSurface(frame.sdl_source, nullptr, target, nullptr) != 0) {
                // On failure the loop stops and the run is flagged as an error; TableReporter
                // skips errored runs, so no rate is stored under this name.
                bench.SkipWithError(SDL_GetError());
                break;
            }
            benchmark::ClobberMemory();
        }
        SDL_FreeSurface(target);
    } else {
        // Any source other than 16 bits is taken as XRGB8888.
        const uint32_t source_format = cell.source_bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888;
        const uint8_t* source = frame.frame->page();
        const int32_t source_pitch = frame.frame->state.pitch;
        for (auto _ : bench) {
            if (SDL_ConvertPixels(size.width, size.height, source_format, source, source_pitch, destination_format,
                                  destination, destination_pitch) != 0) {
                bench.SkipWithError(SDL_GetError());
                break;
            }
            benchmark::ClobberMemory();
        }
    }
    bench.SetItemsProcessed(bench.iterations() * size.width * size.height);
}

void run_memcpy(benchmark::State& bench, int32_t destination_bytes, const BenchSize& size) {
    // The baseline uses the 8-bit frame of this size whatever the pair, copying width times height
    // times destination bytes: 640 by 480 at 4 bytes is 1,228,800 bytes. Counting items as pixels
    // keeps it comparable with the blitters.
    BenchFrame* frame = frame_for(8, size).frame;
    uint8_t* destination = frame->destination();
    const uint8_t* source = frame->memcpy_source();
    const size_t count = static_cast<size_t>(size.width) * size.height * destination_bytes;
    for (auto _ : bench) {
        std::memcpy(destination, source, count);
        benchmark::DoNotOptimize(destination);
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * size.width * size.height);
}

// Megapixels per second by benchmark name, from the median of the repetitions (or the single run).
class TableReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> rates;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A rate is kept from a plain run when there are no repetitions, or from the median
            // aggregate when there are; per-repetition runs, means and deviations are skipped.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto found = run.counters.find("items_per_second");
            if ((single || median) && found != run.counters.end() && !run.error_occurred) {
                // The key is the name given at registration, the same string benchmark_name or
                // memcpy_name builds.
                rates[run.run_name.function_name] = found->second.value / 1e6;
            }
        }
        // Passing the runs on keeps the usual console output unchanged.
        ConsoleReporter::ReportRuns(runs);
    }
};

std::string benchmark_name(const BenchCell& cell, const BenchSize& size, Kind kind) {
    return std::string(cell.name) + "/" + bench_size_name(size) + "/" + kind_names[kind];
}

std::string memcpy_name(int32_t destination_bytes, const BenchSize& size) {
    return std::to_string(destination_bytes) + " bytes/" + bench_size_name(size) + "/memcpy";
}

// Rows follow bench_cells, then bench_sizes within each cell.
std::string make_table(const std::map<std::string, double>& rates) {
    std::string table =
        "| Pair | Frame | Portable member | MMX member | Portable Mpx/s | MMX Mpx/s | SDL2 Mpx/s | memcpy Mpx/s | "
        "Portable / SDL2 | MMX / SDL2 | Portable / memcpy | MMX / memcpy | MMX / portable |\n"
        "|---|---|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
    for (const BenchCell& cell : bench_cells) {
        for (const BenchSize& size : bench_sizes) {
            const double portable = bench_rate(rates, benchmark_name(cell, size, KIND_PORTABLE));
            // A cell without an MMX member gets 0 here, and its member column reads "(same)".
            const double mmx = cell.mmx ? bench_rate(rates, benchmark_name(cell, size, KIND_MMX)) : 0.0;
            const double sdl = bench_rate(rates, benchmark_name(cell, size, KIND_SDL));
            // The memcpy baseline for a row is the one moving as many bytes per pixel as the
            // destination format.
            const double copy = bench_rate(rates, memcpy_name(bench_bytes_of(cell.destination_bits), size));
            const std::string columns[] = {
                cell.name,
                bench_size_name(size),
                std::string("`") + cell.portable_name + "`",
                cell.mmx ? std::string("`") + cell.mmx_name + "`" : std::string("(same)"),
                bench_mpix(portable),
                bench_mpix(mmx),
                bench_mpix(sdl),
                bench_mpix(copy),
                bench_ratio(portable, sdl),
                bench_ratio(mmx, sdl),
                bench_ratio(portable, copy),
                bench_ratio(mmx, copy),
                bench_ratio(mmx, portable),
            };
            for (const std::string& column : columns) {
                table.append("| ").append(column).append(" ");
            }
            table.append("|\n");
        }
    }
    return table;
}

}  // namespace

int main(int argc, char** argv) {
    std::string table_file;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        // The --table option is taken out before Initialize so the benchmark library never sees
        // it; argv[0] is kept because the loop starts at 0.
        if (std::strncmp(argv[i], "--table=", 8) == 0) {
            table_file = argv[i] + 8;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    // Initialize may remove the flags it recognizes and lowers count to match.
    benchmark::Initialize(&count, arguments.data());

    for (const BenchSize& size : bench_sizes) {
        for (int32_t destination_bytes : {1, 2, 3, 4}) {
            benchmark::RegisterBenchmark(
                memcpy_name(destination_bytes, size).c_str(),
                [destination_bytes, size](benchmark::State& bench) { run_memcpy(bench, destination_bytes, size); });
        }
        for (const BenchCell& cell : bench_cells) {
            benchmark::RegisterBenchmark(
                benchmark_name(cell, size, KIND_PORTABLE).c_str(),
                [&cell, size](benchmark::State& bench) { run_member(bench, cell, size, cell.portable); });
            if (cell.mmx != nullptr) {
                benchmark::RegisterBenchmark(
                    benchmark_name(cell, size, KIND_MMX).c_str(),
                    [&cell, size](benchmark::State& bench) { run_member(bench, cell, size, cell.mmx); });
            }
            benchmark::RegisterBenchmark(benchmark_name(cell, size, KIND_SDL).c_str(),
                                         [&cell, size](benchmark::State& bench) { run_sdl(bench, cell, size); });
        }
    }

    // The reporter collects the rates while it prints, so the table can be built after the run.
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string table = make_table(reporter.rates);
    std::printf("\n%s", table.c_str());
    bench_save_table(table, table_file);
    gfx_state = nullptr;
    blit_table = nullptr;
    return 0;
}
