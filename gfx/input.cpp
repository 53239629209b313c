// Keyboard and mouse of the graphics window. The window layer posts key codes into the ring
// and rewrites key_states; the program reads both inside the access bracket.
#include "gfx/input.h"

#include "gfx/state.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

int32_t key_ring[KEY_RING_SIZE];
int32_t key_ring_read = 0;
int32_t key_ring_write = 0;

// Second bytes of the two-byte strings of the extended keys 256..276.
const char extended_key_letters[21] = {'X', 'H', 'P', 'K', 'M', 'R', 'S', 'G', 'O', 'I', 'Q',
                                       59,  60,  61,  62,  63,  64,  65,  66,  67,  68};

namespace {

constexpr int32_t WAIT_KEY_POLL_MS = 20;
constexpr int32_t EXTENDED_KEY_PREFIX = 255;
constexpr int32_t KEY_STATE_COUNT = 128;

}  // namespace

void post_key(int32_t code) {
    // 0 means "no key" wherever a code is returned, so it never enters the ring; nor does a
    // negative code, which has no string.
    if (code <= 0) {
        return;
    }
    key_ring[key_ring_write] = code;
    key_ring_write = (key_ring_write + 1) % KEY_RING_SIZE;
    if (key_ring_write == key_ring_read) {
        key_ring_read = (key_ring_read + 1) % KEY_RING_SIZE;  // full: the oldest code is dropped
    }
}

int32_t poll_key() {
    int32_t code = 0;
    gfx_auto_lock();
    if (key_ring_read != key_ring_write) {
        code = key_ring[key_ring_read];
        key_ring_read = (key_ring_read + 1) % KEY_RING_SIZE;
    }
    gfx_auto_unlock();
    return code;
}

StringDesc* gfx_key_string() {
    if (!gfx_state) {
        return &empty_string;
    }
    const int32_t code = poll_key();
    if (code <= 0) {
        return &empty_string;
    }
    if (code <= 255) {
        return string_from_chars(1, code);
    }
    int32_t n = code - KEY_EXTENDED_FIRST;
    if (n > KEY_EXTENDED_LAST - KEY_EXTENDED_FIRST) {
        n = KEY_EXTENDED_LAST - KEY_EXTENDED_FIRST;
    }
    StringDesc* s = acquire_temp_string();
    if (!s) {
        return &empty_string;
    }
    alloc_temp_string(s, 2);
    if (!s->data) {
        release_temp_string(s);
        return &empty_string;
    }
    s->data[0] = static_cast<char>(EXTENDED_KEY_PREFIX);
    s->data[1] = extended_key_letters[n];
    s->data[2] = 0;
    return s;
}

int32_t gfx_wait_key() {
    if (!gfx_state) {
        return 0;
    }
    for (;;) {
        // poll_key takes and releases the bracket, so the window's thread can post while we sleep.
        const int32_t code = poll_key();
        sleep_ms(WAIT_KEY_POLL_MS);
        if (code != 0) {
            return code;
        }
    }
}

int32_t gfx_key_hit() {
    if (!gfx_state) {
        return 0;
    }
    gfx_auto_lock();
    const int32_t waiting = key_ring_read != key_ring_write ? 1 : 0;
    gfx_auto_unlock();
    return waiting;
}

int32_t gfx_is_key_down(int32_t scancode) {
    if (!gfx_state || scancode < 0 || scancode >= KEY_STATE_COUNT) {
        return 0;
    }
    gfx_auto_lock();
    const int32_t state = gfx_state->key_states[scancode];
    gfx_auto_unlock();
    return state;
}

int32_t gfx_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons) {
    int32_t spare[4];
    x = x ? x : &spare[0];
    y = y ? y : &spare[1];
    wheel = wheel ? wheel : &spare[2];
    buttons = buttons ? buttons : &spare[3];
    int32_t result = -1;
    if (gfx_state) {
        gfx_auto_lock();
        result = gfx_state->driver->get_mouse(x, y, wheel, buttons);
        gfx_auto_unlock();
    }
    if (result == 0) {
        return 0;
    }
    *x = *y = *wheel = *buttons = -1;
    return set_error_number(ERROR_ILLEGAL_CALL);
}

int32_t gfx_set_mouse(int32_t x, int32_t y, int32_t cursor) {
    if (!gfx_state) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    gfx_auto_lock();
    gfx_state->driver->set_mouse(x, y, cursor);
    gfx_auto_unlock();
    return 0;
}
