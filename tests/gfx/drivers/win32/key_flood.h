// Floods of key messages for the driver tests: WM_KEYDOWN messages posted to a window, which its
// window procedure turns into key codes in a known order.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "gfx/input.h"
#include "tests/gfx/drivers/key_flood_polling.h"

struct FloodKey {
    WPARAM virtual_key;
    int32_t code;  // the code that the window procedure posts for it
};

// Extended keys, which need no keyboard layout, and letters, which go through it (and make
// TranslateMessage queue a WM_CHAR behind each one, as a real keyboard does).
constexpr FloodKey flood_keys[] = {
    {VK_F1, 267}, {'A', 'a'},     {VK_UP, 257}, {'B', 'b'},     {VK_F10, 276}, {'Z', 'z'},       {VK_HOME, 263},
    {'Q', 'q'},   {VK_NEXT, 266}, {'M', 'm'},   {VK_LEFT, 259}, {'X', 'x'},    {VK_DELETE, 262},
};
constexpr int32_t FLOOD_KEY_KINDS = sizeof flood_keys / sizeof flood_keys[0];

// Posts key number i of the flood to the window; false when the queue takes no more.
inline bool post_flood_key(HWND window, int32_t i) {
    const FloodKey& key = flood_keys[i % FLOOD_KEY_KINDS];
    const UINT scan = MapVirtualKeyA(static_cast<UINT>(key.virtual_key), MAPVK_VK_TO_VSC);
    return PostMessageA(window, WM_KEYDOWN, key.virtual_key, static_cast<LPARAM>(scan << 16 | 1)) != 0;
}

// The codes of keys first .. first + count - 1 of the flood, in order.
inline std::vector<int32_t> flood_codes(int32_t first, int32_t count) {
    std::vector<int32_t> codes;
    for (int32_t i = first; i < first + count; ++i) {
        codes.push_back(flood_keys[i % FLOOD_KEY_KINDS].code);
    }
    return codes;
}

// Messages of the calling thread's queue still waiting for this window.
inline bool messages_waiting(HWND window) {
    MSG msg;
    return PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE) != 0;
}
