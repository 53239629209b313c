/*
 * Tests the runtime's console layer with every platform call swapped in SetUp for a fake that
 * reads and records one global FakeConsole. Each test sets keys, titles, mouse records, timer
 * values or sleeps there, then checks what the console code took or asked for. Keys from the
 * graphics side arrive through console_hooks, which tests turn on with use_key_hooks; without them
 * only the console key bytes count. SetUp also resets the runtime globals that cache the console
 * window, mouse button count, timer source and output column, so each test repeats the first-use
 * steps. TearDown restores the platform defaults and checks that no temporary string was left
 * taken.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/hooks.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

// A console fed by the tests through the platform seam.
struct FakeConsole {
    // Bytes handed out in order by the console key reads; an extended key is two bytes, a prefix
    // of 0xE0 or 0x00 followed by the code.
    std::deque<int32_t> key_bytes;
    // Counted so tests can prove that testing for a key takes none.
    int32_t key_reads;
    bool input_ended;  // no console key comes after key_bytes

    // Current window title; set_console_title replaces it, so find_window sees the probe title
    // only while it is set.
    std::string title;
    bool title_readable;
    int32_t title_reads;
    std::vector<std::string> titles_set;
    // Returned only for the exact current title, and only when that title starts with the probe
    // prefix, so the console code must set its probe title before searching.
    void* window;  // found by any "_qz_console_title " title
    // Equal to window in SetUp, which means the console has the focus.
    void* foreground;
    // Virtual keys reported as held; asked records every key queried, in order.
    std::set<int32_t> held;
    std::vector<int32_t> asked;

    // Button count reported by the platform; 0 means no mouse.
    int32_t buttons;
    int32_t button_asks;
    // Mode handed out on reads; modes_set records each mode written.
    uint32_t mode;
    std::vector<uint32_t> modes_set;
    // Input records handed out one per take, front first.
    std::deque<ConsoleInputRecord> records;

    int32_t cursor_x;
    bool cursor_known;

    // When false the performance counter is missing and the timer must fall back to the tick
    // count.
    bool has_frequency;
    int64_t frequency;
    int32_t frequency_asks;
    int64_t counter;
    uint32_t ticks;

    // Every sleep length asked for, in order.
    std::vector<uint32_t> sleeps;
    int32_t key_after_sleeps;  // a key arrives in the hook buffer after this many sleeps (0: never)

    // The graphics-side key buffer, seen through the key_hit and wait_key hooks.
    int32_t pending_keys;
    // Call counters for the three hooks.
    int32_t key_hit_calls;
    int32_t wait_key_calls;
    int32_t cursor_col_calls;
};
// The fakes take no context, so they share this one global; SetUp replaces it wholesale before
// each test.
FakeConsole fake;

int32_t fake_key_waiting() {
    return fake.key_bytes.empty() ? 0 : 1;
}
// Input counts as ended only after the queued bytes are used up.
int32_t fake_key_input_ended() {
    return fake.input_ended && fake.key_bytes.empty() ? 1 : 0;
}
// Returns -1 when the queue is empty.
int32_t fake_read_key_byte() {
    fake.key_reads++;
    if (fake.key_bytes.empty()) {
        return -1;
    }
    int32_t c = fake.key_bytes.front();
    fake.key_bytes.pop_front();
    return c;
}

// snprintf truncates to the buffer, but the full title length is returned; 0 stands for an
// unreadable title.
uint32_t fake_get_console_title(char* buffer, uint32_t size) {
    fake.title_reads++;
    if (!fake.title_readable) {
        return 0;
    }
    std::snprintf(buffer, size, "%s", fake.title.c_str());
    return static_cast<uint32_t>(fake.title.size());
}
int32_t fake_set_console_title(const char* title) {
    fake.titles_set.push_back(title);
    fake.title = title;
    return 1;
}
void* fake_find_window(const char* title) {
    // 18 is the length of the prefix "_qz_console_title ".
    bool ours = fake.title == title && std::strncmp(title, "_qz_console_title ", 18) == 0;
    return ours ? fake.window : nullptr;
}
void* fake_foreground_window() {
    return fake.foreground;
}
// Held keys report the high bit 0x8000 and the others report only 0x0001, so code that tests the
// whole value instead of the high bit would see every key as held.
int16_t fake_async_key_state(int32_t virtual_key) {
    fake.asked.push_back(virtual_key);
    // Bit 0 (pressed since the last call) must not count as held.
    return fake.held.count(virtual_key) ? static_cast<int16_t>(0x8000) : static_cast<int16_t>(0x0001);
}

int32_t fake_mouse_button_count() {
    fake.button_asks++;
    return fake.buttons;
}
int32_t fake_get_console_mode(void*, uint32_t* mode) {
    *mode = fake.mode;
    return 1;
}
int32_t fake_set_console_mode(void*, uint32_t mode) {
    fake.modes_set.push_back(mode);
    return 1;
}
// 0 means no record is waiting.
int32_t fake_take_input_record(void*, ConsoleInputRecord* record) {
    if (fake.records.empty()) {
        return 0;
    }
    *record = fake.records.front();
    fake.records.pop_front();
    return 1;
}
// 0 when the cursor position cannot be read.
int32_t fake_cursor_x(void*, int32_t* x) {
    if (!fake.cursor_known) {
        return 0;
    }
    *x = fake.cursor_x;
    return 1;
}

int32_t fake_performance_frequency(int64_t* frequency) {
    fake.frequency_asks++;
    if (!fake.has_frequency) {
        return 0;
    }
    *frequency = fake.frequency;
    return 1;
}
int64_t fake_performance_counter() {
    return fake.counter;
}
uint32_t fake_tick_count() {
    return fake.ticks;
}
void fake_sleep(uint32_t ms) {
    fake.sleeps.push_back(ms);
    // The count must equal exactly 100, so at most one guard key is queued per test.
    if (fake.sleeps.size() == 100 && fake.key_bytes.empty()) {
        fake.key_bytes.push_back('!');  // ends a wait for a console key that the test did not expect
    }
    // A graphics-side key appears once, on the sleep numbered key_after_sleeps.
    if (fake.key_after_sleeps != 0 && static_cast<int32_t>(fake.sleeps.size()) == fake.key_after_sleeps) {
        fake.pending_keys++;
    }
}

int32_t hook_key_hit() {
    fake.key_hit_calls++;
    return fake.pending_keys > 0 ? 1 : 0;
}
// Always returns 'k' and takes one pending key if there is one.
int32_t hook_wait_key() {
    fake.wait_key_calls++;
    if (fake.pending_keys > 0) {
        fake.pending_keys--;
    }
    return 'k';
}
int32_t hook_get_cursor_col() {
    fake.cursor_col_calls++;
    return 8;
}

class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reset to the defaults first, then set the few fields most tests need.
        fake = FakeConsole{};
        fake.title = "original title";
        fake.title_readable = true;
        fake.window = reinterpret_cast<void*>(0x1000);
        fake.foreground = fake.window;
        fake.has_frequency = true;
        // A counter of 2500 over a frequency of 1000 makes the first timer reading 2.5 seconds,
        // which the window probe title embeds.
        fake.frequency = 1000;
        fake.counter = 2500;

        // Keeps the default for every platform call not faked below; each fake listed reads or
        // records fake.
        platform_ops = platform_defaults;
        platform_ops.key_waiting = fake_key_waiting;
        platform_ops.read_key_byte = fake_read_key_byte;
        platform_ops.key_input_ended = fake_key_input_ended;
        platform_ops.foreground_window = fake_foreground_window;
        platform_ops.async_key_state = fake_async_key_state;
        platform_ops.get_console_title = fake_get_console_title;
        platform_ops.set_console_title = fake_set_console_title;
        platform_ops.find_window = fake_find_window;
        platform_ops.mouse_button_count = fake_mouse_button_count;
        platform_ops.get_console_mode = fake_get_console_mode;
        platform_ops.set_console_mode = fake_set_console_mode;
        platform_ops.take_input_record = fake_take_input_record;
        platform_ops.cursor_x = fake_cursor_x;
        platform_ops.performance_frequency = fake_performance_frequency;
        platform_ops.performance_counter = fake_performance_counter;
        platform_ops.tick_count = fake_tick_count;
        platform_ops.sleep = fake_sleep;

        console_hooks = {};
        // -1 leaves the button count unasked, so the mouse tests see exactly one ask.
        mouse_button_count = -1;
        console_mouse_x = console_mouse_y = console_mouse_wheel = console_mouse_buttons = 0;
        console_window_handle = nullptr;
        // Source 0 and scale 0 make the timer choose its source again on the first read.
        timer_source = 0;
        timer_scale = 0.0;
        // A zeroed record makes the first set_output_column set it up from the cursor column.
        console_output_record = {0, 0};
        // Taken after the resets so TearDown can compare against it.
        in_use_before = temp_string_pool.in_use;
    }
    void TearDown() override {
        // Puts the real platform calls back for the tests outside this fixture.
        platform_ops = platform_defaults;
        console_hooks = {};
        console_window_handle = nullptr;
        timer_source = 0;
        EXPECT_EQ(temp_string_pool.in_use, in_use_before) << "temporaries left in use";
    }
    // Lets sleep_ms see graphics-side keys through pending_keys.
    static void use_key_hooks() {
        console_hooks.key_hit = hook_key_hit;
        console_hooks.wait_key = hook_wait_key;
    }
    int32_t in_use_before = 0;
};

std::string bytes_of(const StringDesc* s) {
    // Temporary strings carry TEMP_STRING_FLAG in length, so masking gives the byte count.
    return std::string(s->data, s->length & STRING_LENGTH_MASK);
}

TEST_F(Console, KeyStringsCarryTheExtendedPrefixAsFF) {
    struct Case {
        std::vector<int32_t> console;
        std::string expected;
    };
    // Either prefix byte becomes 0xFF followed by the code, so an extended key is always two
    // bytes; 0xE5 alone is a plain character because it is neither 0xE0 nor 0x00.
    const Case cases[] = {
        {{'q'}, "q"},
        {{13}, "\r"},
        {{0xE0, 0x4B}, "\xFF\x4B"},  // left arrow
        {{0xE0, 0x48}, "\xFF\x48"},  // up arrow
        {{0x00, 0x3B}, "\xFF\x3B"},  // F1
        {{0xE0, 0x86}, "\xFF\x86"},  // F12
        {{0xE5}, "\xE5"},            // a character above 127 is not a prefix
    };
    for (const Case& c : cases) {
        fake.key_bytes.assign(c.console.begin(), c.console.end());
        StringDesc* s = key_string();
        ASSERT_NE(s, &empty_string);
        EXPECT_EQ(bytes_of(s), c.expected);
        EXPECT_EQ(s->length, static_cast<int32_t>(c.expected.size()) | TEMP_STRING_FLAG);
        // Every key string has capacity 36 and ends with a NUL.
        EXPECT_EQ(s->capacity, 36);
        EXPECT_EQ(s->data[c.expected.size()], '\0');
        EXPECT_TRUE(fake.key_bytes.empty());
        // Returned to the pool so the next case and TearDown see it free.
        EXPECT_EQ(release_temp_string(s), 0);
    }
}

TEST_F(Console, KeyStringOfTheLeftArrowSortsBelowCharacters) {
    fake.key_bytes = {0xE0, 0x4B};
    char q[] = "q";
    // The leading 0xFF does not make the key string sort above "q"; compare_strings releases the
    // temporary it was given, so no release follows.
    EXPECT_EQ(compare_strings(key_string(), -1, q, 0), -1);  // releases the temporary
}

TEST_F(Console, NoKeyGivesTheEmptyStringAndTakesNoTemporary) {
    int32_t in_use = temp_string_pool.in_use;
    // Without a waiting key no byte is read and no temporary is taken.
    EXPECT_EQ(key_string(), &empty_string);
    EXPECT_EQ(temp_string_pool.in_use, in_use);
    EXPECT_EQ(fake.key_reads, 0);
}

TEST_F(Console, ExhaustedPoolGivesTheEmptyStringAndLosesTheKey) {
    std::vector<StringDesc*> taken;
    // Drains the pool until acquire_temp_string returns null.
    while (StringDesc* s = acquire_temp_string()) {
        taken.push_back(s);
    }
    fake.key_bytes = {0xE0, 0x50};
    // Both key bytes are still read and dropped, although no string can carry them.
    EXPECT_EQ(key_string(), &empty_string);
    EXPECT_TRUE(fake.key_bytes.empty());
    // Given back so the in-use check in TearDown holds.
    for (StringDesc* s : taken) {
        release_temp_string(s);
    }
}

TEST_F(Console, WaitKeyGivesTheExtendedCodeAlone) {
    struct Case {
        std::vector<int32_t> console;
        int32_t expected;
    };
    // Only the code after the prefix is returned: the left arrow gives 0x4B, the same value as
    // 'K', and F1 gives 0x3B.
    const Case cases[] = {{{'a'}, 'a'}, {{27}, 27}, {{0xE0, 0x4B}, 0x4B}, {{0x00, 0x3B}, 0x3B}};
    for (const Case& c : cases) {
        fake.key_bytes.assign(c.console.begin(), c.console.end());
        EXPECT_EQ(wait_key(), c.expected);
        EXPECT_TRUE(fake.key_bytes.empty());
    }
}

TEST_F(Console, KeyHitIsTheConsoleKeyTest) {
    EXPECT_EQ(key_hit(), 0);
    fake.key_bytes = {'x'};
    EXPECT_NE(key_hit(), 0);
    // key_hit only tests, so the key stays for a later read.
    EXPECT_EQ(fake.key_reads, 0);  // testing takes nothing
}

TEST_F(Console, IsKeyDownLooksUpBothVirtualKeys) {
    struct Case {
        int32_t scancode;
        std::set<int32_t> held;
        int32_t expected;
    };
    // Scancodes go through the table to at most two virtual keys, so 75 counts as held through
    // VK_LEFT or VK_NUMPAD4. 74 has no row, so a held VK_SUBTRACT does not count. Scancode 0 stays
    // 0 even with virtual key 0 held. 128, -1 and 256+75 are not reduced into range.
    const Case cases[] = {
        {75, {VK_LEFT}, 1},   {75, {VK_NUMPAD4}, 1},  {75, {}, 0},         {75, {VK_RIGHT}, 0},
        {72, {VK_UP}, 1},     {1, {VK_ESCAPE}, 1},    {54, {VK_SHIFT}, 1}, {12, {VK_SUBTRACT}, 1},
        {53, {VK_DIVIDE}, 1}, {74, {VK_SUBTRACT}, 0},  // no row
        {0, {0}, 0},          {128, {}, 0},           {-1, {}, 0},         {256 + 75, {VK_LEFT}, 0},
    };
    for (const Case& c : cases) {
        fake.held = c.held;
        EXPECT_EQ(is_key_down(c.scancode), c.expected) << "scancode " << c.scancode;
    }
    // The second virtual key is asked even when it is 0.
    fake.asked.clear();
    is_key_down(1);
    EXPECT_EQ(fake.asked, (std::vector<int32_t>{VK_ESCAPE, 0}));
}

TEST_F(Console, IsKeyDownOnlyWhileTheConsoleHasTheFocus) {
    fake.held = {VK_LEFT};
    EXPECT_EQ(is_key_down(75), 1);
    // Another window in the foreground, or none at all, means no key is down whatever is held.
    fake.foreground = reinterpret_cast<void*>(0x2000);
    EXPECT_EQ(is_key_down(75), 0);
    fake.foreground = nullptr;
    EXPECT_EQ(is_key_down(75), 0);
}

TEST_F(Console, ConsoleWindowIsFoundByAUniqueTitleAndCached) {
    // The lookup reads the title, sets a probe title made from the prefix and the timer reading
    // printed with six decimals, finds the window by it, then restores the saved title.
    EXPECT_EQ(console_window(), fake.window);
    ASSERT_EQ(fake.titles_set.size(), 2u);
    EXPECT_EQ(fake.titles_set[0], "_qz_console_title 2.500000");  // the timer reads 2500 / 1000
    EXPECT_EQ(fake.titles_set[1], "original title");
    EXPECT_EQ(console_window_handle, fake.window);

    // The handle is cached in console_window_handle, so the second call reads and sets no title.
    EXPECT_EQ(console_window(), fake.window);
    EXPECT_EQ(fake.title_reads, 1);
    EXPECT_EQ(fake.titles_set.size(), 2u);
}

TEST_F(Console, ConsoleWindowNotFoundIsRetried) {
    fake.window = nullptr;
    EXPECT_EQ(console_window(), nullptr);
    // The original title comes back even when the search fails, and nothing is cached, so the next
    // call reads the title again.
    EXPECT_EQ(fake.title, "original title");
    fake.window = reinterpret_cast<void*>(0x3000);
    fake.foreground = fake.window;
    EXPECT_EQ(console_window(), fake.window);
    EXPECT_EQ(fake.title_reads, 2);
}

TEST_F(Console, UnreadableTitleMeansNoWindowAndNoKeys) {
    fake.title_readable = false;
    fake.held = {VK_LEFT};
    // With no readable title no probe is set, and is_key_down queries no key state once no window
    // is found.
    EXPECT_EQ(console_window(), nullptr);
    EXPECT_TRUE(fake.titles_set.empty());
    EXPECT_EQ(is_key_down(75), 0);
    EXPECT_TRUE(fake.asked.empty());
}

TEST_F(Console, NoMouseGivesMinusOnesAndError1) {
    fake.buttons = 0;
    int32_t x = 5, y = 5, wheel = 5, buttons = 5;
    for (int32_t call = 0; call < 2; call++) {
        set_error_number(0);
        // Each call returns 1, sets error 1 and writes -1 to every output.
        EXPECT_EQ(get_mouse(&x, &y, &wheel, &buttons), 1);
        EXPECT_EQ(get_error_number(), 1);
        EXPECT_EQ(x, -1);
        EXPECT_EQ(y, -1);
        EXPECT_EQ(wheel, -1);
        EXPECT_EQ(buttons, -1);
    }
    // The button count is asked on the first call only, and the console mode is never switched
    // without a mouse.
    EXPECT_EQ(fake.button_asks, 1);  // decided once
    EXPECT_TRUE(fake.modes_set.empty());
    // Null outputs are accepted.
    EXPECT_EQ(get_mouse(nullptr, nullptr, nullptr, nullptr), 1);
}

// A record whose first field is 1; the test below uses 0 for a keyboard record.
ConsoleInputRecord mouse_at(int16_t x, int16_t y, uint32_t buttons) {
    return {1, x, y, buttons, 0};
}
// The wheel amount rides in the high 16 bits of the button state, with the wheeled flag set.
ConsoleInputRecord wheel(uint32_t button_state) {
    return {1, 0, 0, button_state, CONSOLE_MOUSE_WHEELED};
}

TEST_F(Console, MouseRecordsAreTakenOneAtATime) {
    fake.buttons = 3;
    // Mode 0x0007 is written back as 0x0017: bit 0x0010 is added and the other bits are kept.
    fake.mode = 0x0007;
    fake.records = {
        mouse_at(5, 7, 0x9),  // left button plus a bit outside the three buttons
        wheel(0xFF880000),    // toward the user
        wheel(0xFF880000),
        wheel(0x00780000),                      // away from the user
        ConsoleInputRecord{0, 99, 99, 0x7, 0},  // a keyboard record, consumed too
        mouse_at(-3, 2, 0x4),
    };
    struct Expected {
        int32_t x, y, wheel, buttons;
    };
    // Each call takes one record. Buttons keep the low three bits, so 0x9 gives 1. A high word of
    // 0xFF88, which is -120 as a signed 16-bit value, lowers the wheel count by 1, and 0x0078
    // raises it by 1, giving 0, -1, -2, -1. The keyboard record changes nothing but is used up.
    const Expected steps[] = {
        {5, 7, 0, 1},  {5, 7, -1, 1},  {5, 7, -2, 1},  {5, 7, -1, 1},
        {5, 7, -1, 1}, {-3, 2, -1, 4}, {-3, 2, -1, 4},  // nothing waiting: the last values
    };
    size_t left = fake.records.size();
    for (const Expected& e : steps) {
        int32_t x = 0, y = 0, w = 0, b = 0;
        EXPECT_EQ(get_mouse(&x, &y, &w, &b), 0);
        EXPECT_EQ(x, e.x);
        EXPECT_EQ(y, e.y);
        EXPECT_EQ(w, e.wheel);
        EXPECT_EQ(b, e.buttons);
        // One record fewer per call, down to 0.
        left = left > 0 ? left - 1 : 0;
        EXPECT_EQ(fake.records.size(), left);
    }
    // Mouse input was switched on once, keeping the other mode bits.
    EXPECT_EQ(fake.modes_set, (std::vector<uint32_t>{0x0017}));
    EXPECT_EQ(fake.button_asks, 1);
}

TEST_F(Console, SetMouseIsAlwaysError1) {
    // Every cursor value gives code 1 and error 1.
    for (int32_t cursor : {0, 1, -1}) {
        set_error_number(0);
        EXPECT_EQ(set_mouse(10, 20, cursor), 1);
        EXPECT_EQ(get_error_number(), 1);
    }
}

TEST_F(Console, CursorColumnIsOneBased) {
    fake.cursor_known = true;
    fake.cursor_x = 9;
    // The platform column counts from 0, so 9 reads as 10; an unreadable cursor gives column 1.
    EXPECT_EQ(get_cursor_col(), 10);
    fake.cursor_known = false;
    EXPECT_EQ(get_cursor_col(), 1);
}

TEST_F(Console, TimerUsesThePerformanceCounterWhenThereIsOne) {
    // 2500 over 1000 is 2.5; source 2 marks the performance counter, and the scale of 1/1000 is
    // kept.
    EXPECT_DOUBLE_EQ(timer_seconds(), 2.5);
    EXPECT_EQ(timer_source, 2);
    EXPECT_DOUBLE_EQ(timer_scale, 0.001);
    fake.counter = 4000;
    EXPECT_DOUBLE_EQ(timer_seconds(), 4.0);
    // The frequency is asked once, and the scale is reused for 4000 / 1000.
    EXPECT_EQ(fake.frequency_asks, 1);
}

TEST_F(Console, TimerFallsBackToTheTickCount) {
    fake.has_frequency = false;
    fake.ticks = 4000;
    // Without a frequency the millisecond tick count is used, marked as source 1.
    EXPECT_DOUBLE_EQ(timer_seconds(), 4.0);
    EXPECT_EQ(timer_source, 1);
    fake.ticks = 0xFFFFFFFF;  // read as unsigned
    // 0xFFFFFFFF ticks is 4294967295 ms; read as signed it would be -1 ms.
    EXPECT_DOUBLE_EQ(timer_seconds(), 4294967.295);
    EXPECT_EQ(fake.frequency_asks, 1);
}

TEST_F(Console, TimerOfThePlatformDoesNotGoBack) {
    // With the real platform calls, readings must never decrease and some source must be chosen.
    platform_ops = platform_defaults;
    double previous = timer_seconds();
    for (int32_t i = 0; i < 1000; i++) {
        double now = timer_seconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_NE(timer_source, 0);
}

TEST_F(Console, SleepSlices) {
    use_key_hooks();
    struct Case {
        int32_t ms;
        std::vector<uint32_t> sleeps;
        int32_t key_tests;
    };
    // 1000 ms is twenty 50 ms slices.
    std::vector<uint32_t> twenty_slices(20, 50);
    // Zero and negative lengths other than -1 do not sleep. Under 100 ms the whole length is one
    // sleep with no key test. From 100 ms up, sleeps come in 50 ms slices with the remainder last,
    // so 151 gives 50, 50, 50, 1. The key is tested once fewer times than there are slices.
    const Case cases[] = {
        {0, {}, 0},
        {-5, {}, 0},
        {INT32_MIN, {}, 0},
        {1, {1}, 0},
        {20, {20}, 0},
        {99, {99}, 0},
        {100, {50, 50}, 1},
        {130, {50, 50, 30}, 2},
        {151, {50, 50, 50, 1}, 3},
        {1000, twenty_slices, 19},
    };
    for (const Case& c : cases) {
        fake.sleeps.clear();
        fake.key_hit_calls = 0;
        sleep_ms(c.ms);
        EXPECT_EQ(fake.sleeps, c.sleeps) << c.ms << " ms";
        EXPECT_EQ(fake.key_hit_calls, c.key_tests) << c.ms << " ms";
    }
}

TEST_F(Console, ShortSleepsIgnoreKeys) {
    use_key_hooks();
    fake.pending_keys = 1;
    sleep_ms(20);
    // A waiting key neither shortens nor skips a sleep under 100 ms.
    EXPECT_EQ(fake.sleeps, (std::vector<uint32_t>{20}));
    EXPECT_EQ(fake.key_hit_calls, 0);
}

TEST_F(Console, LongSleepEndsWhenAKeyArrivesAndLeavesIt) {
    use_key_hooks();
    fake.key_after_sleeps = 3;
    sleep_ms(1000);
    // The key arrives during the third sleep, so sleeping stops after it without taking the key.
    EXPECT_EQ(fake.sleeps, (std::vector<uint32_t>{50, 50, 50}));
    EXPECT_EQ(fake.pending_keys, 1);
    EXPECT_EQ(fake.wait_key_calls, 0);

    fake.sleeps.clear();
    sleep_ms(1000);  // the key is still there: no sleep at all
    EXPECT_TRUE(fake.sleeps.empty());
}

TEST_F(Console, SleepForAKeyDropsWaitingKeysAndWaitsForANewOne) {
    use_key_hooks();
    fake.input_ended = true;  // the graphics window's keys do not depend on the console's input
    fake.pending_keys = 2;
    fake.key_after_sleeps = 2;
    // -1 waits for a new key: the two waiting keys are first taken through wait_key, then 50 ms
    // slices run until the key that arrives after the second sleep, which is left in place.
    sleep_ms(-1);
    EXPECT_EQ(fake.wait_key_calls, 2);
    EXPECT_EQ(fake.sleeps, (std::vector<uint32_t>{50, 50}));
    EXPECT_EQ(fake.pending_keys, 1);  // the new key stays
}

TEST_F(Console, SleepForAKeyEndsWhenTheConsoleInputHasEnded) {
    fake.key_bytes = {'a', 0xE0, 0x48};
    fake.input_ended = true;
    // Without hooks, -1 reads and drops the console bytes, including the two-byte up arrow, and
    // returns without sleeping once the input has ended.
    sleep_ms(-1);
    EXPECT_TRUE(fake.key_bytes.empty());  // the waiting keys were dropped
    EXPECT_TRUE(fake.sleeps.empty());
}

TEST_F(Console, SleepWithoutHooksTestsTheConsoleKeys) {
    fake.key_bytes = {'z'};
    // Without hooks a waiting console key ends a long sleep before any slice, and the key is not
    // read.
    sleep_ms(500);
    EXPECT_TRUE(fake.sleeps.empty());
    EXPECT_EQ(fake.key_bytes.size(), 1u);
}

TEST_F(Console, OutputColumnRecordOfTheConsole) {
    // The record is set up once, on first use, from the cursor column.
    console_hooks.get_cursor_col = hook_get_cursor_col;
    // A record that is not set up yet reads as -1.
    EXPECT_EQ(output_column(0), -1);
    // Setting a column first sets up the record, which calls the cursor-column hook once; the
    // written column 3 then replaces that start value.
    set_output_column(0, 3);
    EXPECT_EQ(fake.cursor_col_calls, 1);
    EXPECT_EQ(output_column(0), 3);
    set_output_column(0, 10);
    EXPECT_EQ(fake.cursor_col_calls, 1);
    EXPECT_EQ(output_column(0), 10);
    // Only record 0 exists, so setting file 2 is ignored and reading it gives -1.
    set_output_column(2, 5);  // no such file
    EXPECT_EQ(output_column(2), -1);
    EXPECT_EQ(output_column(0), 10);
}

TEST(ScancodeTable, RowsAndEnd) {
    // The table ends with a row whose scancode is 0, placed right after SCANCODE_TABLE_ROWS rows.
    EXPECT_EQ(scancode_vk_table[SCANCODE_TABLE_ROWS].scancode, 0);
    std::set<int32_t> present;
    for (int32_t i = 0; i < SCANCODE_TABLE_ROWS; i++) {
        const ScancodeKeys& row = scancode_vk_table[i];
        ASSERT_NE(row.scancode, 0) << "row " << i;
        // Rows rise strictly, so no scancode appears twice.
        if (i > 0) {
            EXPECT_GT(row.scancode, scancode_vk_table[i - 1].scancode);
        }
        EXPECT_NE(row.virtual_key, 0);
        present.insert(row.scancode);
    }
    // Scancodes with no row, such as 74, leave is_key_down at 0.
    for (int32_t missing : {74, 76, 84, 85, 86, 89, 100, 124}) {
        EXPECT_EQ(present.count(missing), 0u) << missing;
    }

    struct Row {
        int32_t scancode, first, second;
    };
    // The virtual-key numbers of the Windows keyboard layer.
    const Row rows[] = {
        {1, 0x1B, 0},     {2, '1', 0},      {10, '9', 0},  {11, '0', 0},     {12, 0xBD, 0x6D}, {13, 0xBB, 0},
        {14, 0x08, 0},    {15, 0x09, 0},    {16, 'Q', 0},  {26, 0xDB, 0},    {27, 0xDD, 0},    {28, 0x0D, 0},
        {29, 0x11, 0},    {30, 'A', 0},     {39, 0xBA, 0}, {40, 0xDE, 0},    {41, 0xC0, 0},    {42, 0x10, 0},
        {43, 0xDC, 0},    {44, 'Z', 0},     {50, 'M', 0},  {51, 0xBC, 0},    {52, 0xBE, 0},    {53, 0xBF, 0x6F},
        {54, 0x10, 0},    {55, 0x6A, 0},    {56, 0x12, 0}, {57, 0x20, 0},    {58, 0x14, 0},    {59, 0x70, 0},
        {68, 0x79, 0},    {69, 0x90, 0},    {70, 0x91, 0}, {71, 0x24, 0x67}, {72, 0x26, 0x68}, {73, 0x21, 0x69},
        {75, 0x25, 0x64}, {77, 0x27, 0x66}, {78, 0x6B, 0}, {79, 0x23, 0x61}, {80, 0x28, 0x62}, {81, 0x22, 0x63},
        {82, 0x2D, 0x60}, {83, 0x2E, 0x6E}, {87, 0x7A, 0}, {88, 0x7B, 0},    {125, 0x5B, 0},   {126, 0x5C, 0},
        {127, 0x5D, 0},
    };
    for (const Row& expected : rows) {
        const ScancodeKeys* row = scancode_vk_table;
        // A linear search stops at the end row, whose scancode 0 fails the ASSERT for any expected
        // row that is missing.
        while (row->scancode != 0 && row->scancode != expected.scancode) {
            row++;
        }
        ASSERT_EQ(row->scancode, expected.scancode);
        EXPECT_EQ(row->virtual_key, expected.first) << "scancode " << expected.scancode;
        EXPECT_EQ(row->second_virtual_key, expected.second) << "scancode " << expected.scancode;
    }
}

}  // namespace
