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
// The recorded output column of `file`, or -1 when the file has no output record.
int32_t output_column(int32_t file);

// Console state, decided on first use and kept for the run.
extern int32_t mouse_button_count;  // -1 until first asked
extern int32_t console_mouse_x;     // last mouse position, wheel count and button bits
extern int32_t console_mouse_y;
extern int32_t console_mouse_wheel;
extern int32_t console_mouse_buttons;
extern void* console_window_handle;  // null until found
extern int32_t timer_source;         // 0 undecided, 1 tick count, 2 performance counter
extern double timer_scale;           // seconds per performance-counter tick

// The console's output record: set up on first use, its column then follows the cursor.
struct OutputRecord {
    int32_t open;
    int32_t column;
};
extern OutputRecord console_output_record;

// Scancode (PC set 1) to virtual keys: rows of (scancode, virtual key, second virtual key or 0),
// ended by a row whose scancode is 0.
struct ScancodeKeys {
    uint8_t scancode;
    uint8_t virtual_key;
    uint8_t second_virtual_key;
};
constexpr int32_t SCANCODE_TABLE_ROWS = 86;
extern const ScancodeKeys scancode_vk_table[SCANCODE_TABLE_ROWS + 1];
