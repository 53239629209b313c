// The table through which a graphics mode takes over console input and text output.
// All slots are null while no graphics mode is set; the graphics core fills and clears all
// sixteen together.
#pragma once

#include <cstdint>

struct StringDesc;

struct ConsoleHooks {
    StringDesc* (*key_string)();
    int32_t (*wait_key)();
    int32_t (*key_hit)();
    void (*clear_screen)(int32_t mode);
    int32_t (*set_color)(int32_t foreground, int32_t background);
    int32_t (*set_cursor_pos)(int32_t row, int32_t column);
    int32_t (*set_text_size)(int32_t columns, int32_t rows);
    int32_t (*get_cursor_col)();
    int32_t (*get_cursor_row)();
    void (*get_cursor_pos)(int32_t* column, int32_t* row);
    void (*get_text_size)(int32_t* columns, int32_t* rows);
    void (*print_text)(const char* text, int32_t length);
    char* (*read_line)(char* buffer, int32_t size);
    int32_t (*is_key_down)(int32_t scancode);
    int32_t (*get_mouse)(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
    int32_t (*set_mouse)(int32_t x, int32_t y, int32_t cursor);
};

constexpr int32_t CONSOLE_HOOK_COUNT = 16;
static_assert(sizeof(ConsoleHooks) == CONSOLE_HOOK_COUNT * sizeof(void (*)()));

extern ConsoleHooks console_hooks;
