// What the window layers of every platform do alike with their event queues and their captions:
// how much one pump takes, keys left waiting in the queue behind a full key ring, and the layer's
// own copy of the caption.
#pragma once

#include <cstdint>

// Events (window messages) that one pump takes at most. The update threads pump while they hold
// the frame lock, so a flood of events must not keep the program waiting much longer than a
// frame; the rest stay queued for the next frame.
constexpr int32_t PUMP_MESSAGE_LIMIT = 64;
// How long events wait in the queue behind a full key ring for a program that does not read it.
// A program that reads keys empties the ring within a frame or two, and no key is lost while it
// does; one that only looks at the key states never does, and its window must keep working, so
// after this long the ring's own rule applies again (the oldest code is dropped).
constexpr uint32_t KEY_BACKLOG_PATIENCE_MS = 500;
// The longest caption (127 characters) and its NUL.
constexpr int32_t WINDOW_CAPTION_SIZE = 128;

// What a pump knows between pumps. Times are of a millisecond clock that may wrap (the
// platform's tick count).
struct PumpState {
    int32_t ring_read_after_pump;  // key_ring_read when the last pump ended
    uint32_t ring_full_since;      // since when the ring has been full without being read
    int32_t keys_are_read;         // during a pump: -1 while the program is taken to read keys
    int32_t taken;                 // events taken by the current pump
};

// At the start of a mode: the ring as it is now counts as read.
void pump_reset(PumpState* pump, uint32_t now_ms);
// Before a pump takes its first event.
void pump_begin(PumpState* pump, uint32_t now_ms);
// Whether the pump may take one more event from the queue (and counts it): not beyond
// PUMP_MESSAGE_LIMIT, and, since every event may post a key code, none while the key ring is
// full, unless the program has not read from it for KEY_BACKLOG_PATIENCE_MS.
bool pump_may_take(PumpState* pump);
// After the pump's last event.
void pump_end(PumpState* pump);
// The layer held the frame lock for this long (the pump, a frame): a program that waited for the
// lock meanwhile could not read the ring, so that time does not count as time it left keys
// unread.
void pump_lock_held(PumpState* pump, uint32_t held_ms);

bool key_ring_full();

// Copies a title (null: empty) into a caption of WINDOW_CAPTION_SIZE bytes, cut to fit. The title
// may lie in the caption itself.
void copy_caption(char* caption, const char* title);
