// The window layer on a real Windows window system: the class, the window procedure, keys,
// mouse, palette staging, retrace pacing and the update-thread handshake.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/drivers/win32/window.h"
#include "gfx/input.h"
#include "gfx/screen_info.h"
#include "tests/gfx/drivers/hand_state.h"
#include "tests/gfx/drivers/win32/key_flood.h"
#include "tests/gfx/drivers/win32/window_class.h"
#include "tests/wait_for.h"

namespace {

// Routines of a driver made for these tests: they count their calls and can be told to fail.
struct TestRoutines {
    // Bumped on every window_init call, including the ones made to fail.
    std::atomic<int32_t> inits{0};
    std::atomic<int32_t> exits{0};
    std::atomic<int32_t> frames{0};
    // Checked and decremented before the window is made, so a failing call never creates a window.
    std::atomic<int32_t> failures_left{0};  // this many window_init calls fail
    // The thread that last ran window_init; the update-thread test compares it with exit_thread to
    // see that both ran on the same thread.
    DWORD init_thread = 0;
    DWORD exit_thread = 0;
    // Only the window-procedure tests read this vector, where every call runs on the test thread.
    std::vector<std::string> calls;  // "init", "exit" in order (single-threaded uses only)
};
// Points at the TestRoutines of the running test; use_test_routines sets it before any routine can
// be called.
TestRoutines* routines = nullptr;

// Succeeds only when window_state.window is set afterwards. It reuses a window that is already
// there, so the window stays the same across toggles.
int32_t test_window_init() {
    ++routines->inits;
    routines->init_thread = GetCurrentThreadId();
    // The call is recorded before any failure, so r.calls and r.inits count failed attempts too.
    routines->calls.push_back("init");
    if (routines->failures_left > 0) {
        --routines->failures_left;
        return -1;
    }
    if (!window_state.window) {
        window_state.window = CreateWindowExA(0, window_state.class_name, window_state.title, WS_OVERLAPPEDWINDOW, 0, 0,
                                              200, 100, nullptr, nullptr, window_state.instance, nullptr);
    }
    return window_state.window ? 0 : -1;
}

// Only counts and records: destroying the window is left to test_update_thread or to the fixture's
// TearDown.
void test_window_exit() {
    ++routines->exits;
    routines->exit_thread = GetCurrentThreadId();
    routines->calls.push_back("exit");
}

void test_frame() {
    ++routines->frames;
}

// Runs as the body of the update thread: window_update_loop gets the start event and test_frame as
// its per-frame routine.
void test_update_thread(HANDLE start_event) {
    window_update_loop(start_event, test_frame);
    // The thread made the window, so it destroys it.
    if (window_state.window) {
        DestroyWindow(window_state.window);
        window_state.window = nullptr;
    }
}

// Zeroing the whole window_state first means each test starts with no window, class or flags left
// over from an earlier test.
void use_test_routines(TestRoutines& r) {
    routines = &r;
    std::memset(&window_state, 0, sizeof window_state);
    window_state.window_init = test_window_init;
    window_state.window_exit = test_window_exit;
    window_state.update_thread = test_update_thread;
}

// Reads the system's screen-saver flag, so the update-thread test can see it switched off while
// the layer runs and restored after.
BOOL screensaver_active() {
    BOOL active = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    return active;
}

// A started window layer in OpenGL fashion (no update thread), with a window of its class made
// on this thread, active, and a hand-made graphics state.
class WindowProcTest : public ::testing::Test {
  protected:
    // With update_thread cleared, window_layer_init takes the OpenGL path and starts no thread.
    // The window is then made on the test thread, so SendMessageA calls window_proc directly and
    // synchronously.
    void SetUp() override {
        use_test_routines(r);
        // use_test_routines set an update thread; it must be cleared before window_layer_init, or
        // the layer would start a thread.
        window_state.update_thread = nullptr;
        ASSERT_EQ(window_layer_init("Test title", 64, 48, 32, 0, MODE_OPENGL), 0);
        window_state.window = CreateWindowExA(0, window_state.class_name, "Test title", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                              100, nullptr, nullptr, window_state.instance, nullptr);
        ASSERT_NE(window_state.window, nullptr);
        // Forces the window to count as active, whatever the focus, because key and toggle
        // handling is skipped for an inactive window.
        window_state.is_active = -1;
        // Drains any codes left in the key ring, so each test sees only the keys it sends.
        take_keys();
        // Clears whatever window_layer_init recorded, so tests compare only the calls their own
        // messages cause.
        r.calls.clear();
    }
    void TearDown() override {
        // An all-zero keyboard state undoes the shift that KeysTranslateToCodes sets, so it cannot
        // leak into the next test.
        BYTE keyboard[256] = {};
        SetKeyboardState(keyboard);
        // The window is destroyed before window_layer_exit, because a class that still has windows
        // cannot be unregistered.
        DestroyWindow(window_state.window);
        window_state.window = nullptr;
        window_layer_exit();
        take_keys();
    }
    // Builds lParam as in a real key press, with the scan code in bits 16 to 23 and a repeat count
    // of 1. It returns the procedure's result, so tests can check the message was handled (0).
    LRESULT key_down(WPARAM virtual_key) {
        const UINT scan = MapVirtualKeyA(static_cast<UINT>(virtual_key), MAPVK_VK_TO_VSC);
        return SendMessageA(window_state.window, WM_KEYDOWN, virtual_key, static_cast<LPARAM>(scan << 16 | 1));
    }
    // PM_REMOVE takes each cursor message out of the queue, so each call counts only what was
    // posted since the previous one.
    int32_t posted_cursor_messages(std::vector<WPARAM>* values = nullptr) {
        int32_t count = 0;
        MSG msg;
        while (PeekMessageA(&msg, window_state.window, cursor_message, cursor_message, PM_REMOVE)) {
            ++count;
            if (values) {
                values->push_back(msg.wParam);
            }
        }
        return count;
    }
    // The screen position of client point (0,0); the mouse tests add client coordinates to it.
    POINT client_origin() {
        POINT origin{0, 0};
        ClientToScreen(window_state.window, &origin);
        return origin;
    }

    TestRoutines r;
    // A 64 by 48 graphics state matching the mode that SetUp starts.
    HandState hand{64, 48};
};

TEST_F(WindowProcTest, ClassIsNamedAfterTheTitleAndOwnsItsDeviceContextForOpenGL) {
    EXPECT_STREQ(window_state.class_name, "qzgfxclass_Test title");
    WNDCLASSA info;
    ASSERT_TRUE(GetClassInfoA(window_state.instance, "qzgfxclass_Test title", &info));
    // CS_OWNDC is expected here because the layer was started with MODE_OPENGL; the threaded test
    // expects the same class without it.
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW | CS_OWNDC));
    EXPECT_EQ(info.lpfnWndProc, window_proc);
    EXPECT_NE(info.hCursor, nullptr);
    // This test program has no icon of its own: the system's application icon stands in.
    EXPECT_EQ(info.hIcon, LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_EQ(window_state.is_running, -1);
    EXPECT_EQ(update_thread_handle, nullptr);
    EXPECT_EQ(cursor_visible, -1);
    // RegisterWindowMessageA gives the same ID for the same string within a session, so this
    // checks which name the layer registered.
    EXPECT_EQ(cursor_message, RegisterWindowMessageA("QZ mouse cursor"));
    EXPECT_EQ(window_state.fullscreen, 0);
    EXPECT_EQ(window_state.width, 64);
    EXPECT_EQ(window_state.height, 48);
    EXPECT_EQ(window_state.depth, 32);
}

TEST_F(WindowProcTest, CloseRequestPostsKey256AndKeepsTheWindow) {
    // A result of 0 and a window that still exists show the procedure handles the close itself
    // instead of passing it to DefWindowProc.
    EXPECT_EQ(SendMessageA(window_state.window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window_state.window));
    // 256 is the code the program reads as a close request.
    EXPECT_EQ(take_keys(), std::vector<int32_t>{256});
    // The system menu's close command arrives as the same request.
    SendMessageA(window_state.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(window_state.window));
    EXPECT_EQ(take_keys(), std::vector<int32_t>{256});
}

// Shows that F1 to F10 map to 267 to 276 (F5 = 267 + 4 = 271), and that F11, F12 and shift alone
// post nothing. The letter's case follows the keyboard state set just before the key.
TEST_F(WindowProcTest, KeysTranslateToCodes) {
    struct Case {
        WPARAM virtual_key;
        bool shift;
        int32_t code;  // 0: nothing posted
    };
    const Case cases[] = {
        {VK_UP, false, 257},     {VK_DOWN, false, 258},   {VK_LEFT, false, 259},  {VK_RIGHT, false, 260},
        {VK_INSERT, false, 261}, {VK_DELETE, false, 262}, {VK_HOME, false, 263},  {VK_END, false, 264},
        {VK_PRIOR, false, 265},  {VK_NEXT, false, 266},   {VK_F1, false, 267},    {VK_F5, false, 271},
        {VK_F10, false, 276},    {VK_F11, false, 0},      {VK_F12, false, 0},     {VK_ESCAPE, false, 27},
        {VK_RETURN, false, 13},  {VK_BACK, false, 8},     {'Q', false, 'q'},      {'Q', true, 'Q'},
        {'1', false, '1'},       {VK_SHIFT, true, 0},     {VK_SPACE, false, ' '},
    };
    for (const Case& c : cases) {
        BYTE keyboard[256] = {};
        if (c.shift) {
            // The high bit marks a key as down in the state array; both the generic and the left
            // shift are set.
            keyboard[VK_SHIFT] = 0x80;
            keyboard[VK_LSHIFT] = 0x80;
        }
        ASSERT_TRUE(SetKeyboardState(keyboard));
        EXPECT_EQ(key_down(c.virtual_key), 0) << c.virtual_key;
        // A case code of 0 means the ring must stay empty.
        const std::vector<int32_t> expected = c.code ? std::vector<int32_t>{c.code} : std::vector<int32_t>{};
        EXPECT_EQ(take_keys(), expected) << "virtual key " << c.virtual_key << (c.shift ? " with shift" : "");
    }
}

TEST_F(WindowProcTest, PostedKeyMessagesArriveThroughThePump) {
    // Posting, unlike sending, leaves the messages in the queue: no code appears until
    // pump_messages dispatches them.
    PostMessageA(window_state.window, WM_KEYDOWN, VK_RIGHT, 0x014D0001);
    PostMessageA(window_state.window, WM_KEYDOWN, 'Q', 0x00100001);
    EXPECT_TRUE(take_keys().empty());
    pump_messages();
    EXPECT_EQ(take_keys(), (std::vector<int32_t>{260, 'q'}));
}

// A program that reads one key per frame gets every key of a flood, in order: what does not fit
// the ring waits in the window's queue.
TEST_F(WindowProcTest, AFloodOfKeysWaitsInTheQueueForTheProgramToReadIt) {
    // Far more keys than the ring holds, so most of them must wait in the window's queue.
    constexpr int32_t KEYS = 1000;
    for (int32_t i = 0; i < KEYS; ++i) {
        ASSERT_TRUE(post_flood_key(window_state.window, i)) << i;
    }
    std::vector<int32_t> received;
    // At most 2 * KEYS frames, so a lost key ends the loop with a short list instead of a hang.
    for (int32_t frame = 0; frame < 2 * KEYS && static_cast<int32_t>(received.size()) < KEYS; ++frame) {
        pump_messages();
        const int32_t code = poll_key();
        if (code != 0) {
            received.push_back(code);
        }
    }
    EXPECT_EQ(received, flood_codes(0, KEYS));
}

// A program that does not read the ring (it only looks at key states) must not stop its window:
// after a while the ring drops its oldest codes again and the queue keeps moving.
TEST_F(WindowProcTest, KeysThatNobodyReadsGiveWayAfterAWhile) {
    // Nothing reads the ring during the first two pumps, so the ring fills up.
    constexpr int32_t KEYS = 100;
    for (int32_t i = 0; i < KEYS; ++i) {
        ASSERT_TRUE(post_flood_key(window_state.window, i)) << i;
    }
    pump_messages();
    pump_messages();
    // The ring keeps KEY_RING_SIZE - 1 codes, the oldest ones, while the rest stay queued.
    EXPECT_EQ(keys_in_ring(), flood_codes(0, KEY_RING_SIZE - 1));
    EXPECT_TRUE(messages_waiting(window_state.window));

    // Waiting past KEY_BACKLOG_PATIENCE_MS is what lets the ring start dropping its oldest codes.
    Sleep(KEY_BACKLOG_PATIENCE_MS + 50);
    // Bounded by KEYS frames so a stuck queue fails the check below instead of looping forever.
    for (int32_t frame = 0; frame < KEYS && messages_waiting(window_state.window); ++frame) {
        pump_messages();
    }
    EXPECT_FALSE(messages_waiting(window_state.window));
    // Only the newest KEY_RING_SIZE - 1 codes survive. For example, if KEY_RING_SIZE were 16, the
    // ring would end with codes 85 to 99 of the 100.
    EXPECT_EQ(take_keys(), flood_codes(KEYS - (KEY_RING_SIZE - 1), KEY_RING_SIZE - 1));
}

// Each pump takes a bounded number of messages, whatever they are; the rest wait for the next.
TEST_F(WindowProcTest, OnePumpTakesAtMostALimitedNumberOfMessages) {
    // The version is set at or above the wheel threshold, so each wheel message counts one step.
    window_state.os_version = 0x500;
    mouse_wheel = 0;
    // Three pumps' worth of messages: each pump should move mouse_wheel on by exactly
    // PUMP_MESSAGE_LIMIT.
    for (int32_t i = 0; i < 3 * PUMP_MESSAGE_LIMIT; ++i) {
        ASSERT_TRUE(PostMessageA(window_state.window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0));
    }
    pump_messages();
    EXPECT_EQ(mouse_wheel, PUMP_MESSAGE_LIMIT);
    pump_messages();
    EXPECT_EQ(mouse_wheel, 2 * PUMP_MESSAGE_LIMIT);
    pump_messages();
    // The fourth pump finds an empty queue, so the count must stay at 3 * PUMP_MESSAGE_LIMIT.
    pump_messages();
    EXPECT_EQ(mouse_wheel, 3 * PUMP_MESSAGE_LIMIT);
}

TEST_F(WindowProcTest, InactiveWindowPostsNoKeysAndIgnoresToggles) {
    window_state.is_active = 0;
    key_down(VK_UP);
    key_down('A');
    EXPECT_TRUE(take_keys().empty());
    // Bit 29 of lParam marks Alt as held, so this is Alt+Enter, which would toggle full screen on
    // an active window.
    SendMessageA(window_state.window, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    SendMessageA(window_state.window, WM_SIZE, SIZE_MAXIMIZED, 0);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(window_state.fullscreen, 0);
}

TEST_F(WindowProcTest, AltEnterAndMaximiseToggleFullScreen) {
    // An active window handles Alt+Enter by exiting and re-initialising the driver in the other
    // screen mode.
    EXPECT_EQ(SendMessageA(window_state.window, WM_SYSKEYDOWN, VK_RETURN, 1 << 29), 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"exit", "init"}));
    EXPECT_EQ(window_state.fullscreen, -1);
    EXPECT_EQ(window_state.is_active, -1);
    // After the mode change, all 256 palette entries go to the driver again.
    EXPECT_EQ(HandState::palette_calls, 256);  // the whole palette goes to the driver again
    for (int32_t row = 0; row < HandState::ROWS; ++row) {
        // Every row of the 48-row screen is marked 0xFF; rows past the screen height stay
        // untouched.
        ASSERT_EQ(hand.dirty[row], row < 48 ? 0xFF : HandState::UNTOUCHED) << row;
    }

    r.calls.clear();
    // Maximising a windowed layer is the second way in; it toggles back to windowed here.
    EXPECT_EQ(SendMessageA(window_state.window, WM_SIZE, SIZE_MAXIMIZED, 0), 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"exit", "init"}));
    EXPECT_EQ(window_state.fullscreen, 0);

    // Enter without Alt, other sizes and other system keys do not toggle.
    r.calls.clear();
    SendMessageA(window_state.window, WM_SYSKEYDOWN, VK_RETURN, 0);
    SendMessageA(window_state.window, WM_SIZE, SIZE_RESTORED, 0);
    SendMessageA(window_state.window, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(WindowProcTest, FailedToggleSetsUpThePreviousStateAgain) {
    // Only the first init, the one for full screen, fails; the layer then exits and initialises
    // again in the windowed mode it had.
    r.failures_left = 1;
    SendMessageA(window_state.window, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"exit", "init", "exit", "init"}));
    EXPECT_EQ(window_state.fullscreen, 0);
    EXPECT_EQ(window_state.is_active, -1);
}

TEST_F(WindowProcTest, SystemKeysStopHereWhileActive) {
    // Alt+F4 would close the window if it reached the default handling.
    EXPECT_EQ(SendMessageA(window_state.window, WM_SYSKEYDOWN, VK_F4, 1 << 29), 0);
    // F10 alone would enter menu mode in the default handling.
    EXPECT_EQ(SendMessageA(window_state.window, WM_SYSKEYDOWN, VK_F10, 0), 0);
    // Pumping makes sure nothing queued by these keys, such as a close, is handled later.
    pump_messages();
    EXPECT_TRUE(IsWindow(window_state.window));
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(take_keys().empty());
}

TEST_F(WindowProcTest, ActivationClearsKeysAndButtonsAndMarksRowsDirty) {
    // Sets every key as held, to see that losing activation clears them all.
    for (int8_t& key : hand.keys) {
        key = -1;
    }
    // Buttons 1, 2 and 4 are down, so the result shows the whole mask cleared.
    mouse_buttons = 7;
    SendMessageA(window_state.window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(window_state.is_active, 0);
    for (int8_t key : hand.keys) {
        ASSERT_EQ(key, 0);
    }
    EXPECT_EQ(mouse_buttons, 0);
    for (int32_t row = 0; row < HandState::ROWS; ++row) {
        ASSERT_EQ(hand.dirty[row], row < 48 ? 0xFF : HandState::UNTOUCHED) << row;
    }
    // Activation clears keys as well as deactivation does.
    hand.keys[75] = -1;
    SendMessageA(window_state.window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_NE(window_state.is_active, 0);
    EXPECT_EQ(hand.keys[75], 0);
}

TEST_F(WindowProcTest, MouseButtonsAndWheel) {
    const HWND w = window_state.window;
    // Traced from the masks below: left is 1, right 2 and middle 4. Each down sets its bit and
    // each up clears it, for example 7 with left up gives 6.
    SendMessageA(w, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(mouse_buttons, 1);
    SendMessageA(w, WM_RBUTTONDOWN, 0, 0);
    SendMessageA(w, WM_MBUTTONDOWN, 0, 0);
    EXPECT_EQ(mouse_buttons, 7);
    SendMessageA(w, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(mouse_buttons, 6);
    SendMessageA(w, WM_MBUTTONUP, 0, 0);
    EXPECT_EQ(mouse_buttons, 2);
    SendMessageA(w, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(mouse_buttons, 0);

    window_state.os_version = 0x500;
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);  // one step, whatever the delta
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(mouse_wheel, 2);
    // A negative delta steps the wheel count down by one.
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(mouse_wheel, 1);
    // With os_version below the threshold, the wheel message is ignored and the count stays at 1.
    window_state.os_version = 0x400;  // systems before 4.10 have no wheel message
    SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(mouse_wheel, 1);
}

TEST_F(WindowProcTest, SetMousePostsVisibilityOnlyOnChange) {
    POINT before;
    // Records where the pointer is, because an x of -1 should leave it there.
    SetCursorPos(300, 300);
    GetCursorPos(&before);
    // A cursor value of 0 hides the pointer; the change is posted as cursor_message with wParam 0
    // instead of being done in place.
    window_set_mouse(-1, 50, 0);
    std::vector<WPARAM> values;
    EXPECT_EQ(posted_cursor_messages(&values), 1);
    EXPECT_EQ(values, std::vector<WPARAM>{0});
    EXPECT_EQ(cursor_visible, 0);
    POINT after;
    GetCursorPos(&after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);

    // A second hide and a cursor value of -1 post nothing: -1 leaves the visibility as it is, and
    // an unchanged state is not posted again.
    window_set_mouse(-1, 50, 0);
    EXPECT_EQ(posted_cursor_messages(), 0);
    window_set_mouse(-1, 50, -1);
    EXPECT_EQ(posted_cursor_messages(), 0);

    values.clear();
    // A positive cursor value shows the pointer, posted with wParam -1. The later 5 finds it
    // already visible and posts nothing.
    window_set_mouse(-1, 0, 1);
    EXPECT_EQ(posted_cursor_messages(&values), 1);
    EXPECT_EQ(values, std::vector<WPARAM>{static_cast<WPARAM>(-1)});
    EXPECT_EQ(cursor_visible, -1);
    window_set_mouse(-1, 0, 5);
    EXPECT_EQ(posted_cursor_messages(), 0);
}

TEST_F(WindowProcTest, SetMouseClampsToTheWindow) {
    // The window is put at a known place, so its client origin can be computed.
    MoveWindow(window_state.window, 100, 100, 200, 100, FALSE);
    const POINT origin = client_origin();
    struct Case {
        int32_t x, y;
        LONG client_x, client_y;
    };
    // Positions clamp to 0..63 and 0..47 for the 64 by 48 mode, for example (5000, -3) lands on
    // client (63, 0).
    const Case cases[] = {{5000, -3, 63, 0}, {10, 20, 10, 20}, {0, 100, 0, 47}, {63, 47, 63, 47}};
    for (const Case& c : cases) {
        window_set_mouse(c.x, c.y, -1);
        POINT at;
        GetCursorPos(&at);
        EXPECT_EQ(at.x, origin.x + c.client_x) << c.x << "," << c.y;
        EXPECT_EQ(at.y, origin.y + c.client_y) << c.x << "," << c.y;
    }
    // Moving the pointer with a cursor value of -1 never posts a visibility message.
    EXPECT_EQ(posted_cursor_messages(), 0);

    // In full screen the clamped position is used as screen coordinates, so (5000, -3) puts the
    // pointer at (63, 0) on the screen.
    window_state.fullscreen = -1;  // screen coordinates, no client offset
    window_set_mouse(5000, -3, -1);
    POINT at;
    GetCursorPos(&at);
    EXPECT_EQ(at.x, 63);
    EXPECT_EQ(at.y, 0);
}

TEST_F(WindowProcTest, GetMouseInAWindowAnswersOnlyInsideTheClientArea) {
    MoveWindow(window_state.window, 100, 100, 200, 100, FALSE);
    const POINT origin = client_origin();
    // Preset values that the answer must pass through unchanged for a pointer inside the client
    // area.
    mouse_wheel = 3;
    struct Case {
        LONG client_x, client_y;
        int32_t result;
    };
    // The client area is 0..63 by 0..47; one step past any edge, such as (64, 5) or (5, 48),
    // returns -1.
    const Case cases[] = {{0, 0, 0}, {63, 47, 0}, {10, 5, 0}, {-1, 5, -1}, {64, 5, -1}, {5, -1, -1}, {5, 48, -1}};
    for (const Case& c : cases) {
        // Reset on every case because a miss clears mouse_buttons, which the next case must see as
        // 5 again.
        mouse_buttons = 5;
        SetCursorPos(origin.x + c.client_x, origin.y + c.client_y);
        int32_t x = -7, y = -7, wheel = -7, buttons = -7;
        EXPECT_EQ(window_get_mouse(&x, &y, &wheel, &buttons), c.result) << c.client_x << "," << c.client_y;
        if (c.result == 0) {
            EXPECT_EQ(x, c.client_x);
            EXPECT_EQ(y, c.client_y);
            EXPECT_EQ(wheel, 3);
            EXPECT_EQ(buttons, 5);
        } else {
            EXPECT_EQ(x, -7);  // outputs left alone
            EXPECT_EQ(wheel, -7);
            // A pointer outside the window also releases all buttons.
            EXPECT_EQ(mouse_buttons, 0);
        }
    }
}

TEST_F(WindowProcTest, GetMouseInFullScreenClampsAndNeedsAnActiveWindow) {
    window_state.fullscreen = -1;
    struct Case {
        int screen_x, screen_y;
        int32_t x, y;
    };
    // In full screen no point fails: the screen position clamps into 0..63 and 0..47, for example
    // (300, 200) gives (63, 47).
    const Case cases[] = {{10, 20, 10, 20}, {300, 200, 63, 47}, {0, 0, 0, 0}, {63, 100, 63, 47}};
    for (const Case& c : cases) {
        SetCursorPos(c.screen_x, c.screen_y);
        int32_t x, y, wheel, buttons;
        ASSERT_EQ(window_get_mouse(&x, &y, &wheel, &buttons), 0);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    // Full screen answers only while active; an inactive layer returns -1 and leaves every output
    // alone.
    window_state.is_active = 0;
    int32_t x = -7, y = -7, wheel = -7, buttons = -7;
    EXPECT_EQ(window_get_mouse(&x, &y, &wheel, &buttons), -1);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(buttons, -7);
}

TEST_F(WindowProcTest, TitleAndPalette) {
    window_set_title("New caption");
    char text[64];
    GetWindowTextA(window_state.window, text, sizeof text);
    EXPECT_STREQ(text, "New caption");

    // Components are not clamped: 300 keeps only its low byte, 300 - 256 = 44.
    window_set_palette(7, 300, 20, 255);
    const PALETTEENTRY& entry = window_state.palette_entries[7];
    EXPECT_EQ(entry.peRed, 44);  // low byte of 300
    EXPECT_EQ(entry.peGreen, 20);
    EXPECT_EQ(entry.peBlue, 255);
    EXPECT_EQ(entry.peFlags, PC_NOCOLLAPSE);
    // The entry is only staged; is_palette_changed (-1) marks it for a later update.
    EXPECT_EQ(window_state.is_palette_changed, -1);
}

TEST(WindowLayer, LongTitlesAreCutToFitTheClassName) {
    TestRoutines r;
    use_test_routines(r);
    // A title much longer than the class name buffer.
    const std::string title(200, 't');
    ASSERT_EQ(window_layer_init(title.c_str(), 10, 10, 8, 0, MODE_OPENGL), 0);
    EXPECT_EQ(std::strlen(window_state.class_name), static_cast<size_t>(WINDOW_CLASS_NAME_SIZE - 1));
    // The prefix "qzgfxclass_" is 11 characters and the terminator takes one more, so
    // WINDOW_CLASS_NAME_SIZE - 12 title characters fit, which adds up to a length of
    // WINDOW_CLASS_NAME_SIZE - 1.
    EXPECT_EQ(std::string(window_state.class_name), "qzgfxclass_" + title.substr(0, WINDOW_CLASS_NAME_SIZE - 12));
    window_layer_exit();
}

TEST(WindowLayer, DesktopInfoIsTheScreensMode) {
    int32_t width = 0, height = 0, bits = 0, rate = -1;
    get_desktop_info(&width, &height, &bits, &rate);
    EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(bits == 16 || bits == 24 || bits == 32) << bits;
    // Only non-negative is required, so a rate of 0 also passes.
    EXPECT_GE(rate, 0);
}

TEST(UpdateThread, StartsRunsFramesUnderTheLockAndStops) {
    HandState hand;
    TestRoutines r;
    use_test_routines(r);
    // Saved so the test can check the flag comes back after the exit.
    const BOOL screensaver = screensaver_active();
    // Flags of 0 are not MODE_OPENGL, so the layer starts the update thread and waits for it to
    // report the window made.
    ASSERT_EQ(window_layer_init("Threaded", 200, 100, 32, 0, 0), 0);
    EXPECT_FALSE(screensaver_active());
    ASSERT_NE(update_thread_handle, nullptr);
    EXPECT_EQ(GetThreadPriority(update_thread_handle), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(r.inits, 1);
    // The window was made on the update thread, not the caller's.
    EXPECT_NE(r.init_thread, GetCurrentThreadId());
    // The window manager may pass the focus through other windows first (a deactivation and a
    // new activation): the new window ends up active.
    EXPECT_TRUE(wait_for([] { return window_state.is_active != 0; }));
    WNDCLASSA info;
    ASSERT_TRUE(GetClassInfoA(window_state.instance, "qzgfxclass_Threaded", &info));
    // Without MODE_OPENGL, the class has no CS_OWNDC.
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));

    ASSERT_TRUE(wait_for([&] { return r.frames >= 3; }));
    // Holding the lock holds the frames. Each frame runs under the lock, so none is under way once
    // this thread has it; and none starts while it is held, here for as long as the thread took
    // for its last ten frames, which is long enough for it to be waiting.
    const ULONGLONG ten_start = GetTickCount64();
    const int32_t counted = r.frames;
    ASSERT_TRUE(wait_for([&] { return r.frames >= counted + 10; }));
    const DWORD ten_frames_ms = static_cast<DWORD>(GetTickCount64() - ten_start);
    window_lock();
    const int32_t held = r.frames;
    Sleep(ten_frames_ms > 50 ? ten_frames_ms : 50);
    EXPECT_EQ(r.frames, held);
    window_unlock();
    EXPECT_TRUE(wait_for([&] { return r.frames > held; }));

    // The close request reaches the window procedure on the update thread.
    take_keys();
    PostMessageA(window_state.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(wait_for([&] {
        window_lock();
        // The ring indices are read under the lock because the update thread writes them.
        const bool posted = key_ring_read != key_ring_write;
        window_unlock();
        return posted;
    }));
    EXPECT_EQ(take_keys(), std::vector<int32_t>{256});

    // The exit joins the thread: once it has ended, no frame can come.
    HANDLE thread = nullptr;
    // window_layer_exit clears update_thread_handle, so a duplicate with SYNCHRONIZE access keeps
    // a handle this test owns for checking that the thread has ended.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), update_thread_handle, GetCurrentProcess(), &thread, SYNCHRONIZE,
                                FALSE, 0));
    window_layer_exit();
    // A zero timeout succeeds only if the thread had already ended when window_layer_exit
    // returned.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(r.exits, 1);
    // window_exit ran on the same thread as window_init, the update thread.
    EXPECT_EQ(r.exit_thread, r.init_thread);
    EXPECT_EQ(update_thread_handle, nullptr);
    EXPECT_EQ(window_state.is_running, 0);
    // The class is unregistered on exit, so the next start can register it again.
    EXPECT_FALSE(class_registered("qzgfxclass_Threaded"));
    EXPECT_EQ(screensaver_active(), screensaver);

    // A second exit does nothing: the screen-saver flag set meanwhile stays.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, !screensaver, nullptr, 0);
    window_layer_exit();
    EXPECT_EQ(r.exits, 1);
    EXPECT_EQ(screensaver_active(), !screensaver);
    // Puts back the user's screen-saver setting.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, screensaver, nullptr, 0);
}

TEST(UpdateThread, FailedWindowSetUpFailsTheStart) {
    TestRoutines r;
    use_test_routines(r);
    // The update thread's window_init fails, so the start must report -1.
    r.failures_left = 1;
    EXPECT_EQ(window_layer_init("Failing", 200, 100, 32, 0, 0), -1);
    EXPECT_EQ(r.inits, 1);
    // The thread ran window_exit itself before ending, so no frame ran.
    EXPECT_EQ(r.exits, 1);  // the thread cleaned up before it ended
    EXPECT_EQ(r.frames, 0);
    // The driver's exit follows: it joins the ended thread and unregisters the class.
    window_layer_exit();
    EXPECT_EQ(update_thread_handle, nullptr);
    EXPECT_FALSE(class_registered("qzgfxclass_Failing"));
    // Still 1: the exit after a failed start does not call window_exit a second time.
    EXPECT_EQ(r.exits, 1);
    EXPECT_EQ(r.frames, 0);
}

TEST(UpdateThread, ExitWithoutAStartDoesNothing) {
    TestRoutines r;
    use_test_routines(r);
    // Without a start there is no thread, class or saved screen-saver flag, so the exit must not
    // call window_exit.
    window_layer_exit();
    EXPECT_EQ(r.exits, 0);
    EXPECT_EQ(update_thread_handle, nullptr);
}

}  // namespace
