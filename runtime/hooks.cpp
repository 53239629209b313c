// The ConsoleHooks table and the runtime operations that go through it: each calls its slot
// when a graphics mode has set it and the console fallback otherwise.
#include "runtime/hooks.h"

#include "runtime/console.h"

ConsoleHooks console_hooks = {};

StringDesc* key_string() {
    return console_hooks.key_string != nullptr ? console_hooks.key_string() : console_key_string();
}

int32_t wait_key() {
    return console_hooks.wait_key != nullptr ? console_hooks.wait_key() : console_wait_key();
}

int32_t key_hit() {
    return console_hooks.key_hit != nullptr ? console_hooks.key_hit() : console_key_hit();
}

int32_t get_cursor_col() {
    return console_hooks.get_cursor_col != nullptr ? console_hooks.get_cursor_col() : console_get_cursor_col();
}

int32_t is_key_down(int32_t scancode) {
    return console_hooks.is_key_down != nullptr ? console_hooks.is_key_down(scancode) : console_is_key_down(scancode);
}

int32_t get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons) {
    if (console_hooks.get_mouse != nullptr) {
        return console_hooks.get_mouse(x, y, wheel, buttons);
    }
    return console_get_mouse(x, y, wheel, buttons);
}

int32_t set_mouse(int32_t x, int32_t y, int32_t cursor) {
    if (console_hooks.set_mouse != nullptr) {
        return console_hooks.set_mouse(x, y, cursor);
    }
    return console_set_mouse(x, y, cursor);
}
