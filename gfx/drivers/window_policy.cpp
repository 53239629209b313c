// What the window layers of every platform do alike: the pump's share of the event queue per
// frame, keys waiting behind a full key ring, and the caption's copy.
#include "gfx/drivers/window_policy.h"

#include <cstring>

#include "gfx/input.h"

void pump_reset(PumpState* pump, uint32_t now_ms) {
    pump->ring_read_after_pump = key_ring_read;
    pump->ring_full_since = now_ms;
    pump->keys_are_read = -1;
    pump->taken = 0;
}

void pump_begin(PumpState* pump, uint32_t now_ms) {
    if (!key_ring_full() || key_ring_read != pump->ring_read_after_pump) {
        pump->ring_full_since = now_ms;  // room in the ring, or the program has read since the last pump
    }
    // Signed: the start may lie a moment ahead of now after lock time was taken off it.
    const int32_t unread_ms = static_cast<int32_t>(now_ms - pump->ring_full_since);
    pump->keys_are_read = unread_ms < static_cast<int32_t>(KEY_BACKLOG_PATIENCE_MS) ? -1 : 0;
    pump->taken = 0;
}

bool pump_may_take(PumpState* pump) {
    if (pump->taken >= PUMP_MESSAGE_LIMIT) {
        return false;
    }
    if (pump->keys_are_read && key_ring_full()) {
        return false;  // the next event may be a key with no room: it waits in the queue
    }
    ++pump->taken;
    return true;
}

void pump_end(PumpState* pump) {
    pump->ring_read_after_pump = key_ring_read;
}

void pump_lock_held(PumpState* pump, uint32_t held_ms) {
    pump->ring_full_since += held_ms;
}

bool key_ring_full() {
    return (key_ring_write + 1) % KEY_RING_SIZE == key_ring_read;
}

void copy_caption(char* caption, const char* title) {
    const size_t length = title ? strnlen(title, WINDOW_CAPTION_SIZE - 1) : 0;
    std::memmove(caption, title ? title : "", length);
    caption[length] = '\0';
}
