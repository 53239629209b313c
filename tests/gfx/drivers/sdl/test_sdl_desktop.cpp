// The SDL drivers on whichever desktop the test runs on (X with a window manager, a bare X
// server, or a Wayland compositor; TILEVIEW_TEST_DESKTOP names it): many Alt+Enter round trips on
// each driver while the program draws, with the picture checked on the screen after every switch.
// On X, the keys are real key events (XTest); a compositor takes no keys from outside, so there
// the presses are handed to SDL's queue. TILEVIEW_TOGGLE_ROUNDS sets the number of round trips.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gfx/drivers/sdl/sdl_opengl.h"
#include "gfx/drivers/sdl/sdl_window.h"
#include "gfx/pages.h"
#include "gfx/screen_info.h"
#include "gfx/state.h"
#include "runtime/strings.h"
#include "tests/gfx/drivers/hand_state.h"
#include "tests/gfx/drivers/sdl/x_display.h"
#include "tests/gfx/drivers/sdl/x_input.h"

namespace {

int32_t toggle_rounds() {
    const char* rounds = std::getenv("TILEVIEW_TOGGLE_ROUNDS");
    return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 20;
}

std::string desktop() {
    const char* name = std::getenv("TILEVIEW_TEST_DESKTOP");
    return name ? name : "openbox";
}

bool on_wayland() {
    return desktop() == "weston";
}

// The screen as a person sees it: the X root window, or the compositor's output, which on the
// test's desktop is a window of its own on the X server beneath it.
Screenshot screen(Display* display) {
    if (on_wayland()) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Screenshot shot;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && shot.width == 0; ++i) {
                shot = grab(display, children[i]);
            }
            if (children) {
                XFree(children);
            }
        }
        return shot;
    }
    return grab(display, DefaultRootWindow(display));
}

int32_t pixels_of(const Screenshot& shot, uint32_t colour) {
    int32_t count = 0;
    for (const uint32_t pixel : shot.pixels) {
        count += pixel == colour;
    }
    return count;
}

// Whether the picture of `area` pixels in `colour` is on the screen: on X exactly that many pixels
// (the window of the mode's size, or the full-screen picture with black around it); under a
// compositor, which places windows and draws their frames as it likes, most of them.
bool picture_shown(Display* display, uint32_t colour, int32_t area) {
    const int32_t shown = pixels_of(screen(display), colour);
    return on_wayland() ? shown >= area / 2 : shown == area;
}

// A different colour for every switch, none of them black.
uint32_t colour_of(int32_t toggle) {
    static const uint32_t colours[] = {0xC02040, 0x20A060, 0x3050D0, 0xE0C010, 0x10C0C0};
    return colours[toggle % 5];
}

// Round trips survived so far by the test under way, reported also when the process is ended
// under it (as Xlib's default error handlers end it).
int32_t round_trips_survived = -1;
const char* round_trip_driver = "";

void report_round_trips_at_exit() {
    if (round_trips_survived >= 0) {
        std::fprintf(stderr, "Alt+Enter on %s, driver %s: the process ended after %d round trips\n", desktop().c_str(),
                     round_trip_driver, round_trips_survived);
    }
}

class SdlDesktopTest : public ::testing::Test {
  protected:
    XConnection x;

    void SetUp() override {
        ASSERT_NE(x.display, nullptr) << "no X display beneath the desktop";
        take_keys();
    }
    void TearDown() override {
        round_trips_survived = -1;
        set_screen_mode(0, 0, 0, 0, 0);
        unsetenv("VOREV");
    }

    void toggle() {
        if (on_wayland()) {
            push_alt_enter();
        } else {
            press_alt_enter_x(x.display);
        }
    }
};

// The first window that carries this title, once it is shown.
Window shown_window(Display* display, const char* title) {
    Window found = 0;
    wait_for([&] {
        const std::vector<Window> windows = windows_named(display, title);
        XWindowAttributes attributes;
        found = windows.empty() ? 0 : windows[0];
        return found && XGetWindowAttributes(display, found, &attributes) && attributes.map_state == IsViewable;
    });
    return found;
}

// Fills the visible page with one value and marks it, inside the access bracket.
void fill_page(uint32_t value) {
    gfx_auto_lock();
    GfxState* s = gfx_state;
    std::memset(s->visible_page, static_cast<int>(value & 0xFF), static_cast<size_t>(s->height) * s->pitch);
    std::memset(s->dirty_lines, 0xFF, static_cast<size_t>(s->height));
    gfx_auto_unlock();
}

// What a program sees when the display goes away under its mode (the client is killed, as
// `xdotool windowkill` does): the process lives on, the close request arrives while the program
// keeps drawing, and mode 0 releases what is ours. SDL's video stays tied to the broken
// connection, so no mode starts again in this process. The first failed check, or nothing.
std::string lose_the_display(Display* display, const char* driver) {
    setenv("VOREV", driver, 1);
    const std::string title = std::string("lost ") + driver;
    set_window_title(wrap_cstring(title.c_str(), 0));
    const int32_t flags = std::strcmp(driver, "OpenGL") == 0 ? MODE_OPENGL : 0;
    if (set_screen_size(320, 200, 32, 2, flags, 0) != 0 || std::strcmp(gfx_state->driver->name, driver) != 0) {
        return "the mode did not start";
    }
    const Window window = shown_window(display, title.c_str());
    if (window == 0) {
        return "no window";
    }
    XKillClient(display, window);
    XSync(display, False);

    std::vector<int32_t> keys;
    uint32_t value = 0;
    wait_for([&] {
        fill_page(++value);
        copy_page(-1, -1);
        wait_port(0x3DA, 8, 0);
        gfx_auto_lock();
        for (const int32_t code : take_keys()) {
            keys.push_back(code);
        }
        gfx_auto_unlock();
        return !keys.empty();
    });
    if (keys != std::vector<int32_t>({KEY_CLOSE})) {
        return "no close request";
    }
    // The program goes on drawing as long as it likes; nothing is shown any more.
    for (int32_t frame = 0; frame < 10; ++frame) {
        fill_page(++value);
        copy_page(-1, -1);
    }
    if (!gfx_state || set_screen_mode(0, 0, 0, 0, 0) != 0 || gfx_state || sdl_window_state.window) {
        return "mode 0 failed";
    }
    // The update thread has ended and was joined.
    if (sdl_update_thread || sdl_update_lock) {
        return "the update thread is left";
    }
    if (set_screen_size(320, 200, 32, 2, flags, 0) != 1) {
        return "a mode started on the lost display";
    }
    return "";
}

TEST_F(SdlDesktopTest, ALostDisplayEndsTheDisplaySideAndTellsTheProgram) {
    if (on_wayland()) {
        GTEST_SKIP() << "the client is killed through the X server";
    }
    // Each in a process of its own, which ends with the code the program chooses.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* driver : {"SDL", "OpenGL"}) {
        SCOPED_TRACE(driver);
        EXPECT_EXIT(
            {
                const std::string failure = lose_the_display(x.display, driver);
                std::fprintf(stderr, "%s\n", failure.empty() ? "the program ends as it chooses" : failure.c_str());
                std::exit(failure.empty() ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "the program ends as it chooses");
    }
}

// A protocol error that the layer meets (here: a request about a window that another client has
// just destroyed) is survived; the mode goes on working.
TEST_F(SdlDesktopTest, AProtocolErrorIsSurvived) {
    if (on_wayland()) {
        GTEST_SKIP() << "X only";
    }
    setenv("VOREV", "OpenGL", 1);
    set_window_title(wrap_cstring("protocol error", 0));
    // Xlib's default handler, which ends the process, as a program without a handler of its own
    // has it (the test's own connection installed one that ignores errors).
    XSetErrorHandler(nullptr);
    ASSERT_EQ(set_screen_size(320, 200, 32, 2, MODE_OPENGL, 0), 0);
    const Window window = shown_window(x.display, "protocol error");
    ASSERT_NE(window, 0u);
    Display* own = x_display_of(sdl_window_state.window);
    ASSERT_NE(own, nullptr);
    // A request about a window that does not exist, on the driver's own connection.
    XMoveWindow(own, window + 0x7FFF, 1, 1);
    XSync(own, False);
    int32_t frames = 0;
    EXPECT_TRUE(wait_for([&] {
        copy_page(-1, -1);
        return ++frames >= 10;
    }));
    EXPECT_NE(gfx_state, nullptr);
    EXPECT_NE(shown_window(x.display, "protocol error"), 0u);
    XSetErrorHandler(ignore_x_error);
}

// Any thread may end the process, and graphics_exit then runs on it. On a thread other than the
// one that set the mode it leaves the mode alone: the program thread may still be drawing, and
// the driver's thread must not be waited for by itself.
TEST_F(SdlDesktopTest, GraphicsExitOnAnotherThreadLeavesTheModeToItsThread) {
    setenv("VOREV", "SDL", 1);
    set_window_title(wrap_cstring("exit thread", 0));
    ASSERT_EQ(set_screen_size(320, 200, 32, 1, 0, 0), 0);
    std::atomic<bool> done{false};
    std::thread other([&] {
        graphics_exit();
        done = true;
    });
    uint32_t value = 0;
    while (!done) {
        fill_page(++value);
    }
    other.join();
    ASSERT_NE(gfx_state, nullptr);
    fill_page(++value);
    if (!on_wayland()) {
        EXPECT_NE(shown_window(x.display, "exit thread"), 0u);
    }
    graphics_exit();  // on the mode's own thread: mode 0
    EXPECT_EQ(gfx_state, nullptr);
    EXPECT_EQ(sdl_window_state.window, nullptr);
}

// The framebuffer driver makes a new window for each switch, on its update thread, while the
// program fills the page, reads the screen's description and waits for the retrace.
TEST_F(SdlDesktopTest, FramebufferDriverSurvivesAltEnterRoundTrips) {
    setenv("VOREV", "SDL", 1);
    set_window_title(wrap_cstring("desktop sdl", 0));
    ASSERT_EQ(set_screen_size(1024, 600, 32, 1, 0, 0), 0);
    ASSERT_STREQ(gfx_state->driver->name, "SDL");
    const int32_t rounds = toggle_rounds();
    int32_t survived = 0;
    round_trip_driver = "SDL";
    round_trips_survived = 0;
    std::atexit(report_round_trips_at_exit);
    for (int32_t i = 0; i < 2 * rounds; ++i) {
        const uint32_t colour = colour_of(i);
        const int32_t want_full = i % 2 == 0 ? -1 : 0;
        toggle();
        bool switched = wait_for([&] {
            gfx_auto_lock();
            const bool done = sdl_window_state.fullscreen == want_full && sdl_window_state.is_active;
            GfxState* s = gfx_state;
            for (int32_t y = 0; y < s->height; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(s->visible_page + static_cast<ptrdiff_t>(y) * s->pitch);
                for (int32_t px = 0; px < s->width; ++px) {
                    row[px] = colour;
                }
                s->dirty_lines[y] = 0xFF;
            }
            gfx_auto_unlock();
            int32_t rate = -1;
            query_screen(nullptr, nullptr, nullptr, nullptr, nullptr, &rate, nullptr);
            wait_port(0x3DA, 8, 0);
            return done;
        });
        if (!switched && !on_wayland()) {
            toggle();  // the press reached a window that was still being made: once more
            switched = wait_for([&] {
                gfx_auto_lock();
                const bool done = sdl_window_state.fullscreen == want_full;
                gfx_auto_unlock();
                return done;
            });
        }
        ASSERT_TRUE(switched) << "switch " << i;
        ASSERT_TRUE(wait_for([&] { return picture_shown(x.display, colour, 1024 * 600); })) << "switch " << i;
        survived += i % 2;
        round_trips_survived = survived;
    }
    round_trips_survived = -1;
    std::printf("Alt+Enter on %s, driver SDL: %d round trips survived\n", desktop().c_str(), survived);
    EXPECT_EQ(survived, rounds);
    gfx_auto_lock();
    EXPECT_TRUE(take_keys().empty()) << "Alt+Enter is no key of the program";
    gfx_auto_unlock();
}

// The OpenGL driver keeps its window and context across every switch, from full screen to a
// window and back; the program draws a frame of one colour after each.
TEST_F(SdlDesktopTest, OpenGlDriverSurvivesAltEnterRoundTrips) {
    setenv("VOREV", "OpenGL", 1);
    set_window_title(wrap_cstring("desktop gl", 0));
    // Full screen first, as the viewer starts.
    ASSERT_EQ(set_screen_size(1024, 768, 32, 2, MODE_OPENGL | MODE_FULLSCREEN, 0), 0);
    ASSERT_STREQ(gfx_state->driver->name, "OpenGL");
    ASSERT_EQ(gfx_state->mode_flags, MODE_OPENGL | MODE_FULLSCREEN);
    const SDL_GLContext context = sdl_gl_context;
    const int32_t rounds = toggle_rounds();
    int32_t survived = 0;
    round_trip_driver = "OpenGL";
    round_trips_survived = 0;
    std::atexit(report_round_trips_at_exit);
    const auto draw = [](uint32_t colour) {
        glClearColor((colour >> 16 & 0xFF) / 255.0f, (colour >> 8 & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        copy_page(-1, -1);
    };
    ASSERT_TRUE(wait_for([&] {
        draw(0x808080);
        return sdl_window_state.is_active != 0;
    }));
    for (int32_t i = 0; i < 2 * rounds; ++i) {
        const uint32_t colour = colour_of(i);
        const int32_t want_full = i % 2 == 0 ? 0 : -1;
        toggle();
        ASSERT_TRUE(wait_for([&] {
            draw(colour);
            return sdl_window_state.fullscreen == want_full && sdl_window_state.is_active;
        })) << "switch "
            << i;
        ASSERT_TRUE(wait_for([&] {
            draw(colour);
            return picture_shown(x.display, colour, 1024 * 768);
        })) << "switch "
            << i;
        survived += i % 2;
    }
    std::printf("Alt+Enter on %s, driver OpenGL: %d round trips survived\n", desktop().c_str(), survived);
    EXPECT_EQ(survived, rounds);
    EXPECT_EQ(sdl_gl_context, context);
    EXPECT_TRUE(take_keys().empty());
}

}  // namespace
