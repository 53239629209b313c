// Key translation shared by the window layers: extended key codes and key states by scancode.
#include "gfx/drivers/keys.h"

#include "runtime/console.h"
#include "runtime/platform.h"

namespace {

struct ExtendedKey {
    uint32_t virtual_key;
    int32_t code;
};
// The ten navigation keys with codes 257 to 266, searched in order, so a repeated virtual key gets
// its first entry.
constexpr ExtendedKey extended_keys[] = {
    {VK_PRIOR, 265}, {VK_NEXT, 266},  {VK_END, 264},  {VK_HOME, 263},   {VK_LEFT, 259},
    {VK_UP, 257},    {VK_RIGHT, 260}, {VK_DOWN, 258}, {VK_INSERT, 261}, {VK_DELETE, 262},
};

}  // namespace

int32_t extended_key_code(uint32_t virtual_key) {
    for (const ExtendedKey& key : extended_keys) {
        if (key.virtual_key == virtual_key) {
            return key.code;
        }
    }
    if (virtual_key >= VK_F1 && virtual_key <= VK_F10) {
        return static_cast<int32_t>(virtual_key) + FUNCTION_KEY_CODE_OFFSET;
    }
    return 0;
}

void key_states_from_keyboard(const uint8_t* keyboard, int8_t* key_states) {
    // The walk stops at the table's end or at the first row whose scancode is 0, so rows after
    // that row are never read.
    for (int32_t row = 0; row < SCANCODE_TABLE_ROWS && scancode_vk_table[row].scancode != 0; ++row) {
        const ScancodeKeys& keys = scancode_vk_table[row];
        bool down = (keyboard[keys.virtual_key] & 0x80) != 0;
        // A second virtual key of 0 means the row has none.
        if (keys.second_virtual_key != 0 && (keyboard[keys.second_virtual_key] & 0x80)) {
            down = true;
        }
        // Scancodes of 128 and above are skipped, as key_states holds only 128 entries.
        if (keys.scancode < 128) {
            key_states[keys.scancode] = down ? -1 : 0;
        }
    }
}
