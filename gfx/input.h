/// @file
/// Keyboard and mouse of the graphics window: the key ring, and the input operations installed
/// into ConsoleHooks while a mode is set.
#pragma once

#include <cstdint>

struct StringDesc;

/// Key codes the ring holds before the oldest is dropped (15 wait at most).
constexpr int32_t KEY_RING_SIZE = 16;
/// The key code of the window's close request (the close box): a key like any other, so a
/// program decides what closing means.
constexpr int32_t KEY_CLOSE = 256;
/// The first extended key code: 256 close, 257 up, 258 down, 259 left, 260 right, 261 Insert,
/// 262 Delete, 263 Home, 264 End, 265 Page Up, 266 Page Down, 267..276 F1..F10.
constexpr int32_t KEY_EXTENDED_FIRST = 256;
/// The last extended key code (F10).
constexpr int32_t KEY_EXTENDED_LAST = 276;

/// The key ring: codes in arrival order, posted by the window, read by the program.
extern int32_t key_ring[KEY_RING_SIZE];
/// The index of the next code to read.
extern int32_t key_ring_read;
/// The index the next code is posted at; equal to #key_ring_read when the ring is empty.
extern int32_t key_ring_write;
/// The second byte of an extended key's string, by code - 256: "XHPKMRSGOIQ", then the bytes 59
/// to 68 for F1..F10.
extern const char extended_key_letters[21];

/// Posts a key code into the ring (the window layer does, for every key); when the ring is full
/// the oldest code is dropped.
/// @param code 1..255 a character, 256..276 an extended key.
void post_key(int32_t code);
/// Takes the next code from the ring. Needs a mode.
/// @return The code, or 0 when the ring is empty.
int32_t poll_key();

/// key_string() in a graphics mode.
/// @return A temporary of one byte for a character or of two (0xFF and the key's letter from
///         #extended_key_letters) for an extended key; #empty_string when no key waits or
///         without a mode.
StringDesc* gfx_key_string();
/// wait_key() in a graphics mode: polls every 20 ms. In an OpenGL mode keys arrive only while
/// the program presents frames (copy_page()).
/// @return The key code; 0 without a mode.
int32_t gfx_wait_key();
/// key_hit() in a graphics mode.
/// @return 1 when a key code waits, else 0.
int32_t gfx_key_hit();
/// is_key_down() in a graphics mode; the key states are refreshed once per frame.
/// @param scancode 0..127 (PC set 1).
/// @return -1 while the key is down, else 0 (also for scancodes outside 0..127 or without a mode).
int32_t gfx_is_key_down(int32_t scancode);
/// get_mouse() in a graphics mode.
/// @param x Receives x in the mode's pixels.
/// @param y Receives y.
/// @param wheel Receives the wheel count; may be null.
/// @param buttons Receives bit 0 left, bit 1 right, bit 2 middle; may be null.
/// @return 0; 1 (also the error number, -1 in all outputs) without a mode, when the window is not
///         active or when the pointer lies outside a windowed mode's window.
int32_t gfx_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
/// set_mouse() in a graphics mode.
/// @param x The new x; below 0 leaves the pointer where it is.
/// @param y The new y (both clamped to the mode's area).
/// @param cursor 0 hides the pointer, a positive value shows it, a negative one leaves it.
/// @return 0; 1 (also the error number) without a mode.
int32_t gfx_set_mouse(int32_t x, int32_t y, int32_t cursor);
