// The operating-system seam of the runtime: every console, clock and process call that the
// runtime makes goes through the `platform_ops` table. The target fills it with the real Win32
// and C-library calls (platform_win32.cpp); the host with the nearest POSIX facilities
// (platform_posix.cpp). Tests replace single entries to feed keys, mouse records and clock
// readings without a real console, and restore `platform_defaults` afterwards.
#pragma once

#include <cstdint>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
// The host has no keyboard layer of its own; the scancode table names the same virtual-key
// numbers as the target's.
constexpr uint8_t VK_BACK = 0x08;
constexpr uint8_t VK_TAB = 0x09;
constexpr uint8_t VK_RETURN = 0x0D;
constexpr uint8_t VK_SHIFT = 0x10;
constexpr uint8_t VK_CONTROL = 0x11;
constexpr uint8_t VK_MENU = 0x12;
constexpr uint8_t VK_CAPITAL = 0x14;
constexpr uint8_t VK_ESCAPE = 0x1B;
constexpr uint8_t VK_SPACE = 0x20;
constexpr uint8_t VK_PRIOR = 0x21;
constexpr uint8_t VK_NEXT = 0x22;
constexpr uint8_t VK_END = 0x23;
constexpr uint8_t VK_HOME = 0x24;
constexpr uint8_t VK_LEFT = 0x25;
constexpr uint8_t VK_UP = 0x26;
constexpr uint8_t VK_RIGHT = 0x27;
constexpr uint8_t VK_DOWN = 0x28;
constexpr uint8_t VK_INSERT = 0x2D;
constexpr uint8_t VK_DELETE = 0x2E;
constexpr uint8_t VK_LWIN = 0x5B;
constexpr uint8_t VK_RWIN = 0x5C;
constexpr uint8_t VK_APPS = 0x5D;
constexpr uint8_t VK_NUMPAD0 = 0x60;
constexpr uint8_t VK_NUMPAD1 = 0x61;
constexpr uint8_t VK_NUMPAD2 = 0x62;
constexpr uint8_t VK_NUMPAD3 = 0x63;
constexpr uint8_t VK_NUMPAD4 = 0x64;
constexpr uint8_t VK_NUMPAD6 = 0x66;
constexpr uint8_t VK_NUMPAD7 = 0x67;
constexpr uint8_t VK_NUMPAD8 = 0x68;
constexpr uint8_t VK_NUMPAD9 = 0x69;
constexpr uint8_t VK_MULTIPLY = 0x6A;
constexpr uint8_t VK_ADD = 0x6B;
constexpr uint8_t VK_SUBTRACT = 0x6D;
constexpr uint8_t VK_DECIMAL = 0x6E;
constexpr uint8_t VK_DIVIDE = 0x6F;
constexpr uint8_t VK_F1 = 0x70;
constexpr uint8_t VK_F2 = 0x71;
constexpr uint8_t VK_F3 = 0x72;
constexpr uint8_t VK_F4 = 0x73;
constexpr uint8_t VK_F5 = 0x74;
constexpr uint8_t VK_F6 = 0x75;
constexpr uint8_t VK_F7 = 0x76;
constexpr uint8_t VK_F8 = 0x77;
constexpr uint8_t VK_F9 = 0x78;
constexpr uint8_t VK_F10 = 0x79;
constexpr uint8_t VK_F11 = 0x7A;
constexpr uint8_t VK_F12 = 0x7B;
constexpr uint8_t VK_NUMLOCK = 0x90;
constexpr uint8_t VK_SCROLL = 0x91;
constexpr uint8_t VK_OEM_1 = 0xBA;
constexpr uint8_t VK_OEM_PLUS = 0xBB;
constexpr uint8_t VK_OEM_COMMA = 0xBC;
constexpr uint8_t VK_OEM_MINUS = 0xBD;
constexpr uint8_t VK_OEM_PERIOD = 0xBE;
constexpr uint8_t VK_OEM_2 = 0xBF;
constexpr uint8_t VK_OEM_3 = 0xC0;
constexpr uint8_t VK_OEM_4 = 0xDB;
constexpr uint8_t VK_OEM_5 = 0xDC;
constexpr uint8_t VK_OEM_6 = 0xDD;
constexpr uint8_t VK_OEM_7 = 0xDE;
#endif

// One console input event, reduced to what the console mouse needs.
struct ConsoleInputRecord {
    int32_t is_mouse;  // 1 for a mouse event, 0 for any other kind (keyboard, focus, ...)
    int16_t x;         // mouse position in character cells
    int16_t y;
    uint32_t button_state;  // bits 0..2 left, right, middle; top byte set: wheel toward the user
    uint32_t event_flags;   // CONSOLE_MOUSE_WHEELED for a wheel turn
};

constexpr uint32_t CONSOLE_MOUSE_WHEELED = 0x0004;
constexpr uint32_t CONSOLE_ENABLE_MOUSE_INPUT = 0x0010;

struct PlatformOps {
    // Process.
    void (*set_float_control)();  // round to nearest, 64-bit mantissa where the FPU has it
    void* (*std_input_handle)();
    void* (*std_output_handle)();

    // Console keyboard: a non-blocking test and a blocking read of one byte; extended keys
    // arrive as 0 or 0xE0 followed by their code. A negative byte means no input can come.
    int32_t (*key_waiting)();
    int32_t (*read_key_byte)();
    // 1 once no key is waiting and none can come any more (the input has ended), else 0.
    int32_t (*key_input_ended)();

    // Focus and held keys.
    void* (*foreground_window)();
    int16_t (*async_key_state)(int32_t virtual_key);             // bit 15 set while held
    uint32_t (*get_console_title)(char* buffer, uint32_t size);  // length, 0 on failure
    int32_t (*set_console_title)(const char* title);
    void* (*find_window)(const char* title);

    // Console mouse and cursor.
    int32_t (*mouse_button_count)();
    int32_t (*get_console_mode)(void* handle, uint32_t* mode);  // non-zero on success
    int32_t (*set_console_mode)(void* handle, uint32_t mode);
    // Takes the record at the head of the input queue, if there is one: 1 taken, 0 none.
    int32_t (*take_input_record)(void* handle, ConsoleInputRecord* record);
    int32_t (*cursor_x)(void* handle, int32_t* x);  // 0-based column; non-zero on success

    // Clock.
    int32_t (*performance_frequency)(int64_t* frequency);  // non-zero on success
    int64_t (*performance_counter)();
    uint32_t (*tick_count)();  // milliseconds, wrapping
    void (*sleep)(uint32_t ms);
};

extern PlatformOps platform_ops;
extern const PlatformOps platform_defaults;

#ifndef _WIN32
// Turns the bytes a terminal sends for one key into console key bytes: plain bytes pass
// (Enter as 13, DEL as 8, NUL as 0 and 3 like the console's Ctrl+@); escape sequences of the
// arrow, Home, End, PgUp, PgDn, Ins, Del and function keys become 0xE0 and the key's extended
// code; a lone escape is 27. Returns the number of input bytes used, or 0 when `bytes` holds
// only the start of a sequence; `*out_count` receives 0..2 output bytes (0 for a complete
// sequence that names no key).
int32_t decode_terminal_key(const uint8_t* bytes, int32_t count, int32_t complete, uint8_t* out, int32_t* out_count);
#endif
