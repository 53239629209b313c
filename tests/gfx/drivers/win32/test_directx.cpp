// The DirectX driver: its display-mode search, pixel-format rules and keyboard format on their
// own, and the driver itself started through the product's mode set on a real window system
// (DirectDraw and DirectInput of the platform).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/drivers/win32/directx.h"
#include "gfx/drivers/win32/opengl.h"
#include "gfx/drivers/win32/window.h"
#include "gfx/image.h"
#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/state.h"
#include "runtime/platform.h"
#include "tests/gfx/drivers/hand_state.h"
#include "tests/gfx/drivers/win32/window_class.h"
#include "tests/wait_for.h"

namespace {

// --- The parts that need no display -------------------------------------------------------

TEST(DirectXModeSearch, NextStandardHeight) {
    const int32_t cases[][2] = {{-5, 240},  {0, 240},   {200, 240}, {239, 240},  {240, 480},   {479, 480}, {480, 600},
                                {599, 600}, {600, 768}, {767, 768}, {768, 1024}, {1023, 1024}, {1024, 0},  {1200, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(next_mode_height(c[0]), c[1]) << c[0];
    }
    const int32_t depths[][2] = {{16, 15}, {15, 16}, {24, 32}, {32, 24}, {8, 0}};
    for (const auto& d : depths) {
        EXPECT_EQ(alternative_depth(d[0]), d[1]) << d[0];
    }
}

struct Attempt {
    int32_t width, height, depth, rate;
    uint32_t flags;
    bool operator==(const Attempt&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Attempt& a) {
    return out << a.width << "x" << a.height << "x" << a.depth << "@" << a.rate << " flags " << a.flags;
}

// A display that takes only one mode (or none) and records every mode asked for.
struct RecordingDisplay {
    Attempt accepted{};
    std::vector<Attempt> attempts;
};

int32_t record_mode(void* context, int32_t width, int32_t height, int32_t depth, int32_t rate, uint32_t flags) {
    RecordingDisplay* display = static_cast<RecordingDisplay*>(context);
    const Attempt attempt{width, height, depth, rate, flags};
    display->attempts.push_back(attempt);
    return attempt == display->accepted ? 0 : -1;
}

// Every standard height from `first` up, at the depths given, with flags 0.
std::vector<Attempt> walk(int32_t width, std::vector<int32_t> heights, std::vector<int32_t> depths, int32_t rate) {
    std::vector<Attempt> attempts;
    for (int32_t height : heights) {
        for (int32_t depth : depths) {
            attempts.push_back({width, height, depth, rate, 0});
        }
    }
    return attempts;
}

TEST(DirectXModeSearch, TriesBothDepthsAtEveryStandardHeightUpwards) {
    RecordingDisplay display;
    int32_t offset = -7;
    EXPECT_EQ(find_display_mode(320, 200, 16, 0, record_mode, &display, &offset), -1);
    EXPECT_EQ(display.attempts, walk(320, {200, 240, 480, 600, 768, 1024}, {16, 15}, 0));
    EXPECT_EQ(offset, -7);

    display.attempts.clear();
    EXPECT_EQ(find_display_mode(1280, 1024, 32, 85, record_mode, &display, &offset), -1);
    EXPECT_EQ(display.attempts, walk(1280, {1024}, {32, 24}, 85));

    display.attempts.clear();
    EXPECT_EQ(find_display_mode(1600, 1200, 24, 0, record_mode, &display, &offset), -1);
    EXPECT_EQ(display.attempts, walk(1600, {1200}, {24, 32}, 0));
}

TEST(DirectXModeSearch, The320x200x8ModeIsTheStandardVgaMode) {
    RecordingDisplay display;
    int32_t offset = -7;
    EXPECT_EQ(find_display_mode(320, 200, 8, 70, record_mode, &display, &offset), -1);
    std::vector<Attempt> expected = {{320, 200, 8, 70, DDSDM_STANDARDVGAMODE}};
    for (int32_t height : {240, 480, 600, 768, 1024}) {
        expected.push_back({320, height, 8, 70, 0});  // 8 bits has no alternative depth
    }
    EXPECT_EQ(display.attempts, expected);

    display.accepted = {320, 200, 8, 70, DDSDM_STANDARDVGAMODE};
    display.attempts.clear();
    EXPECT_EQ(find_display_mode(320, 200, 8, 70, record_mode, &display, &offset), 0);
    EXPECT_EQ(display.attempts.size(), 1u);
    EXPECT_EQ(offset, 0);

    // Other sizes and depths never ask for it.
    display.attempts.clear();
    find_display_mode(640, 200, 8, 0, record_mode, &display, &offset);
    find_display_mode(320, 200, 16, 0, record_mode, &display, &offset);
    for (const Attempt& attempt : display.attempts) {
        EXPECT_EQ(attempt.flags, 0u) << attempt;
    }
}

TEST(DirectXModeSearch, ATallerModeCentresThePicture) {
    RecordingDisplay display;
    display.accepted = {640, 480, 24, 60, 0};
    int32_t offset = -7;
    EXPECT_EQ(find_display_mode(640, 400, 32, 60, record_mode, &display, &offset), 0);
    EXPECT_EQ(display.attempts, walk(640, {400, 480}, {32, 24}, 60));
    EXPECT_EQ(offset, 40);

    display.accepted = {512, 480, 16, 0, 0};
    EXPECT_EQ(find_display_mode(512, 384, 16, 0, record_mode, &display, &offset), 0);
    EXPECT_EQ(offset, 48);
    display.accepted = {400, 480, 15, 0, 0};
    EXPECT_EQ(find_display_mode(400, 300, 16, 0, record_mode, &display, &offset), 0);
    EXPECT_EQ(offset, 90);
}

DDPIXELFORMAT rgb_format(DWORD bits, DWORD red, DWORD green, DWORD blue) {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = bits;
    format.dwRBitMask = red;
    format.dwGBitMask = green;
    format.dwBBitMask = blue;
    return format;
}

TEST(DirectXPixelFormat, BlitDepthAndRedOrder) {
    struct Case {
        DWORD bits, red, green, blue;
        int32_t blit_bits, red_low;
    };
    const Case cases[] = {
        {8, 0, 0, 0, 8, 0},
        {16, 0xF800, 0x7E0, 0x1F, 16, 0},
        {16, 0x1F, 0x7E0, 0xF800, 16, -1},
        {16, 0x7C00, 0x3E0, 0x1F, 15, 0},
        {16, 0x1F, 0x3E0, 0x7C00, 15, -1},
        {24, 0xFF0000, 0xFF00, 0xFF, 24, 0},
        {24, 0xFF, 0xFF00, 0xFF0000, 24, -1},
        {32, 0xFF0000, 0xFF00, 0xFF, 32, 0},
        {32, 0xFF, 0xFF00, 0xFF0000, 32, -1},
        {32, 0x1F, 0x3E0, 0x7C00, 32, -1},  // a red mask of 0x1F counts from 16 bits up
        {8, 0x1F, 0, 0, 8, 0},
    };
    for (const Case& c : cases) {
        const SurfaceBlitFormat blit = surface_blit_format(rgb_format(c.bits, c.red, c.green, c.blue));
        EXPECT_EQ(blit.bits, c.blit_bits) << c.bits << " bits, red " << std::hex << c.red;
        EXPECT_EQ(blit.red_low, c.red_low) << c.bits << " bits, red " << std::hex << c.red;
    }
}

TEST(DirectXModeList, CallbackCollectsTheSizesOfOneDepth) {
    struct Mode {
        DWORD width, height;
        DDPIXELFORMAT format;
    };
    const Mode modes[] = {
        {640, 480, rgb_format(16, 0xF800, 0x7E0, 0x1F)},     {800, 600, rgb_format(16, 0x7C00, 0x3E0, 0x1F)},
        {1024, 768, rgb_format(32, 0xFF0000, 0xFF00, 0xFF)}, {320, 200, rgb_format(8, 0, 0, 0)},
        {1280, 1024, rgb_format(16, 0x7C00, 0x3E0, 0x1F)},   {640, 400, rgb_format(16, 0xF800, 0x7E0, 0x1F)},
    };
    struct Case {
        int32_t depth;
        std::vector<int32_t> sizes;
    };
    const Case cases[] = {
        {15, {800 << 16 | 600, 1280 << 16 | 1024}},
        {16, {640 << 16 | 480, 640 << 16 | 400}},
        {32, {1024 << 16 | 768}},
        {8, {320 << 16 | 200}},
        {24, {}},
    };
    for (const Case& c : cases) {
        ModeListContext context = {c.depth, 0, nullptr};
        for (const Mode& mode : modes) {
            DDSURFACEDESC desc{};
            desc.dwSize = sizeof desc;
            desc.dwWidth = mode.width;
            desc.dwHeight = mode.height;
            desc.ddpfPixelFormat = mode.format;
            EXPECT_EQ(directx_mode_callback(&desc, &context), DDENUMRET_OK);
        }
        EXPECT_EQ(std::vector<int32_t>(context.list, context.list + context.number), c.sizes) << c.depth;
        std::free(context.list);
    }
}

// --- The driver on the window system -------------------------------------------------------

std::vector<uint32_t> slept_ms;  // the sleeps asked of the platform while a test replaces it
DWORD reported_frequency = 0;    // the monitor frequency that a test makes DirectDraw report

constexpr char CLASS_NAME[] = "qzgfxclass_test_directx";  // the default title is the program's name

DEVMODEA current_display_mode() {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}

// True once the update thread has shown every dirty row.
bool rows_shown() {
    gfx_auto_lock();
    bool clean = true;
    for (int32_t row = 0; row < gfx_state->height * gfx_state->row_repeat; ++row) {
        clean = clean && gfx_state->dirty_lines[row] == 0;
    }
    gfx_auto_unlock();
    return clean;
}

bool all_rows_dirty() {
    for (int32_t row = 0; row < window_state.height; ++row) {
        if (gfx_state->dirty_lines[row] == 0) {
            return false;
        }
    }
    return true;
}

// The colour of a framebuffer pixel, 8 bits a channel.
COLORREF framebuffer_color(uint32_t pixel) {
    switch (gfx_state->depth) {
        case 8:
            return gfx_state->palette[pixel] & 0xFFFFFF;  // r | g << 8 | b << 16, as a COLORREF
        case 16:
            return RGB((pixel >> 11) << 3, ((pixel >> 5) & 0x3F) << 2, (pixel & 0x1F) << 3);
        default:
            return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
}

// The desktop's bits per pixel, as the program found it (a full-screen mode changes what the
// window system reports, not what the display underneath can show).
int desktop_bits() {
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}
const int DESKTOP_BITS = desktop_bits();

// The bits of each channel that the display keeps: all 8 on a display of 24 or 32 bits, the top
// 5, 6 and 5 on one of 16.
COLORREF display_bits() {
    return DESKTOP_BITS == 16 ? RGB(0xF8, 0xFC, 0xF8) : RGB(0xFF, 0xFF, 0xFF);
}

COLORREF window_pixel(int32_t x, int32_t y) {
    HWND window = window_state.window;
    HDC dc = GetDC(window);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

// Waits until the window shows this framebuffer pixel at (x, y), as closely as the display can;
// the display may present a moment after the frame.
void expect_shown(int32_t x, int32_t y, uint32_t pixel) {
    const COLORREF kept = display_bits();
    const COLORREF expected = framebuffer_color(pixel) & kept;
    wait_for([&] { return (window_pixel(x, y) & kept) == expected; });
    EXPECT_EQ(window_pixel(x, y) & kept, expected) << "at " << x << "," << y << " pixel " << std::hex << pixel;
}

void fill_rect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color) {
    for (int32_t row = y; row < y + height; ++row) {
        fill_pixels(gfx_state->line_table[row] + x * gfx_state->bytes_per_pixel, color, width);
    }
}

// Draws on page 1 a background with a block in the top-left and the bottom-right corner, copies
// it to the visible page 0 and checks what the window shows.
void draw_and_check_picture(uint32_t background, uint32_t top_left, uint32_t bottom_right) {
    SCOPED_TRACE(::testing::Message() << gfx_state->depth << "-bit mode on a desktop of " << DESKTOP_BITS << " bits");
    const int32_t w = gfx_state->width;
    const int32_t h = gfx_state->height;
    set_pages(1, 0);
    fill_rect(0, 0, w, h, background);
    fill_rect(0, 0, 16, 8, top_left);
    fill_rect(w - 16, h - 8, 16, 8, bottom_right);
    copy_page(1, 0);
    ASSERT_TRUE(wait_for(rows_shown));
    expect_shown(0, 0, top_left);
    expect_shown(15, 7, top_left);
    expect_shown(16, 0, background);
    expect_shown(0, 8, background);
    expect_shown(w / 2, h / 2, background);
    expect_shown(w - 17, h - 1, background);
    expect_shown(w - 16, h - 8, bottom_right);
    expect_shown(w - 1, h - 1, bottom_right);
}

// Draws the picture in palette indices 1 to 3 and checks the window; then index 1, the
// background, gets a new colour, which shows at the next frame.
void check_palette_picture() {
    change_palette(1, 0xFF, 0x20, 0x00);
    change_palette(2, 0x00, 0x80, 0xFF);
    change_palette(3, 0x40, 0xFF, 0x40);
    draw_and_check_picture(1, 2, 3);
    change_palette(1, 0x10, 0x10, 0xC0);
    ASSERT_TRUE(wait_for(rows_shown));
    expect_shown(gfx_state->width / 2, gfx_state->height / 2, 1);
    expect_shown(0, 0, 2);
}

struct KeyPress {
    WORD virtual_key;
    bool extended;
};

void send_keys(const std::vector<KeyPress>& keys, bool up) {
    for (const KeyPress& key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key.virtual_key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key.virtual_key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (key.extended ? KEYEVENTF_EXTENDEDKEY : 0);
        SendInput(1, &input, sizeof input);
    }
}

std::vector<int32_t> keys_down() {
    std::vector<int32_t> down;
    gfx_auto_lock();
    for (int32_t i = 0; i < 128; ++i) {
        if (gfx_state->key_states[i]) {
            EXPECT_EQ(gfx_state->key_states[i], -1);
            down.push_back(i);
        }
    }
    gfx_auto_unlock();
    return down;
}

std::vector<int32_t> take_keys_locked() {
    gfx_auto_lock();
    std::vector<int32_t> keys = take_keys();
    gfx_auto_unlock();
    return keys;
}

void expect_everything_released() {
    EXPECT_EQ(update_thread_handle, nullptr);
    EXPECT_EQ(window_state.is_running, 0);
    EXPECT_FALSE(class_registered(CLASS_NAME));
    EXPECT_EQ(ddraw_library, nullptr);
    EXPECT_EQ(dinput_library, nullptr);
    EXPECT_EQ(direct_draw, nullptr);
    EXPECT_EQ(primary_surface, nullptr);
    EXPECT_EQ(back_surface, nullptr);
    EXPECT_EQ(direct_draw_palette, nullptr);
    EXPECT_EQ(direct_draw_clipper, nullptr);
    EXPECT_EQ(direct_input, nullptr);
    EXPECT_EQ(keyboard_device, nullptr);
    // Nothing else in this program loads DirectInput. (The platform's DirectDraw keeps itself
    // loaded once it has made an object, so its unloading cannot be seen here.)
    EXPECT_EQ(GetModuleHandleA("dinput.dll"), nullptr);
}

// Mode 18 (640 x 480, 8 bits, two pages) in a window, set once for the tests of this group.
class DirectXWindowed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(set_screen_mode(18, 0, 2, 0, 0), 0); }
    static void TearDownTestSuite() {
        set_screen_mode(0, 0, 0, 0, 0);
        expect_everything_released();
    }
    void SetUp() override {
        ASSERT_NE(gfx_state, nullptr);
        ASSERT_EQ(gfx_state->driver, &directx_driver);
    }
    void TearDown() override { take_keys_locked(); }
};

TEST_F(DirectXWindowed, CentredWindowOfTheModesSizeOnTheUpdateThread) {
    EXPECT_STREQ(gfx_state->driver->name, "DirectX");
    EXPECT_EQ(gfx_state->mode_flags, 0u);
    const HWND window = window_state.window;
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetThreadId(update_thread_handle));
    char caption[64];
    GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "test_directx");
    EXPECT_TRUE(class_registered(CLASS_NAME));
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ(style & ~(WS_CLIPSIBLINGS | WS_VISIBLE), static_cast<LONG>(DIRECTX_WINDOW_STYLE));
    EXPECT_TRUE(style & WS_VISIBLE);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);

    // The display's refresh rate reaches the graphics state (0 where the display knows none).
    HDC screen = GetDC(nullptr);
    const int rate = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(gfx_state->refresh_rate, rate > 1 ? rate : 0);
}

TEST_F(DirectXWindowed, FramebufferAndPaletteChangesReachTheWindow) {
    check_palette_picture();
}

TEST_F(DirectXWindowed, KeyStatesComeFromTheKeyboardDevice) {
    const std::vector<KeyPress> keys = {{'A', false}, {VK_RIGHT, true}, {VK_RCONTROL, true}};
    // The presses also arrive as key codes once the window has the focus, which the window
    // manager gives it a moment after it appears.
    ASSERT_TRUE(wait_for([] {
        window_lock();
        const bool focused = window_state.is_active != 0 && GetForegroundWindow() == window_state.window;
        window_unlock();
        return focused;
    }));
    take_keys_locked();
    send_keys(keys, false);
    // A (0x1E); the extended right arrow and right control fold onto 0x4D and 0x1D.
    const std::vector<int32_t> expected = {0x1D, 0x1E, 0x4D};
    EXPECT_TRUE(wait_for([&] { return keys_down() == expected; }));
    EXPECT_EQ(keys_down(), expected);
    send_keys(keys, true);
    EXPECT_TRUE(wait_for([&] { return keys_down().empty(); }));
    EXPECT_TRUE(keys_down().empty());
    std::vector<int32_t> codes;
    wait_for([&] {
        for (const int32_t code : take_keys_locked()) {
            codes.push_back(code);
        }
        return codes.size() >= 2;
    });
    EXPECT_EQ(codes, (std::vector<int32_t>{'a', 260}));
}

TEST_F(DirectXWindowed, RowsStayDirtyWhileTheSurfaceCannotBeLocked) {
    window_lock();  // the update thread waits; this thread runs the frames
    DDSURFACEDESC held{};
    held.dwSize = sizeof held;
    ASSERT_EQ(back_surface->Lock(nullptr, &held, DDLOCK_WAIT, nullptr), DD_OK);
    std::memset(gfx_state->dirty_lines, 0xFF, static_cast<size_t>(window_state.height));
    directx_frame();
    EXPECT_TRUE(all_rows_dirty());
    back_surface->Unlock(held.lpSurface);
    directx_frame();
    EXPECT_TRUE(rows_shown());
    window_unlock();
}

TEST_F(DirectXWindowed, ModeListAndRetraceWaitWhileRunning) {
    int32_t count = -1;
    int32_t* list = directx_fetch_modes(32, &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<int32_t>(list, list + count), std::vector<int32_t>{1024 << 16 | 768});
    std::free(list);
    EXPECT_EQ(gfx_state->driver->fetch_modes, directx_fetch_modes);

    // The wait holds its own reference to the driver's DirectDraw object.
    ULONG references = 0;
    window_lock();
    direct_draw->AddRef();
    references = direct_draw->Release();
    window_unlock();
    gfx_state->driver->wait_vsync();
    window_lock();
    direct_draw->AddRef();
    EXPECT_EQ(direct_draw->Release(), references);
    window_unlock();
}

// Draws in each framebuffer format and checks the window: the 16-bit format is converted to
// the display's 32 bits through the lookup table, the 32-bit format copied.
TEST(DirectXPicture, SixteenAndThirtyTwoBitModesReachTheWindow) {
    struct Case {
        int32_t depth;
        uint32_t background, top_left, bottom_right;
    };
    const Case cases[] = {
        {16, 0x001F, 0xF800, 0x07E0 | 0x0010}, {32, 0x123456, 0xFF8000, 0xFF00FF80},  // the top byte is not colour
    };
    for (const Case& c : cases) {
        ASSERT_EQ(set_screen_size(320, 240, c.depth, 2, 0, 0), 0) << c.depth;
        ASSERT_EQ(gfx_state->driver, &directx_driver);
        EXPECT_EQ(gfx_state->depth, c.depth);
        draw_and_check_picture(c.background, c.top_left, c.bottom_right & gfx_state->color_mask);
    }
    set_screen_mode(0, 0, 0, 0, 0);
    expect_everything_released();
}

TEST(DirectXFullScreen, ExclusiveDisplayModeToggledToAWindowAndBack) {
    ASSERT_EQ(set_screen_size(1024, 768, 32, 2, MODE_FULLSCREEN, 0), 0);
    ASSERT_EQ(gfx_state->driver, &directx_driver);
    EXPECT_EQ(gfx_state->mode_flags, MODE_FULLSCREEN);
    const DEVMODEA mode = current_display_mode();
    EXPECT_EQ(mode.dmPelsWidth, 1024u);
    EXPECT_EQ(mode.dmPelsHeight, 768u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);

    const HWND full = window_state.window;
    const LONG style = GetWindowLongA(full, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE), static_cast<LONG>(WS_POPUP | WS_VISIBLE));
    EXPECT_FALSE(style & WS_CAPTION);
    RECT rect;
    GetWindowRect(full, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1024);
    EXPECT_EQ(rect.bottom, 768);
    char caption[64];
    GetWindowTextA(full, caption, sizeof caption);
    EXPECT_STREQ(caption, "test_directx");
    window_lock();
    EXPECT_EQ(window_state.fullscreen, -1);
    EXPECT_EQ(back_surface, primary_surface);
    EXPECT_EQ(direct_draw_clipper, nullptr);
    EXPECT_EQ(y_offset, 0);
    window_unlock();
    draw_and_check_picture(0x203040, 0xFFFFFF, 0xFF0000);

    // Alt+Enter: a window, with every object made anew and the whole picture shown again.
    PostMessageA(full, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    ASSERT_TRUE(wait_for([&] {
        window_lock();
        const bool windowed = window_state.fullscreen == 0 && window_state.window && back_surface;
        window_unlock();
        return windowed;
    }));
    EXPECT_FALSE(IsWindow(full));
    EXPECT_TRUE(GetWindowLongA(window_state.window, GWL_STYLE) & WS_CAPTION);
    window_lock();
    EXPECT_NE(back_surface, primary_surface);
    EXPECT_NE(direct_draw_clipper, nullptr);
    window_unlock();
    ASSERT_TRUE(wait_for(rows_shown));
    expect_shown(0, 0, 0xFFFFFF);
    expect_shown(512, 300, 0x203040);

    // And back to full screen.
    const HWND windowed = window_state.window;
    PostMessageA(windowed, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    ASSERT_TRUE(wait_for([&] {
        window_lock();
        const bool fullscreen = window_state.fullscreen == -1 && window_state.window && back_surface;
        window_unlock();
        return fullscreen;
    }));
    EXPECT_FALSE(IsWindow(windowed));
    window_lock();
    EXPECT_EQ(back_surface, primary_surface);
    window_unlock();
    ASSERT_TRUE(wait_for(rows_shown));
    expect_shown(1023, 767, 0xFF0000);

    // Losing the focus stops the drawing but not the keyboard; coming back shows every row.
    // (The platform also minimises a full-screen window that loses the focus, so from here on
    // the picture is judged by the rows the frames show.)
    PostMessageA(window_state.window, WM_ACTIVATEAPP, FALSE, 0);
    ASSERT_TRUE(wait_for([] {
        window_lock();
        const bool inactive = window_state.is_active == 0;
        window_unlock();
        return inactive;
    }));
    set_pages(1, 0);
    fill_rect(0, 0, 16, 8, 0x00FF00);
    copy_page(1, 0);
    send_keys({{'S', false}}, false);
    EXPECT_TRUE(wait_for([] { return keys_down() == std::vector<int32_t>{0x1F}; }));
    send_keys({{'S', false}}, true);
    EXPECT_TRUE(wait_for([] { return keys_down().empty(); }));
    gfx_auto_lock();
    EXPECT_TRUE(all_rows_dirty());
    gfx_auto_unlock();
    PostMessageA(window_state.window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(wait_for(rows_shown));
    take_keys_locked();

    set_screen_mode(0, 0, 0, 0, 0);
    expect_everything_released();
    EXPECT_EQ(current_display_mode().dmPelsWidth, 1024u);
}

// An 8-bit mode in full screen, which the platform offers on any display: the display is switched
// to 8 bits with a palette of its own, which follows the program's palette.
TEST(DirectXFullScreen, EightBitModeShowsThePalette) {
    ASSERT_EQ(set_screen_size(1024, 768, 8, 2, MODE_FULLSCREEN, 0), 0);
    ASSERT_EQ(gfx_state->driver, &directx_driver);
    EXPECT_EQ(gfx_state->mode_flags, MODE_FULLSCREEN);
    EXPECT_EQ(current_display_mode().dmBitsPerPel, 8u);
    window_lock();
    EXPECT_NE(direct_draw_palette, nullptr);
    window_unlock();
    check_palette_picture();

    set_screen_mode(0, 0, 0, 0, 0);
    expect_everything_released();
    EXPECT_EQ(current_display_mode().dmBitsPerPel, static_cast<DWORD>(DESKTOP_BITS));
}

// The test display offers only its own size: any other full-screen size walks the whole mode
// search, fails, and the selection ends with the driver in a window.
TEST(DirectXFullScreen, RefusedSizeEndsInAWindow) {
    ASSERT_EQ(set_screen_size(800, 600, 32, 1, MODE_FULLSCREEN, 0), 0);
    EXPECT_EQ(gfx_state->driver, &directx_driver);
    EXPECT_EQ(gfx_state->mode_flags, 0u);
    EXPECT_EQ(window_state.fullscreen, 0);
    RECT client;
    GetClientRect(window_state.window, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(current_display_mode().dmPelsWidth, 1024u);
    set_screen_mode(0, 0, 0, 0, 0);
    expect_everything_released();
}

TEST(DirectXDriver, RefusesOpenGlModesWithoutLeavingAnything) {
    window_state.is_running = -1;  // left over from an earlier driver: init clears it
    EXPECT_EQ(directx_init("DirectX refused", 320, 200, 32, 0, MODE_OPENGL), -1);
    EXPECT_EQ(directx_init("DirectX refused", 320, 200, 32, 0, MODE_OPENGL | MODE_FULLSCREEN), -1);
    EXPECT_EQ(window_state.is_running, 0);
    EXPECT_EQ(window_state.window, nullptr);
    directx_driver.exit();  // the selection's exit after the refusal does nothing
    EXPECT_FALSE(class_registered("qzgfxclass_DirectX refused"));
    expect_everything_released();

    // Through the mode set the OpenGL driver takes such a mode.
    ASSERT_EQ(set_screen_size(1024, 768, 32, 1, MODE_FULLSCREEN | MODE_OPENGL, 0), 0);
    EXPECT_EQ(gfx_state->driver, &opengl_driver);
    EXPECT_EQ(ddraw_library, nullptr);
    EXPECT_EQ(update_thread_handle, nullptr);
    set_screen_mode(0, 0, 0, 0, 0);
}

TEST(DirectXDriver, EachModeSetTearsDownThePreviousDriver) {
    ASSERT_EQ(set_screen_mode(18, 0, 1, 0, 0), 0);
    const HWND first_window = window_state.window;
    HANDLE first_thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), update_thread_handle, GetCurrentProcess(), &first_thread,
                                SYNCHRONIZE, FALSE, 0));

    ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
    EXPECT_EQ(WaitForSingleObject(first_thread, 0), WAIT_OBJECT_0);
    CloseHandle(first_thread);
    EXPECT_FALSE(IsWindow(first_window));
    const HWND second_window = window_state.window;
    EXPECT_TRUE(IsWindow(second_window));
    RECT client;
    GetClientRect(second_window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);

    set_screen_mode(0, 0, 0, 0, 0);
    EXPECT_EQ(gfx_state, nullptr);
    EXPECT_FALSE(IsWindow(second_window));
    expect_everything_released();
}

TEST(DirectXDriver, ModeListWithoutARunningDriver) {
    int32_t count = -1;
    int32_t* list = directx_fetch_modes(32, &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<int32_t>(list, list + count), std::vector<int32_t>{1024 << 16 | 768});
    std::free(list);
    count = -1;
    EXPECT_EQ(directx_fetch_modes(13, &count), nullptr);
    EXPECT_EQ(count, 0);
    // Without display objects the retrace wait is the clock's: it sleeps until the next period
    // boundary (16 ms periods: no mode, no refresh rate). At 5 ms on a clock of 1,000,000 ticks
    // a second that is 11 ms away.
    platform_ops.performance_frequency = [](int64_t* frequency) -> int32_t {
        *frequency = 1000000;
        return 1;
    };
    platform_ops.performance_counter = []() -> int64_t { return 5000; };
    platform_ops.sleep = [](uint32_t ms) { slept_ms.push_back(ms); };
    slept_ms.clear();
    directx_wait_vsync();
    platform_ops = platform_defaults;
    EXPECT_EQ(slept_ms, std::vector<uint32_t>{11});
    EXPECT_EQ(GetModuleHandleA("dinput.dll"), nullptr);
}

// Displays that report 0 or 1 (the hardware's default rate) have no known rate: the graphics
// state gets 0, as with the other drivers, and the retrace wait without display objects paces at
// the default period instead of sleeping up to a second.
TEST(DirectXDriver, DefaultRefreshRatesAreUnknownRates) {
    const auto real_monitor_frequency = directx_get_monitor_frequency;
    directx_get_monitor_frequency = [](IDirectDraw2*, DWORD* frequency) -> HRESULT {
        *frequency = reported_frequency;
        return DD_OK;
    };
    const struct {
        DWORD reported;
        int32_t rate;
        int32_t period_ms;
    } cases[] = {{1, 0, 16}, {0, 0, 16}, {75, 75, 13}};
    for (const auto& c : cases) {
        reported_frequency = c.reported;
        ASSERT_EQ(set_screen_mode(13, 0, 1, 0, 0), 0);
        ASSERT_EQ(gfx_state->driver, &directx_driver);
        EXPECT_EQ(gfx_state->refresh_rate, c.rate) << "reported " << c.reported;
        EXPECT_EQ(vsync_period_ms(), c.period_ms) << "reported " << c.reported;
    }
    directx_get_monitor_frequency = real_monitor_frequency;
    set_screen_mode(0, 0, 0, 0, 0);
    expect_everything_released();
}

}  // namespace
