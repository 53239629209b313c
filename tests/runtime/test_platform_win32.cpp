// The runtime's Windows seam on a real console (the console host of the platform, a console of
// the test's own): key bytes from key records, mouse records with the console's input mode, the
// cursor column, the console's title and window, the clock, the sleep and the x87 control word.
#include <float.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

KEY_EVENT_RECORD key_record(bool down, WORD virtual_key, WORD scan_code, char character, DWORD control = 0) {
    KEY_EVENT_RECORD key{};
    key.bKeyDown = down;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtual_key;
    key.wVirtualScanCode = scan_code;
    key.uChar.AsciiChar = character;
    key.dwControlKeyState = control;
    return key;
}

// A console of the test's own, with its input and output opened by name: the records a test
// writes into its input are what the console's own keyboard and mouse would put there.
class Win32Console : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << GetLastError();
        input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
        output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(input, INVALID_HANDLE_VALUE);
        ASSERT_NE(output, INVALID_HANDLE_VALUE);
    }
    static void TearDownTestSuite() {
        CloseHandle(input);
        CloseHandle(output);
        FreeConsole();
    }
    void SetUp() override {
        platform_ops = platform_defaults;
        FlushConsoleInputBuffer(input);
        saved_input = console_input_handle;
        saved_output = console_output_handle;
        console_input_handle = input;
        console_output_handle = output;
        mouse_button_count = -1;
        console_mouse_x = console_mouse_y = console_mouse_wheel = console_mouse_buttons = 0;
        console_window_handle = nullptr;
    }
    void TearDown() override {
        FlushConsoleInputBuffer(input);
        console_input_handle = saved_input;
        console_output_handle = saved_output;
        console_window_handle = nullptr;
    }
    static void write_records(const std::vector<INPUT_RECORD>& records) {
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputA(input, records.data(), static_cast<DWORD>(records.size()), &written));
        ASSERT_EQ(written, records.size());
    }
    static void press(WORD virtual_key, WORD scan_code, char character, DWORD control = 0) {
        INPUT_RECORD down{};
        down.EventType = KEY_EVENT;
        down.Event.KeyEvent = key_record(true, virtual_key, scan_code, character, control);
        INPUT_RECORD up = down;
        up.Event.KeyEvent.bKeyDown = FALSE;
        write_records({down, up});
    }
    static INPUT_RECORD mouse(SHORT x, SHORT y, DWORD buttons, DWORD flags = 0) {
        INPUT_RECORD record{};
        record.EventType = MOUSE_EVENT;
        record.Event.MouseEvent.dwMousePosition = {x, y};
        record.Event.MouseEvent.dwButtonState = buttons;
        record.Event.MouseEvent.dwEventFlags = flags;
        return record;
    }

    static inline HANDLE input = INVALID_HANDLE_VALUE;
    static inline HANDLE output = INVALID_HANDLE_VALUE;
    void* saved_input = nullptr;
    void* saved_output = nullptr;
};

std::string take_key_string() {
    StringDesc* s = console_key_string();
    std::string text = s->data ? std::string(s->data, s->length & STRING_LENGTH_MASK) : std::string();
    release_temp_string(s);
    return text;
}

// The keys are read only while one is waiting: a read of a key that never came would wait for
// the keyboard. (The platform's C library under Wine gives no bytes for the function keys, and
// counts an extended key as waiting only when a character key follows it, which is why the
// extended keys here are cursor keys with a character behind them.)
TEST_F(Win32Console, KeyRecordsBecomeKeyBytes) {
    EXPECT_EQ(platform_ops.key_waiting(), 0);
    press('Q', 0x10, 'q');
    press(VK_LEFT, 0x4B, 0, ENHANCED_KEY);
    press(VK_RETURN, 0x1C, '\r');
    press(VK_DOWN, 0x50, 0, ENHANCED_KEY);
    press('Z', 0x2C, 'z');
    std::vector<std::string> keys;
    while (platform_ops.key_waiting() != 0 && keys.size() < 3) {
        keys.push_back(take_key_string());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"q", "\xFF\x4B", "\r"}));  // the arrow's prefix 0xE0 as 0xFF
    ASSERT_NE(platform_ops.key_waiting(), 0);
    EXPECT_EQ(console_wait_key(), 0x50);  // the code alone, after its prefix
    ASSERT_NE(platform_ops.key_waiting(), 0);
    EXPECT_EQ(console_wait_key(), 'z');
    EXPECT_EQ(platform_ops.key_waiting(), 0);
    EXPECT_EQ(platform_ops.key_input_ended(), 0) << "a console can always send another key";
}

TEST_F(Win32Console, MouseRecordsAndTheConsolesInputMode) {
    uint32_t mode = 0;
    ASSERT_NE(platform_ops.get_console_mode(input, &mode), 0);
    ASSERT_NE(platform_ops.set_console_mode(input, mode & ~CONSOLE_ENABLE_MOUSE_INPUT), 0);

    // One record per call, whatever its kind.
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent = key_record(true, 'A', 0x1E, 'a');
    write_records({mouse(5, 7, 0x9), mouse(0, 0, 0xFF880000, MOUSE_WHEELED), key});
    ConsoleInputRecord record{};
    ASSERT_EQ(platform_ops.take_input_record(input, &record), 1);
    EXPECT_EQ(record.is_mouse, 1);
    EXPECT_EQ(record.x, 5);
    EXPECT_EQ(record.y, 7);
    EXPECT_EQ(record.button_state, 0x9u);
    EXPECT_EQ(record.event_flags, 0u);
    ASSERT_EQ(platform_ops.take_input_record(input, &record), 1);
    EXPECT_EQ(record.is_mouse, 1);
    EXPECT_EQ(record.event_flags, CONSOLE_MOUSE_WHEELED);
    EXPECT_EQ(record.button_state, 0xFF880000u);
    ASSERT_EQ(platform_ops.take_input_record(input, &record), 1);
    EXPECT_EQ(record.is_mouse, 0);
    EXPECT_EQ(platform_ops.take_input_record(input, &record), 0) << "nothing waiting";

    // Through the runtime: the first call switches mouse input on, keeping the other bits.
    if (platform_ops.mouse_button_count() == 0) {
        GTEST_SKIP() << "the window system reports no mouse";
    }
    write_records({mouse(12, 3, 0x2)});
    int32_t x = -1, y = -1, wheel = -1, buttons = -1;
    EXPECT_EQ(console_get_mouse(&x, &y, &wheel, &buttons), 0);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(wheel, 0);
    EXPECT_EQ(buttons, 2);
    uint32_t now = 0;
    ASSERT_NE(platform_ops.get_console_mode(input, &now), 0);
    EXPECT_EQ(now, (mode & ~CONSOLE_ENABLE_MOUSE_INPUT) | CONSOLE_ENABLE_MOUSE_INPUT);
    ASSERT_NE(platform_ops.set_console_mode(input, mode), 0);
}

TEST_F(Win32Console, CursorColumnFollowsTheOutput) {
    ASSERT_TRUE(SetConsoleCursorPosition(output, COORD{0, 2}));
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleA(output, "abc", 3, &written, nullptr));
    int32_t column = -1;
    ASSERT_NE(platform_ops.cursor_x(output, &column), 0);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(console_get_cursor_col(), 4);  // 1-based
    ASSERT_TRUE(SetConsoleCursorPosition(output, COORD{17, 4}));
    EXPECT_EQ(console_get_cursor_col(), 18);
    EXPECT_EQ(platform_ops.cursor_x(nullptr, &column), 0) << "no console behind the handle";
}

TEST_F(Win32Console, TitleAndWindowOfTheConsole) {
    ASSERT_NE(platform_ops.set_console_title("tileview console test"), 0);
    char title[64] = "";
    EXPECT_EQ(platform_ops.get_console_title(title, sizeof title), 21u);
    EXPECT_STREQ(title, "tileview console test");
    // The runtime finds the console's window by a title of its own for a moment, and puts the
    // title back.
    const HWND window = GetConsoleWindow();
    ASSERT_NE(window, nullptr) << "the console has no window";
    EXPECT_EQ(console_window(), window);
    title[0] = 0;
    platform_ops.get_console_title(title, sizeof title);
    EXPECT_STREQ(title, "tileview console test");
}

TEST(Win32Platform, ClockSleepAndFloatControl) {
    int64_t frequency = 0;
    ASSERT_NE(platform_ops.performance_frequency(&frequency), 0);
    EXPECT_GT(frequency, 0);
    const int64_t start = platform_ops.performance_counter();
    const uint32_t ticks = platform_ops.tick_count();
    platform_ops.sleep(20);
    const double slept_ms =
        1000.0 * static_cast<double>(platform_ops.performance_counter() - start) / static_cast<double>(frequency);
    EXPECT_GE(slept_ms, 19.5);
    EXPECT_LT(slept_ms, 2000.0);
    EXPECT_GE(platform_ops.tick_count() - ticks, 15u);

    // Round to nearest with a 64-bit mantissa, whatever the control word was.
    _controlfp(_PC_53 | _RC_CHOP, _MCW_PC | _MCW_RC);
    platform_ops.set_float_control();
    const unsigned int control = _controlfp(0, 0);
    EXPECT_EQ(control & _MCW_PC, static_cast<unsigned int>(_PC_64));
    EXPECT_EQ(control & _MCW_RC, static_cast<unsigned int>(_RC_NEAR));
}

}  // namespace
