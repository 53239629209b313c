// The OpenGL driver on SDL, on a real X display: the refusal rules, a current context with the
// requested buffers, frames presented by flip, keys and the close box read in flip, the full-screen
// mode and Alt+Enter, the pump's share of a flood of events, the pointer, and the teardown.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/drivers/sdl/sdl_opengl.h"
#include "gfx/drivers/sdl/sdl_window.h"
#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/state.h"
#include "runtime/strings.h"
#include "tests/gfx/drivers/hand_state.h"
#include "tests/gfx/drivers/sdl/sdl_key_flood.h"
#include "tests/gfx/drivers/sdl/x_display.h"

namespace {

class SdlOpenGlTest : public ::testing::Test {
  protected:
    XConnection x;

    void SetUp() override {
        ASSERT_NE(x.display, nullptr) << "no test display";
        setenv("VOREV", "OpenGL", 1);
        take_keys();
    }
    void TearDown() override {
        set_screen_mode(0, 0, 0, 0, 0);
        unsetenv("VOREV");
    }

    void start(const char* title, int32_t width, int32_t height, int32_t flags) {
        set_window_title(wrap_cstring(title, static_cast<int32_t>(std::strlen(title)) + 1));
        ASSERT_EQ(set_screen_size(width, height, 32, 2, flags, 0), 0);
        ASSERT_STREQ(gfx_state->driver->name, "OpenGL");
    }

    // Presents frames until the condition holds: the driver sees events only in flip.
    template <typename Condition>
    bool flip_until(Condition condition) {
        return wait_for([&] {
            copy_page(-1, -1);
            return condition();
        });
    }

    Window window(const char* title) {
        Window found = 0;
        flip_until([&] {
            const std::vector<Window> windows = windows_named(x.display, title);
            found = windows.size() == 1 ? windows[0] : 0;
            XWindowAttributes attributes;
            return found && XGetWindowAttributes(x.display, found, &attributes) && attributes.map_state == IsViewable;
        });
        return found;
    }
};

TEST(SdlOpenGlRefusal, ModesWithoutTheOpenGlFlag) {
    EXPECT_EQ(sdl_opengl_init("t", 320, 200, 32, 0, 0), -1);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    sdl_opengl_exit();
    EXPECT_EQ(sdl_opengl_init("t", 320, 200, 32, 0, MODE_FULLSCREEN), -1);
    sdl_opengl_exit();
}

TEST_F(SdlOpenGlTest, WindowedModeHasACurrentContextAndFlipPresents) {
    start("gl frames", 320, 240, MODE_OPENGL);
    EXPECT_EQ(gfx_state->mode_flags, MODE_OPENGL);
    ASSERT_NE(sdl_gl_context, nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), sdl_gl_context);
    int32_t depth_bits = 0;
    int32_t double_buffer = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth_bits);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &double_buffer);
    EXPECT_GE(depth_bits, 24);
    EXPECT_EQ(double_buffer, 1);
    const Window w = window("gl frames");
    ASSERT_NE(w, 0u);
    const Placement place = placement_of(x.display, w);
    EXPECT_EQ(place.width, 320);
    EXPECT_EQ(place.height, 240);
    EXPECT_EQ(place.x, (1024 - 320) / 2);
    EXPECT_EQ(place.y, (768 - 240) / 2);

    const struct {
        float r, g, b;
        uint32_t rgb;
    } colours[] = {{1, 0, 0, 0xFF0000}, {0, 0, 1, 0x0000FF}};
    for (const auto& c : colours) {
        glClearColor(c.r, c.g, c.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        copy_page(-1, -1);
        EXPECT_TRUE(wait_for([&] {
            const Screenshot shot = grab(x.display, w);
            return shot.width == 320 && shot.shows(0, 0, c.rgb) && shot.shows(319, 239, c.rgb);
        }));
        glClear(GL_COLOR_BUFFER_BIT);  // the back buffer after a swap is undefined
    }
}

TEST_F(SdlOpenGlTest, StencilAndAccumulationBuffersOnRequest) {
    start("gl buffers", 320, 240, MODE_OPENGL | MODE_STENCIL_BUFFER | MODE_ACCUM_BUFFER);
    int32_t stencil = 0;
    int32_t accumulation = 0;
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    SDL_GL_GetAttribute(SDL_GL_ACCUM_RED_SIZE, &accumulation);
    EXPECT_GE(stencil, 8);
    EXPECT_GE(accumulation, 8);
}

TEST_F(SdlOpenGlTest, FlipReadsKeysTheCloseBoxAndAltEnter) {
    start("gl keys", 1024, 768, MODE_OPENGL);
    const Window w = window("gl keys");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(xdotool("key --delay 30 Right q"));
    std::vector<int32_t> seen;
    EXPECT_TRUE(flip_until([&] {
        for (const int32_t code : take_keys()) {
            seen.push_back(code);
        }
        return seen.size() >= 2;
    }));
    EXPECT_EQ(seen, std::vector<int32_t>({260, 'q'}));

    ASSERT_TRUE(xdotool("keydown Up"));
    EXPECT_TRUE(flip_until([] { return gfx_is_key_down(72) == -1; }));
    ASSERT_TRUE(xdotool("keyup Up"));
    EXPECT_TRUE(flip_until([] { return gfx_is_key_down(72) == 0; }));
    take_keys();

    send_close_request(x.display, w);
    EXPECT_TRUE(flip_until([&] { return take_keys() == std::vector<int32_t>({KEY_CLOSE}); }));

    // Alt+Enter: full screen in the display's 1024 x 768 mode, then a window again; the context
    // survives both.
    const SDL_GLContext context = sdl_gl_context;
    ASSERT_TRUE(xdotool("key alt+Return"));
    EXPECT_TRUE(flip_until([] { return sdl_window_state.fullscreen != 0; }));
    EXPECT_TRUE(SDL_GetWindowFlags(sdl_window_state.window) & SDL_WINDOW_FULLSCREEN);
    ASSERT_TRUE(xdotool("key alt+Return"));
    EXPECT_TRUE(flip_until([] { return sdl_window_state.fullscreen == 0; }));
    EXPECT_FALSE(SDL_GetWindowFlags(sdl_window_state.window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(sdl_gl_context, context);
    EXPECT_TRUE(take_keys().empty());
}

TEST_F(SdlOpenGlTest, FullScreenNeedsADisplayModeOfExactlyTheSize) {
    start("gl full", 1024, 768, MODE_OPENGL | MODE_FULLSCREEN);
    EXPECT_EQ(gfx_state->mode_flags, MODE_OPENGL | MODE_FULLSCREEN);
    const Window w = window("gl full");
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(flip_until([&] {
        const Placement p = placement_of(x.display, w);
        return p.x == 0 && p.y == 0 && p.width == 1024 && p.height == 768;
    }));
    ASSERT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);

    // 800 x 600 is no display mode: refused in full screen, the selection ends in a window.
    start("gl full 800", 800, 600, MODE_OPENGL | MODE_FULLSCREEN);
    EXPECT_EQ(gfx_state->mode_flags, MODE_OPENGL);
    EXPECT_EQ(sdl_window_state.fullscreen, 0);
}

TEST_F(SdlOpenGlTest, PointerRequestsActAtOnceOnTheProgramThread) {
    start("gl mouse", 320, 240, MODE_OPENGL);
    ASSERT_NE(window("gl mouse"), 0u);
    EXPECT_EQ(gfx_set_mouse(10, 20, 0), 0);
    EXPECT_EQ(sdl_cursor_visible, 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    int32_t mx = 0;
    int32_t my = 0;
    int32_t wheel = 0;
    int32_t buttons = 0;
    EXPECT_TRUE(flip_until([&] { return gfx_get_mouse(&mx, &my, &wheel, &buttons) == 0 && mx == 10 && my == 20; }));
    EXPECT_EQ(gfx_set_mouse(-1, 0, 1), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// The program thread owns the window here, so the tests below pump SDL's queue themselves, as
// flip does, with key events pushed into it.
class SdlPumpTest : public SdlOpenGlTest {
  protected:
    void SetUp() override {
        SdlOpenGlTest::SetUp();
        start("gl pump", 320, 240, MODE_OPENGL);
        ASSERT_NE(window("gl pump"), 0u);
        ASSERT_TRUE(flip_until([] { return sdl_window_state.is_active != 0; }));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        take_keys();
    }
};

// A program that reads one key per frame gets every key of a flood, in order: what does not fit
// the ring waits in SDL's queue.
TEST_F(SdlPumpTest, AFloodOfKeysWaitsInTheQueueForTheProgramToReadIt) {
    constexpr int32_t KEYS = 1000;
    for (int32_t i = 0; i < KEYS; ++i) {
        ASSERT_TRUE(push_flood_key(i)) << i;
    }
    std::vector<int32_t> received;
    for (int32_t frame = 0; frame < 3 * KEYS && static_cast<int32_t>(received.size()) < KEYS; ++frame) {
        sdl_pump_events();
        const int32_t code = poll_key();
        if (code != 0) {
            received.push_back(code);
        }
    }
    EXPECT_EQ(received, sdl_flood_codes(0, KEYS));
}

// A text event of several characters (an input method's commit) that meets a ring with little
// room: the codes that do not fit wait in the layer for a program that reads the ring, and go
// there, in order, before any later event.
TEST_F(SdlPumpTest, TextOfSeveralCharactersWaitsForRoomInTheRing) {
    for (int32_t i = 0; i < KEY_RING_SIZE - 4; ++i) {
        post_key('0' + i % 10);
    }
    const std::vector<int32_t> first = keys_in_ring();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "abcdefgh", sizeof text.text.text);
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    ASSERT_TRUE(push_flood_key(0));  // F1, behind the text
    sdl_pump_events();
    std::vector<int32_t> want = first;
    want.insert(want.end(), {'a', 'b', 'c'});
    EXPECT_EQ(keys_in_ring(), want) << "no code was dropped";
    EXPECT_EQ(take_keys(), want);
    sdl_pump_events();
    EXPECT_EQ(take_keys(), std::vector<int32_t>({'d', 'e', 'f', 'g', 'h', 267}));
}

// A program that does not read the ring (it only looks at key states) must not stop its window:
// after a while the ring drops its oldest codes again and the queue keeps moving.
TEST_F(SdlPumpTest, KeysThatNobodyReadsGiveWayAfterAWhile) {
    constexpr int32_t KEYS = 100;
    for (int32_t i = 0; i < KEYS; ++i) {
        ASSERT_TRUE(push_flood_key(i)) << i;
    }
    sdl_pump_events();
    sdl_pump_events();
    EXPECT_EQ(keys_in_ring(), sdl_flood_codes(0, KEY_RING_SIZE - 1));
    EXPECT_TRUE(key_events_waiting());

    SDL_Delay(KEY_BACKLOG_PATIENCE_MS + 50);
    for (int32_t frame = 0; frame < KEYS && key_events_waiting(); ++frame) {
        sdl_pump_events();
    }
    EXPECT_FALSE(key_events_waiting());
    EXPECT_EQ(take_keys(), sdl_flood_codes(KEYS - (KEY_RING_SIZE - 1), KEY_RING_SIZE - 1));
}

// Each pump takes a bounded number of events, whatever they are; the rest wait for the next.
TEST_F(SdlPumpTest, OnePumpTakesAtMostALimitedNumberOfEvents) {
    const int32_t wheel = sdl_mouse_wheel;
    for (int32_t i = 0; i < 3 * PUMP_MESSAGE_LIMIT; ++i) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = 1;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    sdl_pump_events();
    EXPECT_EQ(sdl_mouse_wheel - wheel, PUMP_MESSAGE_LIMIT);
    sdl_pump_events();
    EXPECT_EQ(sdl_mouse_wheel - wheel, 2 * PUMP_MESSAGE_LIMIT);
    sdl_pump_events();
    sdl_pump_events();
    EXPECT_EQ(sdl_mouse_wheel - wheel, 3 * PUMP_MESSAGE_LIMIT);
}

// The pointer's visibility belongs to SDL, not to the window: when the program runs SDL's video
// too, so that video outlives the mode, a mode that hid the pointer leaves it as it found it.
TEST_F(SdlOpenGlTest, PointerIsAsVisibleAfterAModeAsBefore) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    for (const int32_t before : {SDL_ENABLE, SDL_DISABLE}) {
        SCOPED_TRACE(before);
        SDL_ShowCursor(before);
        start("gl pointer", 320, 240, MODE_OPENGL);
        EXPECT_EQ(gfx_set_mouse(-1, 0, 0), 0);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
        EXPECT_EQ(gfx_set_mouse(-1, 0, 1), 0);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
        EXPECT_EQ(gfx_set_mouse(-1, 0, 0), 0);
        ASSERT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), before);
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

TEST_F(SdlOpenGlTest, ModeZeroLeavesNoWindowContextOrThread) {
    const int32_t threads = thread_count();
    start("gl teardown", 320, 240, MODE_OPENGL);
    ASSERT_NE(window("gl teardown"), 0u);
    ASSERT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(sdl_gl_context, nullptr);
    EXPECT_EQ(sdl_window_state.window, nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_TRUE(wait_for([&] { return thread_count() <= threads; })) << thread_count() << " threads, not " << threads;
    XSync(x.display, False);
    EXPECT_TRUE(windows_named(x.display, "gl teardown").empty());
}

}  // namespace
