// Key translation shared by the window layers: the extended key codes by virtual key and the
// key states by scancode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "gfx/drivers/keys.h"
#include "runtime/platform.h"

namespace {

TEST(ExtendedKeyCode, NavigationAndFunctionKeysAndNothingElse) {
    const struct {
        uint32_t virtual_key;
        int32_t code;
    } cases[] = {
        {VK_UP, 257},   {VK_DOWN, 258}, {VK_LEFT, 259},  {VK_RIGHT, 260}, {VK_INSERT, 261}, {VK_DELETE, 262},
        {VK_HOME, 263}, {VK_END, 264},  {VK_PRIOR, 265}, {VK_NEXT, 266},  {VK_F1, 267},     {VK_F10, 276},
        {VK_F11, 0},    {VK_F12, 0},    {VK_RETURN, 0},  {VK_ESCAPE, 0},  {'A', 0},         {VK_NUMPAD8, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extended_key_code(c.virtual_key), c.code) << "virtual key " << c.virtual_key;
    }
}

TEST(KeyStatesFromKeyboard, EitherVirtualKeyOfARowSetsItsScancode) {
    uint8_t keyboard[256];
    int8_t states[128];
    std::memset(keyboard, 0, sizeof keyboard);
    std::memset(states, 0x33, sizeof states);
    keyboard[VK_NUMPAD4] = 0x80;  // the keypad twin of the left arrow
    keyboard[VK_SHIFT] = 0x81;    // only bit 7 counts
    keyboard['Q'] = 0x01;         // toggled, not held
    key_states_from_keyboard(keyboard, states);
    EXPECT_EQ(states[75], -1);
    EXPECT_EQ(states[42], -1);
    EXPECT_EQ(states[54], -1);  // both shift scancodes stand for the one shift key
    EXPECT_EQ(states[16], 0);
    EXPECT_EQ(states[72], 0);
    EXPECT_EQ(states[74], 0x33) << "a scancode without a row is left alone";
    EXPECT_EQ(states[0], 0x33);
}

}  // namespace
