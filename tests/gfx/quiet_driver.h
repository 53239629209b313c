// A display driver that starts for every mode and does nothing else: for tests that must see
// every allocation a mode set makes, which a driver that records its calls would add to. While a
// QuietDriver lives it is the only driver in driver_list; the mode ends with it.
#pragma once

#include <cstdint>
#include <cstring>

#include "gfx/drivers/driver.h"
#include "gfx/state.h"

struct QuietDriver {
    static inline int32_t starts = 0;  // init calls
    static inline int32_t stops = 0;   // exit calls

    static int32_t init(const char*, int32_t, int32_t, int32_t, int32_t, int32_t) {
        ++starts;
        return 0;
    }
    static void exit() { ++stops; }
    static void nothing() {}
    static void no_palette(int32_t, int32_t, int32_t, int32_t) {}
    static int32_t no_mouse(int32_t*, int32_t*, int32_t*, int32_t*) { return -1; }
    static void no_pointer(int32_t, int32_t, int32_t) {}
    static void no_title(const char*) {}

    DisplayDriver driver{"Quiet", init,     exit,       nothing,  nothing, no_palette,
                         nothing, no_mouse, no_pointer, no_title, nullptr, nullptr};
    const DisplayDriver* saved[DRIVER_LIST_CAPACITY];

    QuietDriver() {
        std::memcpy(saved, driver_list, sizeof saved);
        for (int32_t i = 0; i < DRIVER_LIST_CAPACITY; ++i) {
            driver_list[i] = i == 0 ? &driver : nullptr;
        }
        starts = 0;
        stops = 0;
    }
    ~QuietDriver() {
        set_screen_mode(0, 0, 0, 0, 0);
        std::memcpy(driver_list, saved, sizeof saved);
    }
    QuietDriver(const QuietDriver&) = delete;
    QuietDriver& operator=(const QuietDriver&) = delete;
};
