// The SDL framebuffer driver on a real X display: modes set through the driver selection, what
// reaches the window's pixels in every depth (with a palette change, odd widths and double scan),
// the span of changed rows, keys (also a flood of them) and the close box, Alt+Enter with the
// picture centred in a taller full-screen mode, the caption across new windows, and the teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/drivers/sdl/sdl_framebuffer.h"
#include "gfx/drivers/sdl/sdl_window.h"
#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/screen_info.h"
#include "gfx/state.h"
#include "runtime/strings.h"
#include "tests/gfx/drivers/caption_test.h"
#include "tests/gfx/drivers/hand_state.h"
#include "tests/gfx/drivers/sdl/sdl_key_flood.h"
#include "tests/gfx/drivers/sdl/x_display.h"
#include "tests/gfx/drivers/sdl/x_input.h"

namespace {

// The picture's offset as the update thread keeps it.
int32_t picture_offset() {
    gfx_auto_lock();
    const int32_t offset = sdl_y_offset;
    gfx_auto_unlock();
    return offset;
}

// Whether the window has the keyboard, as the update thread keeps it (under the lock).
bool window_is_active() {
    gfx_auto_lock();
    const bool active = sdl_window_state.is_active != 0;
    gfx_auto_unlock();
    return active;
}

class SdlDriverTest : public ::testing::Test {
  protected:
    XConnection x;

    void SetUp() override {
        ASSERT_NE(x.display, nullptr) << "no test display";
        setenv("VOREV", "SDL", 1);
        take_keys();
    }
    void TearDown() override {
        set_screen_mode(0, 0, 0, 0, 0);
        unsetenv("VOREV");
    }

    // Sets a mode by size under this window title; the SDL driver must be the one that starts.
    void start(const char* title, int32_t width, int32_t height, int32_t depth, int32_t flags = 0) {
        set_window_title(wrap_cstring(title, static_cast<int32_t>(std::strlen(title)) + 1));
        ASSERT_EQ(set_screen_size(width, height, depth, 1, flags, 0), 0);
        ASSERT_STREQ(gfx_state->driver->name, "SDL");
    }

    Window window(const char* title) {
        Window found = 0;
        wait_for([&] {
            const std::vector<Window> windows = windows_named(x.display, title);
            if (windows.size() != 1) {
                return false;
            }
            XWindowAttributes attributes;
            found = windows[0];
            return XGetWindowAttributes(x.display, found, &attributes) && attributes.map_state == IsViewable;
        });
        return found;
    }
};

// Fills the visible page with a pattern that differs in every pixel and every row, and marks
// every row dirty.
void draw_pattern(uint32_t seed) {
    GfxState* s = gfx_state;
    gfx_auto_lock();
    for (int32_t y = 0; y < s->height; ++y) {
        uint8_t* row = s->visible_page + static_cast<ptrdiff_t>(y) * s->pitch;
        for (int32_t x = 0; x < s->width; ++x) {
            const uint32_t v = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u) ^ seed;
            if (s->bytes_per_pixel == 1) {
                row[x] = static_cast<uint8_t>(v >> 7);
            } else if (s->bytes_per_pixel == 2) {
                reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v >> 5);
            } else {
                reinterpret_cast<uint32_t*>(row)[x] = v;
            }
        }
        s->dirty_lines[y] = 0xFF;
    }
    gfx_auto_unlock();
}

// The 0x00RRGGBB colour that framebuffer pixel (x, y) shows on a 24-bit display.
uint32_t expected_color(int32_t x, int32_t y) {
    const GfxState* s = gfx_state;
    const uint8_t* row = s->visible_page + static_cast<ptrdiff_t>(y) * s->pitch;
    if (s->bytes_per_pixel == 1) {
        const uint32_t e = s->palette[row[x]];
        return (e & 0xFF) << 16 | (e & 0xFF00) | (e >> 16 & 0xFF);
    }
    if (s->bytes_per_pixel == 2) {
        const uint32_t p = reinterpret_cast<const uint16_t*>(row)[x];
        return (p >> 11) << 19 | ((p >> 5) & 0x3F) << 10 | (p & 0x1F) << 3;
    }
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

// The pixels that differ between the window (picture starting at display row top) and the
// visible page, in the first `columns` columns.
int32_t mismatches(const Screenshot& shot, int32_t top, int32_t columns) {
    const GfxState* s = gfx_state;
    if (shot.width < s->width || shot.height < top + s->height * s->row_repeat) {
        return -1;
    }
    int32_t wrong = 0;
    gfx_auto_lock();
    for (int32_t y = 0; y < s->height * s->row_repeat; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            if (!shot.shows(x, top + y, expected_color(x, y / s->row_repeat))) {
                ++wrong;
            }
        }
    }
    gfx_auto_unlock();
    return wrong;
}

struct PixelCase {
    const char* title;
    int32_t mode;  // a numbered mode, or 0 for a mode by size
    int32_t width;
    int32_t height;
    int32_t depth;
};

TEST_F(SdlDriverTest, WindowShowsTheVisiblePageInEveryDepth) {
    // Odd widths, and the double-scan mode 2 whose window has twice the framebuffer's rows.
    const PixelCase cases[] = {
        {"sdl 8-bit", 0, 320, 200, 8},   {"sdl 16-bit", 0, 320, 200, 16}, {"sdl 32-bit", 0, 320, 200, 32},
        {"sdl odd 8", 0, 321, 203, 8},   {"sdl odd 16", 0, 321, 203, 16}, {"sdl odd 32", 0, 333, 97, 32},
        {"sdl double scan", 2, 0, 0, 0},
    };
    uint32_t seed = 1;
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.title << " on a display of " << DefaultDepth(x.display, DefaultScreen(x.display)) << " bits");
        set_window_title(wrap_cstring(c.title, static_cast<int32_t>(std::strlen(c.title)) + 1));
        if (c.mode) {
            ASSERT_EQ(set_screen_mode(c.mode, 0, 1, 0, 0), 0);
            ASSERT_EQ(gfx_state->row_repeat, 2);
        } else {
            ASSERT_EQ(set_screen_size(c.width, c.height, c.depth, 1, 0, 0), 0);
        }
        ASSERT_STREQ(gfx_state->driver->name, "SDL");
        const Window w = window(c.title);
        ASSERT_NE(w, 0u);
        // A window of the mode's size, centred on the 1024 x 768 display.
        const Placement place = placement_of(x.display, w);
        EXPECT_EQ(place.width, gfx_state->width);
        EXPECT_EQ(place.height, gfx_state->height * gfx_state->row_repeat);
        EXPECT_EQ(place.x, (1024 - place.width) / 2);
        EXPECT_EQ(place.y, (768 - place.height) / 2);
        // Every column, whatever an odd width leaves after the blitters' last whole step.
        const int32_t columns = gfx_state->width;
        draw_pattern(seed++);
        EXPECT_TRUE(wait_for([&] { return mismatches(grab(x.display, w), 0, columns) == 0; }));
        if (gfx_state->depth == 8) {
            // A palette change shows at the next frame: every row is redrawn with the new colours.
            for (int32_t i = 0; i < 256; ++i) {
                change_palette(i, 255 - i, i, (i * 7) & 0xFF);
            }
            EXPECT_TRUE(wait_for([&] { return mismatches(grab(x.display, w), 0, columns) == 0; }));
        }
        ASSERT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
    }
}

TEST_F(SdlDriverTest, OnlyDirtyRowsReachTheWindowAndTheFrameClearsThem) {
    start("sdl dirty", 640, 480, 32);
    const Window w = window("sdl dirty");
    ASSERT_NE(w, 0u);
    draw_pattern(7);
    ASSERT_TRUE(wait_for([&] { return mismatches(grab(x.display, w), 0, 640) == 0; }));
    const Screenshot before = grab(x.display, w);

    // Rows 5 and 300 change and are marked; row 100 changes without a mark.
    GfxState* s = gfx_state;
    gfx_auto_lock();
    for (const int32_t row : {5, 100, 300}) {
        auto* pixels = reinterpret_cast<uint32_t*>(s->visible_page + static_cast<ptrdiff_t>(row) * s->pitch);
        for (int32_t x = 0; x < s->width; ++x) {
            pixels[x] = 0x00123456u + static_cast<uint32_t>(row);
        }
    }
    s->dirty_lines[5] = 0xFF;
    s->dirty_lines[300] = 0xFF;
    gfx_auto_unlock();

    ASSERT_TRUE(wait_for([&] {
        const Screenshot shot = grab(x.display, w);
        return shot.width == 640 && shot.shows(0, 5, 0x12345B) && shot.shows(639, 300, 0x123582);
    }));
    const Screenshot after = grab(x.display, w);
    EXPECT_EQ(after.at(17, 100), before.at(17, 100)) << "a row without its mark is not converted";
    EXPECT_EQ(after.at(17, 99), before.at(17, 99));
    gfx_auto_lock();
    int32_t still_dirty = 0;
    for (int32_t y = 0; y < s->height; ++y) {
        still_dirty += s->dirty_lines[y] != 0;
    }
    gfx_auto_unlock();
    EXPECT_EQ(still_dirty, 0);
}

TEST_F(SdlDriverTest, KeysReachTheRingAndTheKeyStates) {
    start("sdl keys", 320, 200, 32);
    const Window w = window("sdl keys");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(wait_for(window_is_active));

    // Extended keys, control characters, a shifted letter; the system keys F10 and Alt+F4 and
    // the key F11 post nothing, and Alt+F4 closes nothing either (the test display's window
    // manager binds no keys, so the window gets it).
    ASSERT_TRUE(
        xdotool("key --delay 30 Up Next F1 F9 F10 F11 Escape Return BackSpace Tab shift+a q ctrl+c alt+F4 KP_Up"));
    const std::vector<int32_t> expected = {257, 266, 267, 275, 27, 13, 8, 9, 'A', 'q', 3, 257};
    std::vector<int32_t> seen;
    wait_for([&] {
        gfx_auto_lock();
        for (const int32_t code : take_keys()) {
            seen.push_back(code);
        }
        gfx_auto_unlock();
        return seen.size() >= expected.size();
    });
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(windows_named(x.display, "sdl keys").size(), 1u);
    EXPECT_NE(gfx_state, nullptr);

    // Held keys by scancode: the arrow and its keypad twin share scancode 75, shifts 42 and 54.
    const struct {
        const char* key;
        int32_t scancode;
    } held[] = {{"Left", 75}, {"KP_Left", 75}, {"Down", 80}, {"a", 30}, {"Shift_L", 42}, {"Control_L", 29}};
    for (const auto& h : held) {
        SCOPED_TRACE(h.key);
        ASSERT_TRUE(xdotool(std::string("keydown ") + h.key));
        EXPECT_TRUE(wait_for([&] { return gfx_is_key_down(h.scancode) == -1; }));
        ASSERT_TRUE(xdotool(std::string("keyup ") + h.key));
        EXPECT_TRUE(wait_for([&] { return gfx_is_key_down(h.scancode) == 0; }));
    }
    gfx_auto_lock();
    take_keys();
    gfx_auto_unlock();
}

// A flood of keys pushed into SDL's queue (from another thread, as fast as it takes them)
// against a program that polls the ring: the update thread takes a bounded share of the flood in
// each frame, so the program never waits long for the lock, and every key arrives, in order. The
// longest wait and the keys received are printed.
TEST_F(SdlDriverTest, AFloodOfKeysReachesAPollingProgramInOrder) {
    start("sdl flood", 320, 200, 32);
    ASSERT_NE(window("sdl flood"), 0u);
    ASSERT_TRUE(wait_for(window_is_active));
    gfx_auto_lock();
    take_keys();
    gfx_auto_unlock();

    constexpr int32_t KEYS = 5000;
    const PolledFlood flood = poll_a_flood_of_keys(KEYS, push_flood_key);
    EXPECT_EQ(flood.received, sdl_flood_codes(0, KEYS));
    EXPECT_LT(flood.longest_wait_ms, 2000.0) << "the program was kept from the lock";
}

// A flood of real key presses through the X server (XTest, from a connection and thread of the
// test's own, as fast as the server takes them) against a program that reads every key once a
// frame: the window system's events are read outside the frame lock, so the program waits for
// the lock no longer than about a frame, and no key is lost. TILEVIEW_FLOOD_KEYS sets the number
// of keys; the longest wait and the keys received are printed.
TEST_F(SdlDriverTest, AFloodOfRealKeysReachesAProgramThatReadsEveryFrame) {
    start("sdl real flood", 320, 200, 32);
    ASSERT_NE(window("sdl real flood"), 0u);
    ASSERT_TRUE(wait_for(window_is_active));
    gfx_auto_lock();
    take_keys();
    gfx_auto_unlock();

    using Clock = std::chrono::steady_clock;
    const char* count = std::getenv("TILEVIEW_FLOOD_KEYS");
    const int32_t keys = count && std::atoi(count) > 0 ? std::atoi(count) : 3000;
    std::thread typist([&] {
        XConnection typing;
        type_letters(typing.display, keys);
    });
    std::vector<int32_t> received;
    Clock::duration longest_wait{};
    const Clock::time_point begin = Clock::now();
    // The program reads at most a ring of keys a frame, and the window system's backlog is read
    // in one piece, so the keys come over a while: up to 10 s and 3 ms a key.
    const Clock::time_point deadline = begin + std::chrono::seconds(10) + std::chrono::milliseconds(3) * keys;
    while (static_cast<int32_t>(received.size()) < keys && Clock::now() < deadline) {
        const Clock::time_point before = Clock::now();
        gfx_auto_lock();
        longest_wait = std::max(longest_wait, Clock::now() - before);
        const std::vector<int32_t> taken = take_keys();
        gfx_auto_unlock();
        received.insert(received.end(), taken.begin(), taken.end());
        wait_port(0x3DA, 8, 0);  // one frame
    }
    typist.join();
    const double longest_ms = std::chrono::duration<double, std::milli>(longest_wait).count();
    std::printf("Real key flood: %d keys typed, %d received in %.1f s; longest wait for the lock %.1f ms\n", keys,
                static_cast<int32_t>(received.size()), std::chrono::duration<double>(Clock::now() - begin).count(),
                longest_ms);
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < keys; ++i) {
        expected.push_back('a' + i % 26);
    }
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "keys lost or out of order";
    // About a frame; generous, for a machine that is busy with other work.
    EXPECT_LT(longest_ms, 250.0) << "the program was kept from the lock";
}

TEST_F(SdlDriverTest, CloseBoxPostsTheCloseKeyAndTheWindowStays) {
    start("sdl close", 320, 200, 32);
    const Window w = window("sdl close");
    ASSERT_NE(w, 0u);
    send_close_request(x.display, w);
    std::vector<int32_t> seen;
    EXPECT_TRUE(wait_for([&] {
        gfx_auto_lock();
        seen = take_keys();
        gfx_auto_unlock();
        return !seen.empty();
    }));
    EXPECT_EQ(seen, std::vector<int32_t>({KEY_CLOSE}));
    usleep(100000);
    EXPECT_EQ(windows_named(x.display, "sdl close").size(), 1u);
    EXPECT_NE(gfx_state, nullptr);
}

TEST_F(SdlDriverTest, AltEnterTogglesFullScreenWithThePictureCentred) {
    // 1024 x 600 has no mode of its own on a 1024 x 768 display: full screen shows it in the
    // 1024 x 768 mode, 84 rows down, with black above and below.
    start("sdl toggle", 1024, 600, 32);
    const Window w = window("sdl toggle");
    ASSERT_NE(w, 0u);
    draw_pattern(11);
    ASSERT_TRUE(wait_for([&] { return mismatches(grab(x.display, w), 0, 1024) == 0; }));

    // The switch makes the window anew.
    ASSERT_TRUE(xdotool("key alt+Return"));
    Window full_window = 0;
    EXPECT_TRUE(wait_for([&] {
        full_window = window("sdl toggle");
        const Placement p = placement_of(x.display, full_window);
        return full_window != w && p.x == 0 && p.y == 0 && p.width == 1024 && p.height == 768;
    }));
    EXPECT_TRUE(wait_for([] { return picture_offset() == 84; }));
    EXPECT_TRUE(wait_for([&] { return mismatches(grab(x.display, full_window), 84, 1024) == 0; }));
    const Screenshot full = grab(x.display, full_window);
    ASSERT_EQ(full.height, 768);
    EXPECT_EQ(full.at(500, 0), 0u);
    EXPECT_EQ(full.at(500, 767), 0u);
    EXPECT_TRUE(gfx_state->mode_flags == 0) << "the mode flags stay as the driver started";

    ASSERT_TRUE(xdotool("key alt+Return"));
    Window back = 0;
    EXPECT_TRUE(wait_for([&] {
        back = window("sdl toggle");
        const Placement p = placement_of(x.display, back);
        return back != full_window && p.width == 1024 && p.height == 600;
    }));
    EXPECT_TRUE(wait_for([] { return picture_offset() == 0; }));
    EXPECT_TRUE(wait_for([&] { return mismatches(grab(x.display, back), 0, 1024) == 0; }));
    gfx_auto_lock();
    EXPECT_TRUE(take_keys().empty()) << "Alt+Enter is no key of the program";
    gfx_auto_unlock();
}

TEST_F(SdlDriverTest, MousePositionButtonsAndPointer) {
    start("sdl mouse", 320, 200, 32);
    const Window w = window("sdl mouse");
    ASSERT_NE(w, 0u);
    const Placement p = placement_of(x.display, w);
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(p.x + 30) + " " + std::to_string(p.y + 40)));
    int32_t mx = 0;
    int32_t my = 0;
    int32_t wheel = 0;
    int32_t buttons = 0;
    EXPECT_TRUE(wait_for([&] { return gfx_get_mouse(&mx, &my, &wheel, &buttons) == 0 && mx == 30 && my == 40; }));
    ASSERT_TRUE(xdotool("mousedown 1"));
    EXPECT_TRUE(wait_for([&] { return gfx_get_mouse(&mx, &my, &wheel, &buttons) == 0 && buttons == 1; }));
    ASSERT_TRUE(xdotool("mouseup 1 click 4 click 4 click 5"));
    EXPECT_TRUE(wait_for([&] { return gfx_get_mouse(&mx, &my, &wheel, &buttons) == 0 && wheel == 1 && buttons == 0; }));

    // The move is handed to the window's thread, which also hides the pointer.
    EXPECT_EQ(gfx_set_mouse(5000, -3, 0), 0);
    EXPECT_TRUE(wait_for([&] { return gfx_get_mouse(&mx, &my, &wheel, &buttons) == 0 && mx == 319 && my == 0; }));
    EXPECT_EQ(sdl_cursor_visible, 0);

    // Outside the window: -1 everywhere and error 1.
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(p.x + 400) + " " + std::to_string(p.y + 300)));
    EXPECT_TRUE(wait_for([&] { return gfx_get_mouse(&mx, &my, &wheel, &buttons) == 1; }));
    EXPECT_EQ(mx, -1);
    EXPECT_EQ(buttons, -1);
}

TEST_F(SdlDriverTest, CaptionFollowsTheTitle) {
    start("sdl caption", 320, 200, 8);
    ASSERT_NE(window("sdl caption"), 0u);
    set_window_title(wrap_cstring("sdl caption 2", 14));
    EXPECT_NE(window("sdl caption 2"), 0u);
}

// The connection of the caption test, which looks at windows from outside the driver.
Display* caption_display = nullptr;

// The caption stays what the program last set, also when the update thread makes the window
// anew (Alt+Enter) while titles are being set.
TEST_F(SdlDriverTest, CaptionSurvivesTheWindowBeingMadeAgain) {
    start("sdl caption toggle", 1024, 600, 32);
    ASSERT_NE(window("sdl caption toggle"), 0u);
    caption_display = x.display;
    expect_the_caption_to_survive_new_windows({
        [] {
            gfx_auto_lock();
            const uint64_t id = sdl_window_state.window ? SDL_GetWindowID(sdl_window_state.window) : 0;
            gfx_auto_unlock();
            return id;
        },
        [] {
            gfx_auto_lock();
            const bool active = sdl_window_state.is_active != 0;
            gfx_auto_unlock();
            return active;
        },
        [](const std::string& caption) {
            const std::vector<Window> windows = windows_named(caption_display, caption);
            XWindowAttributes attributes;
            return windows.size() == 1 && XGetWindowAttributes(caption_display, windows[0], &attributes) &&
                   attributes.map_state == IsViewable;
        },
        push_alt_enter,
    });
    EXPECT_TRUE(wait_for([&] { return windows_named(x.display, "Renamed").empty(); })) << "old windows stay";
}

// Modes one after the other leave no thread behind: the update thread ends with its mode (other
// threads of the platform's libraries may come and go meanwhile, so the count is waited for).
TEST_F(SdlDriverTest, ModeZeroLeavesNoWindowThreadOrSurface) {
    const int32_t threads = thread_count();
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        start("sdl teardown", 320, 200, 16);
        ASSERT_NE(window("sdl teardown"), 0u);
        EXPECT_NE(sdl_update_thread, nullptr);
        EXPECT_GT(thread_count(), threads) << "an update thread";
        gfx_auto_lock();
        EXPECT_NE(sdl_surface, nullptr);
        gfx_auto_unlock();

        ASSERT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
        EXPECT_EQ(sdl_update_thread, nullptr);
        EXPECT_EQ(sdl_update_lock, nullptr);
        EXPECT_EQ(sdl_surface, nullptr);
        EXPECT_EQ(sdl_window_state.window, nullptr);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "video stops with the driver";
        EXPECT_TRUE(wait_for([&] { return thread_count() <= threads; }))
            << thread_count() << " threads, not " << threads;
        XSync(x.display, False);
        EXPECT_TRUE(wait_for([&] { return windows_named(x.display, "sdl teardown").empty(); }));
    }
    sdl_window_layer_exit();  // a second stop does nothing
}

TEST_F(SdlDriverTest, FullScreenRequestsFindATallEnoughModeOfTheSameWidth) {
    start("sdl full", 1024, 600, 8, MODE_FULLSCREEN);
    EXPECT_EQ(gfx_state->mode_flags, MODE_FULLSCREEN);
    EXPECT_EQ(sdl_y_offset, 84);
    ASSERT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);

    // No display mode is 640 pixels wide: full screen is refused, and the selection ends with
    // the full-screen bit inverted, in a window.
    start("sdl full 640", 640, 480, 32, MODE_FULLSCREEN);
    EXPECT_EQ(gfx_state->mode_flags, 0u);
    EXPECT_EQ(sdl_y_offset, 0);
}

TEST(SdlDriverSelection, TheOpenGlFlagAndVorevChooseTheDriver) {
    XConnection x;
    ASSERT_NE(x.display, nullptr);
    const struct {
        const char* vorev;  // null: unset
        int32_t flags;
        const char* driver;
        uint32_t started_flags;
    } cases[] = {
        {nullptr, 0, "SDL", 0},
        {nullptr, MODE_OPENGL, "OpenGL", MODE_OPENGL},
        {"opengl", 0, "SDL", 0},  // OpenGL refuses a mode without the flag
        {"oPeNgL", MODE_OPENGL, "OpenGL", MODE_OPENGL},
        {"sdl", MODE_OPENGL, "OpenGL", MODE_OPENGL},
        {"nothing", 0, "SDL", 0},
        {"sdl", MODE_FULLSCREEN, "SDL", 0},  // no 640-wide display mode: a window in the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.vorev ? c.vorev : "(unset)") + " flags " + std::to_string(c.flags));
        if (c.vorev) {
            setenv("VOREV", c.vorev, 1);
        } else {
            unsetenv("VOREV");
        }
        ASSERT_EQ(set_screen_size(640, 480, 32, 1, c.flags, 0), 0);
        EXPECT_STREQ(gfx_state->driver->name, c.driver);
        EXPECT_EQ(gfx_state->mode_flags, c.started_flags);
        ASSERT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
    }
    unsetenv("VOREV");
}

// Restores an environment variable as it was (set or unset) at the end of a scope.
struct SavedVariable {
    explicit SavedVariable(const char* name) : name(name), was_set(std::getenv(name) != nullptr) {
        if (was_set) {
            value = std::getenv(name);
        }
    }
    ~SavedVariable() {
        if (was_set) {
            setenv(name, value.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    const char* name;
    bool was_set;
    std::string value;
};

// Without a display SDL would fall back to a back end that shows nothing; the drivers refuse it,
// and there is no desktop to describe. A user who names such a back end gets it.
TEST(SdlDriverSelection, WithoutADisplayNoDriverStarts) {
    SavedVariable display("DISPLAY");
    SavedVariable wayland("WAYLAND_DISPLAY");
    SavedVariable video("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(set_screen_size(320, 200, 8, 1, 0, 0), 1);
    EXPECT_EQ(gfx_state, nullptr);
    EXPECT_EQ(set_screen_size(320, 200, 32, 1, MODE_OPENGL, 0), 1);
    EXPECT_EQ(gfx_state, nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    int32_t width = -1, height = -1, bits = -1, rate = -1;
    get_desktop_info(&width, &height, &bits, &rate);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(bits, 0);
    int32_t count = -1;
    EXPECT_EQ(sdl_fetch_modes(32, &count), nullptr);
    EXPECT_EQ(count, 0);

    setenv("SDL_VIDEODRIVER", "x11,Offscreen", 1);
    setenv("VOREV", "SDL", 1);
    EXPECT_EQ(set_screen_size(320, 200, 8, 1, 0, 0), 0);
    ASSERT_NE(gfx_state, nullptr);
    EXPECT_STREQ(gfx_state->driver->name, "SDL");
    EXPECT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
    unsetenv("VOREV");
}

TEST(SdlDriverModes, FetchModesListsTheDisplaySizesAtADepth) {
    XConnection x;
    ASSERT_NE(x.display, nullptr);
    int32_t count = -1;
    int32_t* modes = sdl_fetch_modes(32, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(modes[0], 1024 << 16 | 768);
    std::free(modes);
    modes = sdl_fetch_modes(16, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(modes, nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST(SdlDriverModes, DesktopInfoWithAndWithoutARunningDriver) {
    XConnection x;
    ASSERT_NE(x.display, nullptr);
    int32_t width = 0, height = 0, bits = 0, rate = -1;
    get_desktop_info(&width, &height, &bits, &rate);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(bits, 32);
    EXPECT_GE(rate, 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "a short start of video, ended again";

    // With the update thread owning video, the desktop is read from what it found; a full-screen
    // mode of another height does not change it.
    setenv("VOREV", "SDL", 1);
    ASSERT_EQ(set_screen_size(1024, 600, 16, 1, MODE_FULLSCREEN, 0), 0);
    int32_t running_width = 0, running_height = 0, running_bits = 0, running_rate = -1;
    get_desktop_info(&running_width, &running_height, &running_bits, &running_rate);
    EXPECT_EQ(running_width, 1024);
    EXPECT_EQ(running_height, 768);
    EXPECT_EQ(running_bits, 32);
    EXPECT_EQ(running_rate, rate);
    ASSERT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
    unsetenv("VOREV");

    // Without a display there is no desktop.
    const std::string saved = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    get_desktop_info(&width, &height, &bits, &rate);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(rate, 0);
    setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
