/// @file
/// Console keyboard, mouse and cursor operations, each dispatching to its ConsoleHooks slot when
/// a graphics mode has set it and falling back to the console otherwise; plus the console
/// window lookup, the timer and the sleep.
#pragma once

#include <cstdint>

struct StringDesc;

/// The next key as a temporary string, without waiting: one byte for a character (1..255), two
/// bytes for an extended key (0xFF, then a letter: 'H' up, 'P' down, 'K' left, 'M' right, 'X'
/// the window's close request in a graphics mode...).
/// @return The temporary (release it, or hand it to an operation that does), or #empty_string
///         when no key is waiting.
StringDesc* key_string();
/// Waits for the next key.
/// @return Its code: in a graphics mode 1..255 for a character and 256..276 for an extended key
///         (#KEY_CLOSE for the close request); on the console the character, or an extended
///         key's code alone.
int32_t wait_key();
/// Tells whether a key is waiting; takes nothing away.
/// @return Non-zero when a key is waiting.
int32_t key_hit();
/// The text cursor's column.
/// @return The 1-based column.
int32_t get_cursor_col();
/// Tells whether a key is held down now, by its scancode (PC set 1: 1 Esc, 28 Enter, 57 Space,
/// 72 up, 75 left, 77 right, 80 down...). On the console only while the console has the focus.
/// @param scancode 0..127.
/// @return Non-zero while the key is down (-1 in a graphics mode, 1 on the console), else 0.
int32_t is_key_down(int32_t scancode);
/// Reads the mouse: in a graphics mode its position in the mode's pixels, the wheel count and the
/// buttons; on the console the last mouse event.
/// @param x Receives x.
/// @param y Receives y.
/// @param wheel Receives the accumulated wheel count (away from the user counts up); may be null.
/// @param buttons Receives bit 0 left, bit 1 right, bit 2 middle; may be null.
/// @return 0, or 1 (also stored as the error number, and -1 in all four outputs) when there is
///         no mouse, or in a graphics mode when the window is not active or the pointer lies
///         outside it.
int32_t get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
/// Moves, hides or shows the mouse pointer of a graphics mode.
/// @param x The new x; below 0 leaves the pointer where it is.
/// @param y The new y (both clamped to the mode's area).
/// @param cursor 0 hides the pointer, a positive value shows it, a negative one leaves it.
/// @return 0; 1 (also stored as the error number) without a graphics mode.
int32_t set_mouse(int32_t x, int32_t y, int32_t cursor);

/// The console's key_string(), used when no graphics mode is set.
/// @return A temporary of one or two bytes, or #empty_string when no key is waiting.
StringDesc* console_key_string();
/// The console's wait_key().
/// @return The character, or an extended key's code alone.
int32_t console_wait_key();
/// The console's key_hit().
/// @return Non-zero when a key is waiting.
int32_t console_key_hit();
/// The console's is_key_down(): keys count only while the console has the focus.
/// @param scancode 0..127.
/// @return 1 while the key is down, else 0.
int32_t console_is_key_down(int32_t scancode);
/// The console's get_mouse(): handles at most one console input record per call.
/// @param x Receives the last x.
/// @param y Receives the last y.
/// @param wheel Receives the wheel count.
/// @param buttons Receives the button bits.
/// @return 0; 1 (also the error number, -1 in all outputs) when the machine has no mouse.
int32_t console_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
/// The console's set_mouse(): the console pointer cannot be moved or hidden.
/// @param x Ignored.
/// @param y Ignored.
/// @param cursor Ignored.
/// @return Always 1 (also stored as the error number).
int32_t console_set_mouse(int32_t x, int32_t y, int32_t cursor);
/// The console's get_cursor_col().
/// @return The 1-based column of the console cursor.
int32_t console_get_cursor_col();

/// Finds the console's own window, once (a failed search is tried again on the next call).
/// @return Its handle, or null.
void* console_window();
/// A monotonic clock.
/// @return Seconds from an arbitrary starting point.
double timer_seconds();
/// Sleeps. -1 waits for a fresh key (keys already waiting are discarded; the new one stays);
/// 100 ms and more end early when a key arrives (it stays); 1 to 99 ms sleep without a key test;
/// 0 and other negative values return at once.
/// @param ms Milliseconds, or -1.
void sleep_ms(int32_t ms);
/// Records the 0-based output column of a file (file 0 is the console); the graphics text cursor
/// keeps the console's record in step.
/// @param file The file number.
/// @param column The column.
void set_output_column(int32_t file, int32_t column);
/// The recorded output column of a file.
/// @param file The file number.
/// @return The 0-based column, or -1 when the file has no output record.
int32_t output_column(int32_t file);

/// Mouse buttons of the machine, asked on the console's first mouse read; -1 until then.
extern int32_t mouse_button_count;
/// The console mouse's last x.
extern int32_t console_mouse_x;
/// The console mouse's last y.
extern int32_t console_mouse_y;
/// The console mouse's wheel count.
extern int32_t console_mouse_wheel;
/// The console mouse's last button bits.
extern int32_t console_mouse_buttons;
/// The console's window, null until found.
extern void* console_window_handle;
/// The clock of timer_seconds(): 0 undecided, 1 tick count, 2 performance counter.
extern int32_t timer_source;
/// Seconds per performance-counter tick.
extern double timer_scale;

/// The console's output record: set up on first use, its column then follows the cursor.
struct OutputRecord {
    int32_t open;    ///< Non-zero once the record is set up.
    int32_t column;  ///< The 0-based output column.
};
/// The console's output record (file 0 of set_output_column()).
extern OutputRecord console_output_record;

/// One row of #scancode_vk_table: a key is down when either of its virtual keys is down.
struct ScancodeKeys {
    uint8_t scancode;            ///< PC set-1 scancode.
    uint8_t virtual_key;         ///< The Windows virtual key.
    uint8_t second_virtual_key;  ///< Another virtual key of the same scancode, or 0.
};
/// Rows of #scancode_vk_table before its end row.
constexpr int32_t SCANCODE_TABLE_ROWS = 86;
/// Scancodes to virtual keys, ended by a row whose scancode is 0.
extern const ScancodeKeys scancode_vk_table[SCANCODE_TABLE_ROWS + 1];
