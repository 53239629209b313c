// The runtime's operating-system seam in the browser (WebAssembly): the program runs on the
// page's one thread, and every sleep yields to the browser for its length, so the page keeps
// drawing and taking events while the program waits. A page has no console: no key ever
// arrives there (the keys of a graphics mode come from its canvas), and there is no console
// window, mouse or cursor. The clock is the browser's monotonic one.
#include "runtime/platform_web.h"

#include <emscripten.h>
#include <time.h>

#include <cfenv>
#include <cstdio>

#include "runtime/platform.h"

void (*web_wait_hook)() = nullptr;

namespace {

void web_set_float_control() {
    std::fesetround(FE_TONEAREST);  // WebAssembly has no other rounding; said for clarity
}
void* web_std_input_handle() {
    return stdin;
}
void* web_std_output_handle() {
    return stdout;
}

// Reading the page's standard input would ask the user through a dialog box: the console has no
// keys, and says so at once, so waits for a console key end instead of hanging.
int32_t web_key_waiting() {
    return 0;
}
int32_t web_read_key_byte() {
    return -1;
}
int32_t web_key_input_ended() {
    return 1;
}

void* web_foreground_window() {
    return nullptr;
}
int16_t web_async_key_state(int32_t) {
    return 0;
}
uint32_t web_get_console_title(char*, uint32_t) {
    return 0;
}
int32_t web_set_console_title(const char*) {
    return 0;
}
void* web_find_window(const char*) {
    return nullptr;
}

int32_t web_mouse_button_count() {
    return 0;
}
int32_t web_get_console_mode(void*, uint32_t*) {
    return 0;
}
int32_t web_set_console_mode(void*, uint32_t) {
    return 0;
}
int32_t web_take_input_record(void*, ConsoleInputRecord*) {
    return 0;
}
int32_t web_cursor_x(void*, int32_t*) {
    return 0;
}

int64_t monotonic_nanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int32_t web_performance_frequency(int64_t* frequency) {
    *frequency = 1000000000;
    return 1;
}
int64_t web_performance_counter() {
    return monotonic_nanoseconds();
}
uint32_t web_tick_count() {
    return static_cast<uint32_t>(monotonic_nanoseconds() / 1000000);
}

// The browser runs its event loop only while the program is suspended here; even a sleep of 0
// ms gives it a turn. The hook runs on both sides: before, to show what the program drew; after,
// so that the program wakes to the events that came while it slept.
void web_sleep(uint32_t ms) {
    if (web_wait_hook) {
        web_wait_hook();
    }
    emscripten_sleep(ms);
    if (web_wait_hook) {
        web_wait_hook();
    }
}

// clang-format off
constexpr PlatformOps web_ops = {
    web_set_float_control,
    web_std_input_handle,
    web_std_output_handle,
    web_key_waiting,
    web_read_key_byte,
    web_key_input_ended,
    web_foreground_window,
    web_async_key_state,
    web_get_console_title,
    web_set_console_title,
    web_find_window,
    web_mouse_button_count,
    web_get_console_mode,
    web_set_console_mode,
    web_take_input_record,
    web_cursor_x,
    web_performance_frequency,
    web_performance_counter,
    web_tick_count,
    web_sleep,
};
// clang-format on

}  // namespace

PlatformOps platform_ops = web_ops;
const PlatformOps platform_defaults = web_ops;
