// The frame log of the viewer timing benchmark: frames recorded in memory, written at the end.
#include "bench/frame_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
    int64_t end_us;
    int64_t wait_us;
    int64_t work_us;
    bool scrolled;
};

constexpr size_t RESERVED_FRAMES = 1 << 16;  // about 18 minutes at 60 frames a second

// Made by frame_log_start and never destroyed: the log is written by an exit handler, after the
// destructors of the program's statics may have run.
std::vector<Frame>* frame_list = nullptr;

Clock::time_point first_end;
int64_t first_end_unix_us = 0;
int32_t last_refresh_rate = 0;
Clock::time_point wait_begin;
Clock::time_point wait_end;
bool waited = false;

int64_t microseconds(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

void write_at_exit() {
    frame_log_write();
}

}  // namespace

void frame_log_start() {
    if (!frame_list) {
        frame_list = new std::vector<Frame>;
        frame_list->reserve(RESERVED_FRAMES);  // no allocation while frames are timed
        std::atexit(write_at_exit);
    }
}

void frame_log_wait_begin() {
    wait_begin = Clock::now();
}

void frame_log_wait_end() {
    wait_end = Clock::now();
    waited = true;
}

void frame_log_frame_end(int32_t refresh_rate, bool scrolled) {
    const Clock::time_point now = Clock::now();
    frame_log_start();
    std::vector<Frame>& list = *frame_list;
    if (list.empty()) {
        first_end = now;
        first_end_unix_us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
    }
    Frame frame;
    frame.end_us = microseconds(now - first_end);
    frame.wait_us = waited ? microseconds(wait_end - wait_begin) : 0;
    frame.work_us = waited ? microseconds(now - wait_end) : 0;
    frame.scrolled = scrolled;
    list.push_back(frame);
    last_refresh_rate = refresh_rate;
    waited = false;
}

bool frame_log_write() {
    const char* name = std::getenv("TILEVIEW_FRAME_LOG");
    // Binary: lines end in a bare newline on every platform.
    std::FILE* file = std::fopen(name && *name ? name : "frame_log.txt", "wb");
    if (!file) {
        return false;
    }
    std::fprintf(file, "# viewer frame log 1\nrefresh_rate %d\nfirst_frame_unix_us %lld\n", last_refresh_rate,
                 static_cast<long long>(first_end_unix_us));
    std::fprintf(file, "# end_us wait_us work_us scrolled\n");
    for (const Frame& frame : frame_list ? *frame_list : std::vector<Frame>()) {
        std::fprintf(file, "%lld %lld %lld %d\n", static_cast<long long>(frame.end_us),
                     static_cast<long long>(frame.wait_us), static_cast<long long>(frame.work_us),
                     frame.scrolled ? 1 : 0);
    }
    return std::fclose(file) == 0;
}
