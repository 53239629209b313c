/*
 * Tests that the runtime's key, cursor and mouse calls go to the console_hooks slots when they are
 * set and to the console, through platform_ops, when a slot is empty. Each fake appends its name
 * to calls, returns its own number from 301 to 306 and stores its arguments in seen, so a test can
 * tell which side answered and with what. The Hooks fixture empties the hooks and installs fixed
 * console answers before each test, then restores the defaults after it, so no slot set by one
 * test carries into the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/console.h"
#include "runtime/hooks.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

// What the graphics side would do: every slot answers with a mark and records its arguments.
std::string calls;
// Its address is what fake_key_string returns, so comparing pointers proves the hook answered.
StringDesc graphics_key = {};
// Shared by is_key_down and set_mouse, so each test reads it right after the call that filled it.
int32_t seen[4];

StringDesc* fake_key_string() {
    calls += "key_string ";
    return &graphics_key;
}
int32_t fake_wait_key() {
    calls += "wait_key ";
    return 301;
}
int32_t fake_key_hit() {
    calls += "key_hit ";
    return 302;
}
int32_t fake_get_cursor_col() {
    calls += "get_cursor_col ";
    return 303;
}
int32_t fake_is_key_down(int32_t scancode) {
    calls += "is_key_down ";
    seen[0] = scancode;
    return 304;
}
int32_t fake_get_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons) {
    calls += "get_mouse ";
    *x = 11;
    *y = 12;
    *wheel = 13;
    *buttons = 14;
    return 305;
}
int32_t fake_set_mouse(int32_t x, int32_t y, int32_t cursor) {
    calls += "set_mouse ";
    seen[0] = x;
    seen[1] = y;
    seen[2] = cursor;
    return 306;
}

// The console side, fed through the platform seam.
int32_t console_key_waiting() {
    return 0;
}
int32_t console_read_key_byte() {
    return 'c';
}
// Reports column 6 and success; the fallback test expects get_cursor_col to give 7 from this.
int32_t console_cursor_x(void*, int32_t* x) {
    *x = 6;
    return 1;
}
int32_t console_no_mouse() {
    return 0;
}
uint32_t console_no_title(char*, uint32_t) {
    return 0;
}

class Hooks : public ::testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        console_hooks = {};
        platform_ops = platform_defaults;
        platform_ops.key_waiting = console_key_waiting;
        platform_ops.read_key_byte = console_read_key_byte;
        platform_ops.cursor_x = console_cursor_x;
        platform_ops.mouse_button_count = console_no_mouse;
        platform_ops.get_console_title = console_no_title;
        mouse_button_count = -1;
        // With no console window, nothing has the focus, so the fallback is_key_down answers 0.
        console_window_handle = nullptr;
    }
    void TearDown() override {
        console_hooks = {};
        platform_ops = platform_defaults;
    }
    static void fill_hooks() {
        console_hooks.key_string = fake_key_string;
        console_hooks.wait_key = fake_wait_key;
        console_hooks.key_hit = fake_key_hit;
        console_hooks.get_cursor_col = fake_get_cursor_col;
        console_hooks.is_key_down = fake_is_key_down;
        console_hooks.get_mouse = fake_get_mouse;
        console_hooks.set_mouse = fake_set_mouse;
    }
};

TEST_F(Hooks, SetSlotsReceiveTheCallsAndTheirArguments) {
    fill_hooks();
    EXPECT_EQ(key_string(), &graphics_key);
    EXPECT_EQ(wait_key(), 301);
    EXPECT_EQ(key_hit(), 302);
    EXPECT_EQ(get_cursor_col(), 303);
    EXPECT_EQ(is_key_down(75), 304);
    EXPECT_EQ(seen[0], 75);
    int32_t x = 0, y = 0, wheel = 0, buttons = 0;
    EXPECT_EQ(get_mouse(&x, &y, &wheel, &buttons), 305);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 12);
    EXPECT_EQ(wheel, 13);
    EXPECT_EQ(buttons, 14);
    EXPECT_EQ(set_mouse(-4, 9, 1), 306);
    EXPECT_EQ(seen[0], -4);
    EXPECT_EQ(seen[1], 9);
    EXPECT_EQ(seen[2], 1);
    EXPECT_EQ(calls, "key_string wait_key key_hit get_cursor_col is_key_down get_mouse set_mouse ");
}

TEST_F(Hooks, ClearedSlotsFallBackToTheConsole) {
    fill_hooks();
    // Assigning an empty struct clears every slot at once, as if the graphics side had never been
    // installed.
    console_hooks = {};  // back to text mode

    EXPECT_EQ(key_string(), &empty_string);  // the console has no key waiting
    EXPECT_EQ(wait_key(), 'c');
    EXPECT_EQ(key_hit(), 0);
    EXPECT_EQ(get_cursor_col(), 7);
    EXPECT_EQ(is_key_down(75), 0);  // no console window to have the focus in the tests
    int32_t x = 0, y = 0, wheel = 0, buttons = 0;
    // The error number is cleared first, so the 1 checked afterwards can only come from this mouse
    // call.
    set_error_number(0);
    EXPECT_EQ(get_mouse(&x, &y, &wheel, &buttons), 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(buttons, -1);
    EXPECT_EQ(get_error_number(), 1);
    set_error_number(0);
    EXPECT_EQ(set_mouse(1, 2, 0), 1);
    EXPECT_EQ(get_error_number(), 1);
    EXPECT_EQ(calls, "");
}

TEST_F(Hooks, EachSlotIsTestedOnItsOwn) {
    // Only the key-hit slot set: the other operations still reach the console.
    console_hooks.key_hit = fake_key_hit;
    EXPECT_EQ(key_hit(), 302);
    EXPECT_EQ(wait_key(), 'c');
    EXPECT_EQ(get_cursor_col(), 7);
    // Only the slot that was set appears in the record; the other two calls never reached a fake.
    EXPECT_EQ(calls, "key_hit ");
}

}  // namespace
