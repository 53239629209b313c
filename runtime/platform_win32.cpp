// The runtime's operating-system seam on Windows: the real KERNEL32, USER32 and C-library calls.
#include <conio.h>
#include <float.h>

#include "runtime/platform.h"

namespace {

// runtime_init() calls this once through platform_ops, so later double-to-int conversions run
// under these settings.
void win32_set_float_control() {
    // Rounding control and precision control: round to nearest, 64-bit mantissa.
    _controlfp(0, 0x30300);
}

void* win32_std_input_handle() {
    return GetStdHandle(STD_INPUT_HANDLE);
}
void* win32_std_output_handle() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

int32_t win32_key_waiting() {
    return _kbhit();
}
// _getch waits for a key and returns one byte without echo; extended keys arrive as two bytes, a
// prefix byte and then the key code.
int32_t win32_read_key_byte() {
    return _getch();
}
// The console can always send another key.
int32_t win32_key_input_ended() {
    return 0;
}

void* win32_foreground_window() {
    return GetForegroundWindow();
}
int16_t win32_async_key_state(int32_t virtual_key) {
    return GetAsyncKeyState(virtual_key);
}

uint32_t win32_get_console_title(char* buffer, uint32_t size) {
    return GetConsoleTitleA(buffer, size);
}
int32_t win32_set_console_title(const char* title) {
    return SetConsoleTitleA(title);
}
void* win32_find_window(const char* title) {
    return FindWindowA(nullptr, title);
}

int32_t win32_mouse_button_count() {
    return GetSystemMetrics(SM_CMOUSEBUTTONS);
}

// The value goes through a DWORD, and the caller's mode is written only on success; on failure it
// is left as it was.
int32_t win32_get_console_mode(void* handle, uint32_t* mode) {
    DWORD value = 0;
    if (!GetConsoleMode(handle, &value)) {
        return 0;
    }
    *mode = value;
    return 1;
}

int32_t win32_set_console_mode(void* handle, uint32_t mode) {
    return SetConsoleMode(handle, mode);
}

// Peeking first makes an empty queue return 0 instead of blocking in ReadConsoleInputA. Key and
// other events are consumed too, reported with is_mouse 0 and their other fields untouched.
int32_t win32_take_input_record(void* handle, ConsoleInputRecord* record) {
    INPUT_RECORD input;
    DWORD count = 0;
    if (!PeekConsoleInputA(handle, &input, 1, &count) || count == 0) {
        return 0;
    }
    if (!ReadConsoleInputA(handle, &input, 1, &count) || count == 0) {
        return 0;
    }
    record->is_mouse = input.EventType == MOUSE_EVENT ? 1 : 0;
    if (record->is_mouse) {
        const MOUSE_EVENT_RECORD& mouse = input.Event.MouseEvent;
        record->x = mouse.dwMousePosition.X;
        record->y = mouse.dwMousePosition.Y;
        record->button_state = mouse.dwButtonState;
        record->event_flags = mouse.dwEventFlags;
    }
    return 1;
}

// Only the column is reported; on failure *x keeps its old value.
int32_t win32_cursor_x(void* handle, int32_t* x) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handle, &info)) {
        return 0;
    }
    *x = info.dwCursorPosition.X;
    return 1;
}

int32_t win32_performance_frequency(int64_t* frequency) {
    LARGE_INTEGER value;
    if (!QueryPerformanceFrequency(&value)) {
        return 0;
    }
    *frequency = value.QuadPart;
    return 1;
}

// The result of QueryPerformanceCounter is not checked, so the value returned on failure is
// whatever the call left in the union.
int64_t win32_performance_counter() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

// A 32-bit millisecond count, so it wraps to 0 after about 49.7 days.
uint32_t win32_tick_count() {
    return GetTickCount();
}
void win32_sleep(uint32_t ms) {
    Sleep(ms);
}

// clang-format off
constexpr PlatformOps win32_ops = {
    win32_set_float_control,
    win32_std_input_handle,
    win32_std_output_handle,
    win32_key_waiting,
    win32_read_key_byte,
    win32_key_input_ended,
    win32_foreground_window,
    win32_async_key_state,
    win32_get_console_title,
    win32_set_console_title,
    win32_find_window,
    win32_mouse_button_count,
    win32_get_console_mode,
    win32_set_console_mode,
    win32_take_input_record,
    win32_cursor_x,
    win32_performance_frequency,
    win32_performance_counter,
    win32_tick_count,
    win32_sleep,
};
// clang-format on

}  // namespace

// platform_ops is a writable copy whose entries can be replaced one by one; platform_defaults
// keeps the Win32 functions unchanged.
PlatformOps platform_ops = win32_ops;
const PlatformOps platform_defaults = win32_ops;
