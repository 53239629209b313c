// Key translation shared by the window layers of every platform: which virtual keys post an
// extended key code, and how a keyboard state by virtual key folds into key_states by scancode.
// A window layer first turns its own key identifiers into the virtual-key numbers of
// runtime/platform.h; from there every platform gives the same codes for the same keys.
#pragma once

#include <cstdint>

// Virtual keys F1 .. F10 post the virtual key plus this: 267 .. 276.
constexpr int32_t FUNCTION_KEY_CODE_OFFSET = 155;

// The extended key code (257 .. 276) that a key-down of this virtual key posts, or 0 when the key
// goes through the keyboard layout instead (F11 and F12 included: they post nothing).
int32_t extended_key_code(uint32_t virtual_key);

// Rewrites key_states (128 scancodes) from a 256-byte keyboard state indexed by virtual key
// (bit 7 set = down) through scancode_vk_table: a scancode is down (-1) when either of its
// virtual keys is, else up (0). Scancodes without a row are left alone.
void key_states_from_keyboard(const uint8_t* keyboard, int8_t* key_states);
