// The screen modes of the graphics fuzz targets: a list of numbered modes and modes set by size,
// one of which an input byte chooses, with one or two pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/state.h"

struct FuzzMode {
    int32_t mode;  // numbered mode, or 0 for a mode set by size
    int32_t width;
    int32_t height;
    int32_t depth;
};

// Sets mode choice % count of the list, with 2 pages when the next bit of choice says so; true
// when the mode is set.
inline bool set_fuzz_mode(const FuzzMode* modes, size_t count, uint8_t choice) {
    const FuzzMode& m = modes[choice % count];
    const int32_t pages = 1 + static_cast<int32_t>((choice / count) & 1);
    const int32_t result =
        m.mode > 0 ? set_screen_mode(m.mode, 0, pages, 0, 0) : set_screen_size(m.width, m.height, m.depth, pages, 0, 0);
    return result == 0 && gfx_state != nullptr;
}
