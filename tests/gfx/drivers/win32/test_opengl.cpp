// The OpenGL driver on a real window system with a real OpenGL implementation.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gfx/drivers/win32/opengl.h"
#include "gfx/drivers/win32/window.h"
#include "gfx/input.h"
#include "tests/gfx/drivers/hand_state.h"
#include "tests/gfx/drivers/win32/window_class.h"
#include "tests/wait_for.h"

namespace {

PIXELFORMATDESCRIPTOR current_pixel_format() {
    PIXELFORMATDESCRIPTOR format{};
    DescribePixelFormat(device_context, GetPixelFormat(device_context), sizeof format, &format);
    return format;
}

DEVMODEA current_display_mode() {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}

// Presents frames (the driver reads the window's messages only then) until the window is the
// active one: the window manager may pass the focus through other windows first.
bool flip_until_active() {
    return wait_for([] {
        opengl_flip();
        return window_state.is_active != 0 && GetForegroundWindow() == window_state.window;
    });
}

// Starts the driver in the test's hand-made graphics state and stops it at the end.
class OpenGlTest : public ::testing::Test {
  protected:
    void TearDown() override {
        opengl_exit();
        BYTE keyboard[256] = {};
        SetKeyboardState(keyboard);
        take_keys();
    }
    HandState hand{1024, 768};
};

TEST_F(OpenGlTest, RefusesModesWithoutTheOpenGlFlag) {
    window_state.is_running = -1;  // left over from an earlier driver: init clears it
    EXPECT_EQ(opengl_init("GL refused", 320, 200, 32, 0, 0), -1);
    EXPECT_EQ(opengl_init("GL refused", 320, 200, 32, 0, MODE_FULLSCREEN), -1);
    EXPECT_EQ(window_state.is_running, 0);
    EXPECT_EQ(window_state.window, nullptr);
    EXPECT_EQ(opengl_library, nullptr);
    EXPECT_FALSE(class_registered("qzgfxclass_GL refused"));
    opengl_exit();  // the selection's exit after the refusal does nothing
    EXPECT_EQ(window_state.window, nullptr);
}

TEST_F(OpenGlTest, WindowedModeHasACurrentContextAndPresentsFrames) {
    ASSERT_EQ(opengl_init("GL window", 320, 200, 32, 0, MODE_OPENGL), 0);
    ASSERT_NE(opengl_library, nullptr);
    ASSERT_NE(render_context, nullptr);
    EXPECT_EQ(wglGetCurrentContext(), render_context);
    EXPECT_EQ(wglGetCurrentDC(), device_context);

    const HWND window = window_state.window;
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_EQ(style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE), static_cast<LONG>(OPENGL_WINDOW_STYLE));
    EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    char caption[32];
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "GL window");
    WNDCLASSA info;
    ASSERT_TRUE(GetClassInfoA(window_state.instance, "qzgfxclass_GL window", &info));
    EXPECT_TRUE(info.style & CS_OWNDC);
    // This program carries the viewer's icon resource: the class shows it.
    EXPECT_EQ(info.hIcon, LoadIconA(window_state.instance, "QZ_PROGRAM_ICON"));
    EXPECT_NE(info.hIcon, LoadIconA(nullptr, IDI_APPLICATION));
    EXPECT_NE(info.hIcon, nullptr);
    EXPECT_TRUE(flip_until_active());
    // The display's refresh rate reaches the graphics state already from the first set-up,
    // which runs before the driver has taken the window's device context.
    HDC screen = GetDC(nullptr);
    const int rate = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(hand.state.refresh_rate, rate > 1 ? rate : 0);

    const PIXELFORMATDESCRIPTOR format = current_pixel_format();
    EXPECT_EQ(format.dwFlags & 0x25u, 0x25u);
    EXPECT_EQ(format.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(format.cColorBits, 24);
    EXPECT_GE(format.cDepthBits, 24);

    // The context draws into this window's back buffer (what reaches the screen after the
    // flip is checked by the viewer's end-to-end test, from screenshots).
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 200);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {0, 0, 0, 0};
    glReadPixels(319, 199, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    opengl_flip();

    // The driver's other slots: no lock, no palette, the window layer's title.
    opengl_driver.lock();
    opengl_driver.unlock();
    opengl_driver.set_palette(1, 2, 3, 4);
    EXPECT_EQ(window_state.is_palette_changed, 0);
    opengl_driver.set_window_title("Renamed");
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Renamed");

    opengl_exit();
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(class_registered("qzgfxclass_GL window"));
    EXPECT_EQ(opengl_library, nullptr);
    EXPECT_EQ(render_context, nullptr);
    EXPECT_EQ(device_context, nullptr);
}

TEST_F(OpenGlTest, FlipReadsTheKeyboardAndPumpsTheWindow) {
    ASSERT_EQ(opengl_init("GL keys", 320, 200, 32, 0, MODE_OPENGL), 0);
    ASSERT_TRUE(flip_until_active());
    take_keys();
    BYTE keyboard[256] = {};
    keyboard[VK_LEFT] = 0x80;
    keyboard[VK_DOWN] = 0x81;
    keyboard[VK_UP] = 0x01;  // toggled but not down
    ASSERT_TRUE(SetKeyboardState(keyboard));
    hand.keys[1] = -1;  // escape, up on the keyboard

    PostMessageA(window_state.window, WM_KEYDOWN, VK_RIGHT, 0x014D0001);
    PostMessageA(window_state.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(take_keys().empty());  // nothing arrives before the program presents a frame
    opengl_flip();
    EXPECT_EQ(hand.keys[0x4B], -1);
    EXPECT_EQ(hand.keys[0x50], -1);
    EXPECT_EQ(hand.keys[0x48], 0);
    EXPECT_EQ(hand.keys[0x4D], 0);
    EXPECT_EQ(hand.keys[1], 0);
    EXPECT_EQ(take_keys(), (std::vector<int32_t>{260, 256}));
    EXPECT_TRUE(IsWindow(window_state.window));

    keyboard[VK_LEFT] = 0;
    SetKeyboardState(keyboard);
    opengl_flip();
    EXPECT_EQ(hand.keys[0x4B], 0);
}

// The pointer's display count of this thread: 0 and above shows it.
int32_t cursor_count() {
    const int32_t count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

// A mode that hid the pointer leaves it as visible as it found it, so that the next mode (which
// starts out believing the pointer shown) can show and hide it again.
TEST_F(OpenGlTest, PointerIsAsVisibleAfterAModeAsBefore) {
    const int32_t before = cursor_count();
    ASSERT_EQ(opengl_init("GL pointer", 320, 200, 32, 0, MODE_OPENGL), 0);
    opengl_driver.set_mouse(-1, 0, 0);
    opengl_flip();  // the window's thread carries out the hide
    EXPECT_EQ(cursor_count(), before - 1);
    opengl_exit();
    EXPECT_EQ(cursor_count(), before);

    // Hidden and shown again, then a hide that never reached the window: nothing to undo.
    ASSERT_EQ(opengl_init("GL pointer", 320, 200, 32, 0, MODE_OPENGL), 0);
    opengl_driver.set_mouse(-1, 0, 0);
    opengl_flip();
    opengl_driver.set_mouse(-1, 0, 1);
    opengl_flip();
    EXPECT_EQ(cursor_count(), before);
    opengl_driver.set_mouse(-1, 0, 0);
    opengl_exit();
    EXPECT_EQ(cursor_count(), before);
}

// (The platform's OpenGL under Wine offers no pixel format with an accumulation buffer: a mode
// that asks for one starts without it, which is all that can be seen here.)
TEST_F(OpenGlTest, StencilAndAccumulationBuffersOnRequest) {
    ASSERT_EQ(opengl_init("GL buffers", 320, 200, 32, 0, MODE_OPENGL | MODE_STENCIL_BUFFER | MODE_ACCUM_BUFFER), 0);
    EXPECT_GE(current_pixel_format().cStencilBits, 8);
    GLint stencil = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(stencil, 8);
}

TEST_F(OpenGlTest, FullScreenModeAndTheToggleToAWindow) {
    ASSERT_EQ(opengl_init("GL full", 1024, 768, 32, 0, MODE_OPENGL | MODE_FULLSCREEN), 0);
    const DEVMODEA mode = current_display_mode();
    EXPECT_EQ(mode.dmPelsWidth, 1024u);
    EXPECT_EQ(mode.dmPelsHeight, 768u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);

    const HWND window = window_state.window;
    const HGLRC context = render_context;
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & ~WS_VISIBLE, static_cast<LONG>(OPENGL_FULLSCREEN_STYLE));
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1024);
    EXPECT_EQ(rect.bottom, 768);
    EXPECT_GE(current_pixel_format().cColorBits, 24);

    // Alt+Enter: a captioned window, same context. (A captioned window of the screen's size
    // does not fit on the screen; the window system trims its height.) Only an active window
    // takes it.
    ASSERT_TRUE(flip_until_active());
    PostMessageA(window, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    opengl_flip();
    EXPECT_EQ(window_state.fullscreen, 0);
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_CAPTION);
    EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(render_context, context);
    EXPECT_EQ(wglGetCurrentContext(), context);

    // And back.
    ASSERT_TRUE(flip_until_active());
    PostMessageA(window, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    opengl_flip();
    EXPECT_EQ(window_state.fullscreen, -1);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & ~WS_VISIBLE, static_cast<LONG>(OPENGL_FULLSCREEN_STYLE));
    EXPECT_EQ(wglGetCurrentContext(), context);
}

// The test display offers only its own size: any other full-screen size is refused.
TEST_F(OpenGlTest, RefusedFullScreenSizeFailsTheStartAndTheToggle) {
    EXPECT_EQ(opengl_init("GL refused size", 800, 600, 32, 0, MODE_OPENGL | MODE_FULLSCREEN), -1);
    const HWND hidden = window_state.window;
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(render_context, nullptr);
    // The exit that follows a failed start releases what the start made.
    opengl_exit();
    EXPECT_FALSE(IsWindow(hidden));
    EXPECT_EQ(opengl_library, nullptr);
    EXPECT_FALSE(class_registered("qzgfxclass_GL refused size"));
    EXPECT_EQ(current_display_mode().dmPelsWidth, 1024u);

    // In a window of that size, Alt+Enter cannot go full screen and sets up the window again.
    ASSERT_EQ(opengl_init("GL refused size", 800, 600, 32, 0, MODE_OPENGL), 0);
    const HWND window = window_state.window;
    const HGLRC context = render_context;
    ASSERT_TRUE(flip_until_active());
    PostMessageA(window, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    opengl_flip();
    EXPECT_EQ(window_state.fullscreen, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE),
              static_cast<LONG>(OPENGL_WINDOW_STYLE));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(current_display_mode().dmPelsWidth, 1024u);
}

// The test display offers its own size only: that is the list at 32 bits, the viewer's size.
TEST(OpenGlModes, FetchModesListsTheSizesAtADepth) {
    int32_t count = -1;
    int32_t* list = opengl_fetch_modes(32, &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<int32_t>(list, list + count), std::vector<int32_t>{1024 << 16 | 768});
    std::free(list);

    count = -1;
    EXPECT_EQ(opengl_fetch_modes(13, &count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace
