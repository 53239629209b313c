// A graphics state made by hand for the driver tests, so that a driver can be started and
// driven without a mode set: the buffers the window layer touches, and a driver record whose
// slots count their calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/input.h"
#include "gfx/state.h"

struct HandState {
    static constexpr int32_t ROWS = 800;
    static constexpr uint8_t UNTOUCHED = 0x5A;

    GfxState state{};
    int8_t keys[128];
    uint8_t dirty[ROWS];
    uint32_t palette[256];
    uint32_t color_table[256];
    DisplayDriver driver{};
    GfxState* saved;

    static inline int32_t palette_calls = 0;
    static void count_palette(int32_t, int32_t, int32_t, int32_t) { ++palette_calls; }
    static void nothing() {}

    explicit HandState(int32_t width = 320, int32_t height = 200) {
        std::memset(keys, 0, sizeof keys);
        std::memset(dirty, UNTOUCHED, sizeof dirty);
        std::memset(palette, 0, sizeof palette);
        std::memset(color_table, 0, sizeof color_table);
        driver.name = "Hand";
        driver.lock = nothing;
        driver.unlock = nothing;
        driver.set_palette = count_palette;
        state.mode_number = -1;
        state.width = width;
        state.height = height;
        state.depth = 32;
        state.bytes_per_pixel = 4;
        state.pitch = width * 4;
        state.row_repeat = 1;
        state.color_mask = 0xFFFFFFFF;
        state.key_states = keys;
        state.dirty_lines = dirty;
        state.palette = palette;
        state.color_table = color_table;
        state.driver = &driver;
        palette_calls = 0;
        saved = gfx_state;
        gfx_state = &state;
    }
    ~HandState() { gfx_state = saved; }
    HandState(const HandState&) = delete;
    HandState& operator=(const HandState&) = delete;
};

// Takes every code waiting in the key ring, oldest first.
inline std::vector<int32_t> take_keys() {
    std::vector<int32_t> keys;
    while (key_ring_read != key_ring_write) {
        keys.push_back(key_ring[key_ring_read]);
        key_ring_read = (key_ring_read + 1) % KEY_RING_SIZE;
    }
    return keys;
}
