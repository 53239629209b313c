// Keyboard and mouse of the graphics window: the key ring, and the input operations installed
// into ConsoleHooks while a mode is set.
#pragma once

#include <cstdint>

struct StringDesc;

constexpr int32_t KEY_RING_SIZE = 16;
constexpr int32_t KEY_CLOSE = 256;  // the window's close request
constexpr int32_t KEY_EXTENDED_FIRST = 256;
constexpr int32_t KEY_EXTENDED_LAST = 276;

extern int32_t key_ring[KEY_RING_SIZE];
extern int32_t key_ring_read;
extern int32_t key_ring_write;
extern const char extended_key_letters[21];

void post_key(int32_t code);
int32_t poll_key();

StringDesc* gfx_key_string();
int32_t gfx_wait_key();
int32_t gfx_key_hit();
int32_t gfx_is_key_down(int32_t scancode);
int32_t gfx_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
int32_t gfx_set_mouse(int32_t x, int32_t y, int32_t cursor);
