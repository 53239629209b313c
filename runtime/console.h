// Console keyboard, mouse and cursor operations, each dispatching to its ConsoleHooks slot when
// a graphics mode has set it and falling back to the console otherwise; plus the console
// window lookup, the timer and the sleep.
#pragma once

#include <cstdint>

struct StringDesc;

// Runtime operations.
StringDesc* key_string();
int32_t wait_key();
int32_t key_hit();
int32_t get_cursor_col();
int32_t is_key_down(int32_t scancode);
int32_t get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
int32_t set_mouse(int32_t x, int32_t y, int32_t cursor);

// Console fallbacks.
StringDesc* console_key_string();
int32_t console_wait_key();
int32_t console_key_hit();
int32_t console_is_key_down(int32_t scancode);
int32_t console_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
int32_t console_set_mouse(int32_t x, int32_t y, int32_t cursor);
int32_t console_get_cursor_col();

// Services.
void* console_window();
double timer_seconds();
void sleep_ms(int32_t ms);
void set_output_column(int32_t file, int32_t column);

// Scancode (PC set 1) to virtual keys: rows of (scancode, virtual key, second virtual key or 0),
// ended by a row whose scancode is 0.
struct ScancodeKeys {
    uint8_t scancode;
    uint8_t virtual_key;
    uint8_t second_virtual_key;
};
constexpr int32_t SCANCODE_TABLE_ROWS = 86;
extern const ScancodeKeys scancode_vk_table[SCANCODE_TABLE_ROWS + 1];
