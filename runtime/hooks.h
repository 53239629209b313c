/// @file
/// The table through which a graphics mode takes over console input and text output.
/// All slots are null while no graphics mode is set; the graphics core fills and clears all
/// sixteen together.
#pragma once

#include <cstdint>

struct StringDesc;

/// Sixteen replaceable operations: the runtime's console operations call a slot when it is set.
/// While a graphics mode is set they hold the graphics core's `gfx_` operations of the same name
/// (gfx/input.h, gfx/text.h).
struct ConsoleHooks {
    StringDesc* (*key_string)();         ///< The next key as a temporary string, or #empty_string.
    int32_t (*wait_key)();               ///< Waits for the next key; its code.
    int32_t (*key_hit)();                ///< Non-zero when a key is waiting.
    void (*clear_screen)(int32_t mode);  ///< Clears the screen (0) or the viewport (other values).
    int32_t (*set_color)(int32_t foreground, int32_t background);  ///< Sets the text colours.
    int32_t (*set_cursor_pos)(int32_t row, int32_t column);        ///< Moves the text cursor (1-based).
    int32_t (*set_text_size)(int32_t columns, int32_t rows);       ///< Sets the text grid.
    int32_t (*get_cursor_col)();                                   ///< The cursor's 1-based column.
    int32_t (*get_cursor_row)();                                   ///< The cursor's 1-based row.
    void (*get_cursor_pos)(int32_t* column, int32_t* row);         ///< The cursor's 1-based column and row.
    void (*get_text_size)(int32_t* columns, int32_t* rows);        ///< The text grid's size.
    void (*print_text)(const char* text, int32_t length);          ///< Prints text at the cursor.
    char* (*read_line)(char* buffer, int32_t size);                ///< Reads a line with an editor.
    int32_t (*is_key_down)(int32_t scancode);                      ///< Non-zero while the key of a scancode is down.
    int32_t (*get_mouse)(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);  ///< Reads the mouse.
    int32_t (*set_mouse)(int32_t x, int32_t y, int32_t cursor);  ///< Moves, hides or shows the pointer.
};

/// The number of slots of ConsoleHooks.
constexpr int32_t CONSOLE_HOOK_COUNT = 16;
static_assert(sizeof(ConsoleHooks) == CONSOLE_HOOK_COUNT * sizeof(void (*)()));

/// The process's hook table.
extern ConsoleHooks console_hooks;
