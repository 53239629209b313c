// The viewer with its frames timed: linked with the viewer's own main and sources, this file
// replaces the driver list (before main runs) by one driver, a copy of the platform's OpenGL
// driver (timed_base_driver, from viewer_timing_win32.cpp or viewer_timing_sdl.cpp) whose retrace
// wait and flip also record the time into the frame log, which is written when the program ends.
// Only this benchmark program changes the list; the product's stays as it is.
#include "app/viewer.h"
#include "bench/frame_log.h"
#include "bench/viewer_timing.h"
#include "gfx/drivers/driver.h"
#include "gfx/state.h"

namespace {

DisplayDriver timed_driver;
double last_scroll_x = 0.0;
double last_scroll_y = 0.0;

void timed_wait_vsync() {
    frame_log_wait_begin();
    timed_base_driver.wait_vsync();
    frame_log_wait_end();
}

void timed_flip() {
    timed_base_driver.flip();
    const bool scrolled = scroll_x != last_scroll_x || scroll_y != last_scroll_y;
    last_scroll_x = scroll_x;
    last_scroll_y = scroll_y;
    frame_log_frame_end(gfx_state ? gfx_state->refresh_rate : 0, scrolled);
}

const bool installed = [] {
    timed_driver = timed_base_driver;
    timed_driver.wait_vsync = timed_wait_vsync;
    timed_driver.flip = timed_flip;
    driver_list[0] = &timed_driver;
    for (int32_t i = 1; i < DRIVER_LIST_CAPACITY; ++i) {
        driver_list[i] = nullptr;
    }
    frame_log_start();
    return true;
}();

}  // namespace
