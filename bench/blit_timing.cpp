// Throughput of the portable and the MMX blitters in the 32-bit Windows build, run under Wine:
// the build in which the MMX members are selected. Neither the benchmark library nor SDL2 exist
// for that build, so this program times the members itself (steady clock, rounds interleaved
// across members, median of the rounds) and compares them with each other and with memcpy.
// Prints a Markdown table; `--table=FILE` also writes it to FILE, `--filter=TEXT` times only the
// items whose name ("8 to 16/640x480/mmx", "2/640x480/memcpy") contains TEXT.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_common.h"

namespace {

constexpr int32_t ROUNDS = 5;
constexpr double ROUND_SECONDS = 0.1;

struct Item {
    std::string name;
    int64_t pixels;
    std::function<void()> prepare;  // makes the item's frame current, once per round
    std::function<void()> run;
    std::vector<double> rates;  // megapixels per second, one per round
};

// Calls run until ROUND_SECONDS have passed; returns megapixels per second.
double time_round(Item& item) {
    using Clock = std::chrono::steady_clock;
    item.prepare();
    item.run();  // warm the caches
    int64_t calls = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    do {
        item.run();
        ++calls;
        now = Clock::now();
    } while (std::chrono::duration<double>(now - start).count() < ROUND_SECONDS);
    const double seconds = std::chrono::duration<double>(now - start).count();
    return static_cast<double>(item.pixels) * calls / seconds / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string table_file;
    std::string filter;  // only the items whose name contains this text
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--table=", 8) == 0) {
            table_file = argv[i] + 8;
        } else if (std::strncmp(argv[i], "--filter=", 9) == 0) {
            filter = argv[i] + 9;
        }
    }

    std::map<std::string, BenchFrame*> frames;
    auto frame_for = [&frames](int32_t source_bits, const BenchSize& size) {
        BenchFrame*& frame = frames[std::to_string(source_bits) + "/" + bench_size_name(size)];
        if (frame == nullptr) {
            frame = bench_make_frame(source_bits, size);
        }
        return frame;
    };

    std::vector<Item> items;
    for (const BenchSize& size : bench_sizes) {
        const int64_t pixels = static_cast<int64_t>(size.width) * size.height;
        for (int32_t bytes : {1, 2, 3, 4}) {
            BenchFrame* frame = frame_for(8, size);
            const size_t count = static_cast<size_t>(pixels) * bytes;
            items.push_back({std::to_string(bytes) + "/" + bench_size_name(size) + "/memcpy",
                             pixels,
                             [] {},
                             [frame, count] { std::memcpy(frame->destination(), frame->memcpy_source(), count); },
                             {}});
        }
        for (const BenchCell& cell : bench_cells) {
            BenchFrame* frame = frame_for(cell.source_bits, size);
            const int32_t pitch = size.width * bench_bytes_of(cell.destination_bits);
            const std::string prefix = std::string(cell.name) + "/" + bench_size_name(size);
            for (Blitter member : {cell.portable, cell.mmx}) {
                if (member == nullptr) {
                    continue;
                }
                items.push_back({prefix + (member == cell.portable ? "/portable" : "/mmx"),
                                 pixels,
                                 [frame, &cell] { bench_activate(frame, cell); },
                                 [frame, member, pitch] { member(frame->destination(), pitch); },
                                 {}});
            }
        }
    }

    std::erase_if(items, [&filter](const Item& item) { return item.name.find(filter) == std::string::npos; });
    for (int32_t round = 0; round < ROUNDS; ++round) {
        for (Item& item : items) {
            item.rates.push_back(time_round(item));
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, ROUNDS);
    }
    std::map<std::string, double> rates;
    for (const Item& item : items) {
        rates[item.name] = median(item.rates);
    }

    std::string table =
        "| Pair | Frame | Portable member | MMX member | Portable Mpx/s | MMX Mpx/s | memcpy Mpx/s | "
        "MMX / portable | Portable / memcpy | MMX / memcpy |\n"
        "|---|---|---|---|--:|--:|--:|--:|--:|--:|\n";
    for (const BenchCell& cell : bench_cells) {
        for (const BenchSize& size : bench_sizes) {
            const std::string prefix = std::string(cell.name) + "/" + bench_size_name(size);
            const double portable = bench_rate(rates, prefix + "/portable");
            const double mmx = bench_rate(rates, prefix + "/mmx");
            const double copy = bench_rate(
                rates, std::to_string(bench_bytes_of(cell.destination_bits)) + "/" + bench_size_name(size) + "/memcpy");
            const std::string columns[] = {
                cell.name,
                bench_size_name(size),
                std::string("`") + cell.portable_name + "`",
                cell.mmx ? std::string("`") + cell.mmx_name + "`" : std::string("(same)"),
                bench_mpix(portable),
                bench_mpix(mmx),
                bench_mpix(copy),
                bench_ratio(mmx, portable),
                bench_ratio(portable, copy),
                bench_ratio(mmx, copy),
            };
            for (const std::string& column : columns) {
                table.append("| ").append(column).append(" ");
            }
            table.append("|\n");
        }
    }
    std::printf("%s", table.c_str());
    bench_save_table(table, table_file);
    gfx_state = nullptr;
    blit_table = nullptr;
    return 0;
}
