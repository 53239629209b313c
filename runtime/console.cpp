// The console side of keyboard, mouse and cursor input, the console window lookup, the timer,
// the sleep and the output-column record. The operating-system calls go through platform_ops.
#include "runtime/console.h"

#include <cstdio>
#include <initializer_list>

#include "runtime/hooks.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

int32_t mouse_button_count = -1;
int32_t console_mouse_x = 0;
int32_t console_mouse_y = 0;
int32_t console_mouse_wheel = 0;
int32_t console_mouse_buttons = 0;
void* console_window_handle = nullptr;
int32_t timer_source = 0;
double timer_scale = 0.0;
OutputRecord console_output_record = {0, 0};

namespace {

constexpr int32_t EXTENDED_KEY_PREFIX = 0xE0;
constexpr uint8_t EXTENDED_KEY_MARK = 0xFF;  // first byte of a two-byte key string
constexpr int16_t KEY_HELD_BIT = static_cast<int16_t>(0x8000);
constexpr uint32_t MOUSE_BUTTON_BITS = 0x7;
constexpr uint32_t MOUSE_WHEEL_TOWARD_USER = 0xFF000000;
constexpr int32_t SLEEP_SLICE_MS = 50;
constexpr uint32_t CONSOLE_TITLE_SIZE = 260;

bool is_extended_prefix(int32_t c) {
    return c == 0 || c == EXTENDED_KEY_PREFIX;
}

// The keys of a graphics mode come from its window, which can always send one; the console's
// come from its input, which may have ended (a pipe or file on standard input).
bool no_key_can_come() {
    return console_hooks.key_hit == nullptr && platform_ops.key_input_ended() != 0;
}

}  // namespace

const ScancodeKeys scancode_vk_table[SCANCODE_TABLE_ROWS + 1] = {
    {1, VK_ESCAPE, 0},
    {2, '1', 0},
    {3, '2', 0},
    {4, '3', 0},
    {5, '4', 0},
    {6, '5', 0},
    {7, '6', 0},
    {8, '7', 0},
    {9, '8', 0},
    {10, '9', 0},
    {11, '0', 0},
    {12, VK_OEM_MINUS, VK_SUBTRACT},
    {13, VK_OEM_PLUS, 0},
    {14, VK_BACK, 0},
    {15, VK_TAB, 0},
    {16, 'Q', 0},
    {17, 'W', 0},
    {18, 'E', 0},
    {19, 'R', 0},
    {20, 'T', 0},
    {21, 'Y', 0},
    {22, 'U', 0},
    {23, 'I', 0},
    {24, 'O', 0},
    {25, 'P', 0},
    {26, VK_OEM_4, 0},
    {27, VK_OEM_6, 0},
    {28, VK_RETURN, 0},
    {29, VK_CONTROL, 0},
    {30, 'A', 0},
    {31, 'S', 0},
    {32, 'D', 0},
    {33, 'F', 0},
    {34, 'G', 0},
    {35, 'H', 0},
    {36, 'J', 0},
    {37, 'K', 0},
    {38, 'L', 0},
    {39, VK_OEM_1, 0},
    {40, VK_OEM_7, 0},
    {41, VK_OEM_3, 0},
    {42, VK_SHIFT, 0},
    {43, VK_OEM_5, 0},
    {44, 'Z', 0},
    {45, 'X', 0},
    {46, 'C', 0},
    {47, 'V', 0},
    {48, 'B', 0},
    {49, 'N', 0},
    {50, 'M', 0},
    {51, VK_OEM_COMMA, 0},
    {52, VK_OEM_PERIOD, 0},
    {53, VK_OEM_2, VK_DIVIDE},
    {54, VK_SHIFT, 0},
    {55, VK_MULTIPLY, 0},
    {56, VK_MENU, 0},
    {57, VK_SPACE, 0},
    {58, VK_CAPITAL, 0},
    {59, VK_F1, 0},
    {60, VK_F2, 0},
    {61, VK_F3, 0},
    {62, VK_F4, 0},
    {63, VK_F5, 0},
    {64, VK_F6, 0},
    {65, VK_F7, 0},
    {66, VK_F8, 0},
    {67, VK_F9, 0},
    {68, VK_F10, 0},
    {69, VK_NUMLOCK, 0},
    {70, VK_SCROLL, 0},
    {71, VK_HOME, VK_NUMPAD7},
    {72, VK_UP, VK_NUMPAD8},
    {73, VK_PRIOR, VK_NUMPAD9},
    {75, VK_LEFT, VK_NUMPAD4},
    {77, VK_RIGHT, VK_NUMPAD6},
    {78, VK_ADD, 0},
    {79, VK_END, VK_NUMPAD1},
    {80, VK_DOWN, VK_NUMPAD2},
    {81, VK_NEXT, VK_NUMPAD3},
    {82, VK_INSERT, VK_NUMPAD0},
    {83, VK_DELETE, VK_DECIMAL},
    {87, VK_F11, 0},
    {88, VK_F12, 0},
    {125, VK_LWIN, 0},
    {126, VK_RWIN, 0},
    {127, VK_APPS, 0},
    {0, 0, 0},
};

StringDesc* console_key_string() {
    if (platform_ops.key_waiting() == 0) {
        return &empty_string;
    }
    StringDesc* s = acquire_temp_string();
    // The key is taken from the console even when no descriptor is left for it.
    uint8_t bytes[2];
    int32_t length = 1;
    int32_t c = platform_ops.read_key_byte();
    if (c >= 0 && is_extended_prefix(c)) {
        c = platform_ops.read_key_byte();
        bytes[0] = EXTENDED_KEY_MARK;
        bytes[1] = static_cast<uint8_t>(c);
        length = 2;
    } else {
        bytes[0] = static_cast<uint8_t>(c);
    }
    if (s == nullptr) {
        return &empty_string;
    }
    if (c < 0) {
        release_temp_string(s);
        return &empty_string;
    }
    alloc_temp_string(s, length);
    if (s->data == nullptr) {
        release_temp_string(s);
        return &empty_string;
    }
    for (int32_t i = 0; i < length; i++) {
        s->data[i] = static_cast<char>(bytes[i]);
    }
    s->data[length] = '\0';
    return s;
}

int32_t console_wait_key() {
    int32_t c = platform_ops.read_key_byte();
    if (is_extended_prefix(c)) {
        return platform_ops.read_key_byte();
    }
    return c;
}

int32_t console_key_hit() {
    return platform_ops.key_waiting();
}

int32_t console_is_key_down(int32_t scancode) {
    // Keys count only while the console has the focus.
    void* window = console_window();
    if (window == nullptr || window != platform_ops.foreground_window()) {
        return 0;
    }
    for (const ScancodeKeys* row = scancode_vk_table; row->scancode != 0; row++) {
        if (row->scancode == scancode) {
            int16_t state = static_cast<int16_t>(platform_ops.async_key_state(row->virtual_key) |
                                                 platform_ops.async_key_state(row->second_virtual_key));
            return (state & KEY_HELD_BIT) != 0 ? 1 : 0;
        }
    }
    return 0;
}

int32_t console_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons) {
    if (mouse_button_count == -1) {
        mouse_button_count = platform_ops.mouse_button_count();
        if (mouse_button_count != 0) {
            uint32_t mode = 0;
            if (platform_ops.get_console_mode(console_input_handle, &mode) != 0) {
                platform_ops.set_console_mode(console_input_handle, mode | CONSOLE_ENABLE_MOUSE_INPUT);
            }
        }
    }
    if (mouse_button_count == 0) {
        for (int32_t* out : {x, y, wheel, buttons}) {
            if (out != nullptr) {
                *out = -1;
            }
        }
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    // One record per call; whatever kind it is, it leaves the queue.
    ConsoleInputRecord record = {};
    if (platform_ops.take_input_record(console_input_handle, &record) != 0 && record.is_mouse != 0) {
        if ((record.event_flags & CONSOLE_MOUSE_WHEELED) != 0) {
            console_mouse_wheel += (record.button_state & MOUSE_WHEEL_TOWARD_USER) != 0 ? -1 : 1;
        } else {
            console_mouse_x = record.x;
            console_mouse_y = record.y;
            console_mouse_buttons = static_cast<int32_t>(record.button_state & MOUSE_BUTTON_BITS);
        }
    }
    if (x != nullptr) {
        *x = console_mouse_x;
    }
    if (y != nullptr) {
        *y = console_mouse_y;
    }
    if (wheel != nullptr) {
        *wheel = console_mouse_wheel;
    }
    if (buttons != nullptr) {
        *buttons = console_mouse_buttons;
    }
    return 0;
}

int32_t console_set_mouse(int32_t x, int32_t y, int32_t cursor) {
    (void)x;
    (void)y;
    (void)cursor;
    return set_error_number(ERROR_ILLEGAL_CALL);
}

int32_t console_get_cursor_col() {
    int32_t column = 0;
    if (platform_ops.cursor_x(console_output_handle, &column) == 0) {
        column = 0;
    }
    return column + 1;
}

void* console_window() {
    if (console_window_handle != nullptr) {
        return console_window_handle;
    }
    // Give the console a title no other window has for a moment, find the window by it, and
    // put the old title back.
    char saved[CONSOLE_TITLE_SIZE] = {};
    if (platform_ops.get_console_title(saved, sizeof saved) == 0) {
        return nullptr;
    }
    saved[sizeof saved - 1] = '\0';
    char unique[64];
    std::snprintf(unique, sizeof unique, "_qz_console_title %f", timer_seconds());
    platform_ops.set_console_title(unique);
    console_window_handle = platform_ops.find_window(unique);
    platform_ops.set_console_title(saved);
    return console_window_handle;
}

double timer_seconds() {
    if (timer_source == 0) {
        int64_t frequency = 0;
        if (platform_ops.performance_frequency(&frequency) != 0 && frequency > 0) {
            timer_scale = 1.0 / static_cast<double>(frequency);
            timer_source = 2;
        } else {
            timer_source = 1;
        }
    }
    double seconds = timer_source == 2 ? static_cast<double>(platform_ops.performance_counter()) * timer_scale
                                       : static_cast<double>(platform_ops.tick_count()) * 0.001;
    // Rounded to double here: the x87 would otherwise hand back its 64-bit-mantissa product,
    // and a later reading could compare below an earlier one that was stored as a double.
    volatile double rounded = seconds;
    return rounded;
}

void sleep_ms(int32_t ms) {
    if (ms == -1) {
        // Wait for a fresh key: drop the waiting ones, then poll. The key that ends the wait
        // stays in the buffer.
        while (key_hit() != 0) {
            wait_key();
        }
        while (key_hit() == 0) {
            if (no_key_can_come()) {
                return;
            }
            platform_ops.sleep(SLEEP_SLICE_MS);
        }
        return;
    }
    if (ms >= 100) {
        while (ms > SLEEP_SLICE_MS) {
            if (key_hit() != 0) {
                return;
            }
            ms -= SLEEP_SLICE_MS;
            platform_ops.sleep(SLEEP_SLICE_MS);
        }
        if (ms > 0) {
            platform_ops.sleep(static_cast<uint32_t>(ms));
        }
        return;
    }
    if (ms >= 1) {
        platform_ops.sleep(static_cast<uint32_t>(ms));
    }
}

void set_output_column(int32_t file, int32_t column) {
    // Only the console (file 0) has an output record; no other file is ever opened.
    if (file != 0) {
        return;
    }
    if (console_output_record.open == 0) {
        console_output_record.open = 1;
        console_output_record.column = get_cursor_col() - 1;
    }
    console_output_record.column = column;
}

int32_t output_column(int32_t file) {
    if (file != 0 || console_output_record.open == 0) {
        return -1;
    }
    return console_output_record.column;
}
