// The GDI driver on a real window system: modes set through the driver selection, the window it
// makes, what reaches the window's pixels in every depth, the span of changed rows, repainting,
// keys, the close box, the full-screen toggle and the teardown.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/drivers/win32/gdi.h"
#include "gfx/drivers/win32/window.h"
#include "gfx/image.h"
#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/state.h"
#include "gfx/text.h"
#include "runtime/strings.h"
#include "tests/gfx/drivers/caption_test.h"
#include "tests/gfx/drivers/hand_state.h"
#include "tests/gfx/drivers/win32/key_flood.h"
#include "tests/gfx/drivers/win32/window_class.h"
#include "tests/wait_for.h"

namespace {

// The kernel handles this process holds, counted by trying every handle value of the first few
// thousand (the system hands out the lowest free ones, in steps of four).
DWORD handle_count() {
    DWORD count = 0;
    for (uintptr_t value = 4; value < 4 * 8192; value += 4) {
        DWORD flags = 0;
        count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    return count;
}

// The window as the update thread keeps it (a toggle replaces it under the lock).
HWND driver_window() {
    gfx_auto_lock();
    const HWND window = window_state.window;
    gfx_auto_unlock();
    return window;
}

// The client area of a window as 0x00RRGGBB pixels, rows top to bottom.
struct Screenshot {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

Screenshot grab_client(HWND window) {
    Screenshot shot;
    RECT client{};
    GetClientRect(window, &client);
    shot.width = client.right;
    shot.height = client.bottom;
    if (shot.width <= 0 || shot.height <= 0) {
        return shot;
    }
    HDC window_dc = GetDC(window);
    HDC memory_dc = CreateCompatibleDC(window_dc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory_dc, bitmap);
    BitBlt(memory_dc, 0, 0, shot.width, shot.height, window_dc, 0, 0, SRCCOPY);
    GdiFlush();
    const uint32_t* first = static_cast<const uint32_t*>(bits);
    shot.pixels.assign(first, first + static_cast<size_t>(shot.width) * shot.height);
    SelectObject(memory_dc, previous);
    DeleteObject(bitmap);
    DeleteDC(memory_dc);
    ReleaseDC(window, window_dc);
    return shot;
}

void overpaint(HWND window, uint32_t rgb) {
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    ReleaseDC(window, dc);
}
constexpr uint32_t OVERPAINT = 0xFE01FD;  // a colour no test palette or pattern shows

// A copy of the visible page and what it should look like in the window.
struct Framebuffer {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t row_repeat = 1;
    std::vector<uint8_t> rows;
    std::vector<uint32_t> palette;
    int32_t pitch = 0;

    // The colour of window pixel (x, y): framebuffer row y / row_repeat through the palette
    // (8-bit), as 15 bits (16-bit: the lowest green bit is dropped), or as it lies (32-bit).
    uint32_t expected(int32_t x, int32_t y) const {
        const uint8_t* row = rows.data() + static_cast<size_t>(y / row_repeat) * pitch;
        if (depth <= 8) {
            const uint32_t e = palette[row[x]];
            return (e & 0xFF) << 16 | (e & 0xFF00) | (e >> 16 & 0xFF);
        }
        if (depth == 16) {
            const uint32_t p = static_cast<uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
            return ((p >> 11) & 0x1F) << 19 | ((p >> 6) & 0x1F) << 11 | (p & 0x1F) << 3;
        }
        const uint32_t* pixels = reinterpret_cast<const uint32_t*>(row);
        return pixels[x] & 0xFFFFFF;
    }
    // The bits of each shown component that the framebuffer decides.
    uint32_t significant() const { return depth == 16 ? 0xF8F8F8 : 0xFFFFFF; }
};

Framebuffer snapshot() {
    Framebuffer fb;
    gfx_auto_lock();
    const GfxState* s = gfx_state;
    fb.width = s->width;
    fb.height = s->height;
    fb.depth = s->depth;
    fb.row_repeat = s->row_repeat;
    fb.pitch = s->pitch;
    fb.rows.assign(s->visible_page, s->visible_page + static_cast<size_t>(s->height) * s->pitch);
    fb.palette.assign(s->palette, s->palette + 256);
    gfx_auto_unlock();
    return fb;
}

// Pixels of window rows y0 .. y1 - 1 that do not show the visible page; the first one found is
// described.
int64_t mismatches(const Screenshot& shot, const Framebuffer& fb, int32_t y0, int32_t y1, std::string* first) {
    int64_t count = 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = 0; x < fb.width; ++x) {
            const uint32_t want = fb.expected(x, y);
            const uint32_t got = shot.at(x, y);
            if ((want & fb.significant()) != (got & fb.significant())) {
                if (count == 0 && first) {
                    std::ostringstream text;
                    text << "(" << x << ", " << y << ") shows " << std::hex << got << " instead of " << want;
                    *first = text.str();
                }
                ++count;
            }
        }
    }
    return count;
}

// Waits until window rows y0 .. y1 - 1 (all rows by default) show the visible page. (The window
// system gives a captioned window a minimum size, so the client area of a tiny mode is larger
// than the mode; only the mode's part is compared.)
::testing::AssertionResult window_shows_framebuffer(int32_t y0 = 0, int32_t y1 = -1) {
    std::string first;
    int64_t count = 0;
    const bool shown = wait_for([&] {
        const Framebuffer fb = snapshot();
        const Screenshot shot = grab_client(driver_window());
        const int32_t rows = fb.height * fb.row_repeat;
        if (shot.width < fb.width || shot.height < rows) {
            first = "the client area is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
            count = -1;
            return false;
        }
        count = mismatches(shot, fb, y0, y1 < 0 ? rows : y1, &first);
        return count == 0;
    });
    if (shown) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << count << " pixels differ, first " << first;
}

// Draws pattern(x, y) into rows y0 .. y1 - 1 of the work page with the core's pixel primitive
// and marks them changed, inside the access bracket.
template <typename Pattern>
void draw(Pattern pattern, int32_t y0 = 0, int32_t y1 = -1) {
    gfx_auto_lock();
    if (y1 < 0) {
        y1 = gfx_state->height;
    }
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = 0; x < gfx_state->width; ++x) {
            put_pixel(x, y, pattern(x, y));
        }
        gfx_state->dirty_lines[y] = 0xFF;
    }
    gfx_auto_unlock();
}

uint32_t pattern_8(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x / 3 + y * 7) & 0xFF;
}
uint32_t pattern_16(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x * 0x0821 + y * 0x1043) & 0xFFFF;
}
uint32_t pattern_32(int32_t x, int32_t y) {
    // The top byte is not colour: the window ignores it.
    return static_cast<uint32_t>((x ^ y) << 24) | (static_cast<uint32_t>(x * 0x010307 + y * 0x070301) & 0xFFFFFF);
}

// Modes set through the product's selection with "VOREV" naming this driver, so that it is
// chosen whatever other drivers the list holds.
class GdiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        _putenv("VOREV=GDI");
        take_keys();
    }
    void TearDown() override {
        set_screen_mode(0, 0, 0, 0, 0);
        _putenv("VOREV=");
        for (int32_t i = 0; i < DRIVER_LIST_CAPACITY; ++i) {
            driver_list[i] = saved_list[i];
        }
        take_keys();
    }
    // Only this driver in the list, so that no other driver can take over a request.
    void only_gdi_in_driver_list() {
        for (int32_t i = 0; i < DRIVER_LIST_CAPACITY; ++i) {
            driver_list[i] = i == 0 ? &gdi_driver : nullptr;
        }
    }
    const DisplayDriver* saved_list[DRIVER_LIST_CAPACITY] = {driver_list[0], driver_list[1], driver_list[2],
                                                             driver_list[3]};
};

TEST(GdiDirtySpan, FromTheFirstToTheLastDirtyRow) {
    struct Case {
        std::vector<int32_t> dirty;
        bool found;
        int32_t top, bottom;
    };
    const Case cases[] = {
        {{}, false, 0, 0},        {{0}, true, 0, 0},           {{479}, true, 479, 479},
        {{5, 300}, true, 5, 300}, {{300, 5, 7}, true, 5, 300}, {{0, 479}, true, 0, 479},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> rows(480, 0);
        for (int32_t row : c.dirty) {
            rows[row] = 0xFF;
        }
        int32_t top = -1, bottom = -1;
        EXPECT_EQ(gdi_dirty_span(rows.data(), 480, &top, &bottom), c.found);
        if (c.found) {
            EXPECT_EQ(top, c.top);
            EXPECT_EQ(bottom, c.bottom);
        } else {
            EXPECT_EQ(top, -1);
        }
    }
    // Only the rows given are looked at.
    std::vector<uint8_t> rows(10, 0);
    rows[9] = 1;
    int32_t top = -1, bottom = -1;
    EXPECT_FALSE(gdi_dirty_span(rows.data(), 9, &top, &bottom));
}

TEST_F(GdiTest, WindowedModeGetsACentredFixedSizeWindowOnItsOwnThread) {
    ASSERT_EQ(set_screen_mode(18, 0, 1, 0, 0), 0);
    ASSERT_EQ(gfx_state->driver, &gdi_driver);
    EXPECT_EQ(gfx_state->mode_flags, 0u);
    EXPECT_EQ(gfx_state->driver->flip, nullptr);  // copy_page copies pages with this driver
    EXPECT_EQ(gfx_state->driver->fetch_modes, nullptr);

    const HWND window = driver_window();
    ASSERT_TRUE(IsWindow(window));
    ASSERT_NE(update_thread_handle, nullptr);
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetThreadId(update_thread_handle));
    EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    EXPECT_EQ(GetThreadPriority(update_thread_handle), THREAD_PRIORITY_ABOVE_NORMAL);

    const std::string title = window_title;
    char text[160];
    GetClassNameA(window, text, sizeof text);
    EXPECT_EQ(std::string(text), "qzgfxclass_" + title);
    GetWindowTextA(window, text, sizeof text);
    EXPECT_EQ(std::string(text), title);

    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ(style & ~WS_CLIPSIBLINGS, static_cast<LONG>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE));
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);

    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    RECT outer;
    GetWindowRect(window, &outer);
    RECT grown = {0, 0, 640, 480};
    AdjustWindowRect(&grown, GDI_WINDOW_STYLE, FALSE);
    EXPECT_EQ(outer.right - outer.left, grown.right - grown.left);
    EXPECT_EQ(outer.bottom - outer.top, grown.bottom - grown.top);
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (grown.right - grown.left)) >> 1);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (grown.bottom - grown.top)) >> 1);
    EXPECT_TRUE(wait_for([&] { return GetForegroundWindow() == window; }));

    // An 8-bit mode of a width divisible by 4 is sent as it lies, through the colour table.
    ASSERT_NE(gdi_bitmap_info, nullptr);
    const BITMAPINFOHEADER& header = gdi_bitmap_info->bmiHeader;
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 640);
    EXPECT_EQ(header.biHeight, -480);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(header.biClrUsed, 256u);
    EXPECT_EQ(window_state.blitter, nullptr);
    EXPECT_EQ(gdi_convert_buffer, nullptr);

    HDC screen = GetDC(nullptr);
    const int rate = GetDeviceCaps(screen, VREFRESH);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(gfx_state->refresh_rate, rate > 1 ? rate : 0);
}

TEST_F(GdiTest, RefusesOpenGlAndFullScreen) {
    EXPECT_EQ(gdi_init("GDI refused", 320, 200, 32, 0, MODE_OPENGL), -1);
    EXPECT_EQ(window_state.is_running, 0);
    EXPECT_EQ(update_thread_handle, nullptr);
    EXPECT_FALSE(class_registered("qzgfxclass_GDI refused"));
    gdi_driver.exit();

    // Full screen: the update thread fails its window set-up and ends; the exit that follows
    // joins it and unregisters the class.
    EXPECT_EQ(gdi_init("GDI refused", 320, 200, 32, 0, MODE_FULLSCREEN), -1);
    EXPECT_EQ(window_state.window, nullptr);
    EXPECT_EQ(gdi_bitmap_info, nullptr);
    ASSERT_NE(update_thread_handle, nullptr);
    EXPECT_EQ(WaitForSingleObject(update_thread_handle, 0), WAIT_OBJECT_0);
    gdi_driver.exit();
    EXPECT_EQ(update_thread_handle, nullptr);
    EXPECT_FALSE(class_registered("qzgfxclass_GDI refused"));

    // Through the selection: an OpenGL mode finds no driver here, and a full-screen request
    // ends in a window once the selection has inverted the full-screen bit.
    only_gdi_in_driver_list();
    EXPECT_EQ(set_screen_mode(18, 0, 1, MODE_OPENGL, 0), 1);
    EXPECT_EQ(gfx_state, nullptr);
    ASSERT_EQ(set_screen_mode(18, 0, 1, MODE_FULLSCREEN, 0), 0);
    EXPECT_EQ(gfx_state->driver, &gdi_driver);
    EXPECT_EQ(gfx_state->mode_flags & MODE_FULLSCREEN, 0u);
    EXPECT_EQ(window_state.fullscreen, 0);
    EXPECT_TRUE(GetWindowLongA(driver_window(), GWL_STYLE) & WS_CAPTION);
    draw(pattern_8);
    EXPECT_TRUE(window_shows_framebuffer());
}

TEST_F(GdiTest, EightBitModeShowsThePaletteAndItsChanges) {
    ASSERT_EQ(set_screen_mode(18, 0, 1, 0, 0), 0);
    draw(pattern_8);
    EXPECT_TRUE(window_shows_framebuffer());

    // Text output marks its own rows.
    gfx_set_color(14, 1);
    gfx_set_cursor_pos(3, 5);
    gfx_print_text("GDI window", 10);
    EXPECT_TRUE(window_shows_framebuffer());
    const Framebuffer before = snapshot();
    int32_t text_x = -1, text_y = -1;
    for (int32_t y = 0; y < before.height && text_x < 0; ++y) {
        for (int32_t x = 0; x < before.width; ++x) {
            if (before.rows[static_cast<size_t>(y) * before.pitch + x] == 14) {
                text_x = x;
                text_y = y;
                break;
            }
        }
    }
    ASSERT_GE(text_x, 0);

    // A palette change shows at the next frame: colour 14 becomes pure red.
    const uint32_t old_color = grab_client(driver_window()).at(text_x, text_y);
    change_palette(14, 255, 0, 0);
    EXPECT_TRUE(window_shows_framebuffer());
    const uint32_t new_color = grab_client(driver_window()).at(text_x, text_y);
    EXPECT_NE(new_color, old_color);
    EXPECT_EQ(new_color & 0xFFFF, 0u);
    EXPECT_GE(new_color >> 16, 0xFCu);
}

// An odd width also pads the rows of the conversion buffer to 4 bytes.
TEST_F(GdiTest, SixteenBitModeShowsTheFifteenBitConversion) {
    ASSERT_EQ(set_screen_size(161, 120, 16, 1, 0, 0), 0);
    ASSERT_EQ(gfx_state->driver, &gdi_driver);
    EXPECT_EQ(gdi_bitmap_info->bmiHeader.biBitCount, 16);
    EXPECT_NE(window_state.blitter, nullptr);
    EXPECT_NE(gdi_convert_buffer, nullptr);
    draw(pattern_16);
    // Row 0: values that differ only in the lowest green bit look the same.
    const uint32_t row0[] = {0x0000, 0x0020, 0x0040, 0x0060, 0xFFFF, 0xFFDF, 0xF800, 0x001F};
    draw([&](int32_t x, int32_t) { return row0[(x / 8) % 8]; }, 0, 1);
    EXPECT_TRUE(window_shows_framebuffer());
    const Screenshot shot = grab_client(driver_window());
    EXPECT_EQ(shot.at(8, 0) & 0xF8F8F8, 0u);          // 0x0020: green 1 of 63 is dropped
    EXPECT_EQ(shot.at(16, 0) & 0xF8F8F8, 0x000800u);  // 0x0040: green 2 of 63 is 1 of 31
    EXPECT_EQ(shot.at(16, 0), shot.at(24, 0));        // 0x0060: green 3 of 63 is 1 of 31 too
    EXPECT_EQ(shot.at(32, 0), shot.at(40, 0));        // 0xFFFF and 0xFFDF
    EXPECT_EQ(shot.at(32, 0) & 0xF8F8F8, 0xF8F8F8u);
    EXPECT_EQ(shot.at(48, 0) & 0xF8F8F8, 0xF80000u);
    EXPECT_EQ(shot.at(56, 0) & 0xF8F8F8, 0x0000F8u);
}

TEST_F(GdiTest, ThirtyTwoBitModeShowsTheVisiblePage) {
    ASSERT_EQ(set_screen_size(203, 150, 32, 2, 0, 0), 0);
    ASSERT_EQ(gfx_state->driver, &gdi_driver);
    EXPECT_EQ(gdi_bitmap_info->bmiHeader.biBitCount, 32);
    EXPECT_EQ(window_state.blitter, nullptr);
    EXPECT_EQ(gdi_convert_buffer, nullptr);
    draw(pattern_32);
    EXPECT_TRUE(window_shows_framebuffer());

    // Drawing on page 1 shows nothing until it becomes the visible page.
    set_pages(1, 0);
    gfx_auto_lock();
    for (int32_t y = 0; y < 150; ++y) {
        for (int32_t x = 0; x < 203; ++x) {
            put_pixel(x, y, 0x00FF8000u + static_cast<uint32_t>(y));
        }
    }
    gfx_auto_unlock();
    set_pages(1, 1);
    EXPECT_TRUE(window_shows_framebuffer());
    EXPECT_EQ(grab_client(driver_window()).at(10, 7), 0xFF8007u);
}

// Every column of a 16-bit mode is converted, whatever its width leaves after the last whole
// step of the conversion (8 pixels for the MMX member, 8 or 16 for the wider ones).
TEST_F(GdiTest, SixteenBitModesOfAnyWidthShowEveryColumn) {
    for (int32_t width : {645, 646, 3}) {
        SCOPED_TRACE(width);
        ASSERT_EQ(set_screen_size(width, 40, 16, 1, 0, 0), 0);
        ASSERT_EQ(gfx_state->driver, &gdi_driver);
        draw(pattern_16);
        EXPECT_TRUE(window_shows_framebuffer());
    }
}

// Rows of 8-bit modes whose width is not a multiple of 4 are padded in the conversion buffer.
TEST_F(GdiTest, EightBitModesOfAnyWidthShowTheirRows) {
    struct Case {
        int32_t width, height;
    };
    const Case cases[] = {{321, 50}, {322, 41}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_EQ(set_screen_size(c.width, c.height, 8, 1, 0, 0), 0);
        ASSERT_EQ(gfx_state->driver, &gdi_driver);
        EXPECT_NE(gdi_convert_buffer, nullptr);
        draw(pattern_8);
        EXPECT_TRUE(window_shows_framebuffer());
    }
}

// The 200-row modes show each framebuffer row twice in a window of twice the rows.
TEST_F(GdiTest, DoubleScanModesRepeatEveryRow) {
    for (int32_t mode : {8, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_EQ(set_screen_mode(mode, 0, 1, 0, 0), 0);
        ASSERT_EQ(gfx_state->driver, &gdi_driver);
        EXPECT_EQ(gfx_state->height, 200);
        EXPECT_EQ(gfx_state->row_repeat, 2);
        EXPECT_EQ(gdi_bitmap_info->bmiHeader.biHeight, -400);
        const uint32_t mask = gfx_state->color_mask;
        draw([mask](int32_t x, int32_t y) { return static_cast<uint32_t>(x / 16 + y) & mask; });
        EXPECT_TRUE(window_shows_framebuffer());
        // Changing the last framebuffer row redraws the last two window rows.
        draw([mask](int32_t x, int32_t) { return static_cast<uint32_t>(x / 5 + 1) & mask; }, 199, 200);
        EXPECT_TRUE(window_shows_framebuffer(396, 400));
        EXPECT_TRUE(window_shows_framebuffer());
    }
}

TEST_F(GdiTest, OnlyTheSpanOfChangedRowsIsSentAndAPaintRequestRedrawsAll) {
    {
        // gdi_paint marks every framebuffer row, whatever the window shows.
        HandState hand{64, 48};
        gdi_paint();
        for (int32_t row = 0; row < HandState::ROWS; ++row) {
            ASSERT_EQ(hand.dirty[row], row < 48 ? 0xFF : HandState::UNTOUCHED) << row;
        }
    }
    ASSERT_EQ(set_screen_mode(18, 0, 1, 0, 0), 0);
    draw(pattern_8);
    ASSERT_TRUE(window_shows_framebuffer());
    ASSERT_TRUE(wait_for([] {
        gfx_auto_lock();
        bool clean = true;
        for (int32_t y = 0; y < 480; ++y) {
            clean = clean && gfx_state->dirty_lines[y] == 0;
        }
        gfx_auto_unlock();
        return clean;
    }));

    const HWND window = driver_window();
    overpaint(window, OVERPAINT);
    ASSERT_EQ(grab_client(window).at(100, 100), OVERPAINT);
    Sleep(50);  // frames without changed rows draw nothing
    ASSERT_EQ(grab_client(window).at(100, 100), OVERPAINT);

    // One pixel in row 5 and one in row 300: rows 5 to 300 are sent, the rest not.
    gfx_auto_lock();
    put_pixel(10, 5, 200);
    put_pixel(20, 300, 201);
    gfx_state->dirty_lines[5] = 0xFF;
    gfx_state->dirty_lines[300] = 0xFF;
    gfx_auto_unlock();
    EXPECT_TRUE(window_shows_framebuffer(5, 301));
    const Screenshot shot = grab_client(window);
    int64_t untouched = 0;
    for (int32_t y = 0; y < 480; ++y) {
        if (y >= 5 && y <= 300) {
            continue;
        }
        for (int32_t x = 0; x < 640; ++x) {
            untouched += shot.at(x, y) == OVERPAINT;
        }
    }
    EXPECT_EQ(untouched, 640 * (480 - 296));

    // Covering and uncovering the window asks for a repaint: every row is drawn again.
    overpaint(window, OVERPAINT);
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_TRUE(window_shows_framebuffer());
}

TEST_F(GdiTest, KeyStatesFollowTheKeyboardAndTheCloseBoxPostsKey256) {
    ASSERT_EQ(set_screen_mode(18, 0, 1, 0, 0), 0);
    const HWND window = driver_window();
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == window; }));
    take_keys();

    struct Case {
        BYTE virtual_key;
        BYTE scancode;
        DWORD extended;
        int32_t code;
    };
    const Case cases[] = {{VK_LEFT, 0x4B, KEYEVENTF_EXTENDEDKEY, 259}, {'A', 0x1E, 0, 'a'}, {VK_ESCAPE, 0x01, 0, 27}};
    // A window manager hands a new window the focus a moment after it appears, and the focus
    // change makes the window system read the keyboard again from the display server, which
    // undoes a key pressed through keybd_event just before. A press that does not show within a
    // second is therefore released, its key code taken, and made again.
    const auto press = [](const Case& c) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            keybd_event(c.virtual_key, c.scancode, c.extended, 0);
            for (int i = 0; i < 100; ++i) {
                if (gfx_is_key_down(c.scancode) == -1) {
                    return true;
                }
                Sleep(10);
            }
            keybd_event(c.virtual_key, c.scancode, c.extended | KEYEVENTF_KEYUP, 0);
            wait_for([&] { return gfx_is_key_down(c.scancode) == 0; });
            take_keys();
        }
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scancode));
        EXPECT_EQ(gfx_is_key_down(c.scancode), 0);
        EXPECT_TRUE(press(c));
        EXPECT_TRUE(wait_for([] { return gfx_key_hit() == 1; }));
        EXPECT_EQ(gfx_wait_key(), c.code);
        keybd_event(c.virtual_key, c.scancode, c.extended | KEYEVENTF_KEYUP, 0);
        EXPECT_TRUE(wait_for([&] { return gfx_is_key_down(c.scancode) == 0; }));
    }

    // The close box sends the system command that asks the window to close.
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(wait_for([] { return gfx_key_hit() == 1; }));
    EXPECT_EQ(gfx_wait_key(), 256);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(gfx_key_hit(), 0);
}

// A flood of keys posted to the window (from another thread, as fast as the queue takes them)
// against a program that polls the ring: the update thread takes a bounded share of the flood in
// each frame, so the program never waits long for the lock, and every key arrives, in order. The
// longest wait and the keys received are printed.
TEST_F(GdiTest, AFloodOfKeysReachesAPollingProgramInOrder) {
    ASSERT_EQ(set_screen_mode(18, 0, 1, 0, 0), 0);
    const HWND window = driver_window();
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == window; }));
    take_keys();

    constexpr int32_t KEYS = 5000;
    const PolledFlood flood = poll_a_flood_of_keys(KEYS, [window](int32_t i) { return post_flood_key(window, i); });
    EXPECT_EQ(flood.received, flood_codes(0, KEYS));
    EXPECT_LT(flood.longest_wait_ms, 2000.0) << "the program was kept from the lock";
}

std::string driver_caption() {
    char text[160] = "";
    GetWindowTextA(driver_window(), text, sizeof text);
    return text;
}

// The caption stays what the program last set, also when the update thread makes the window
// anew (Alt+Enter) while titles are being set.
TEST_F(GdiTest, CaptionSurvivesTheWindowBeingMadeAgain) {
    const std::string program_title = window_title;
    ASSERT_EQ(set_screen_mode(18, 0, 1, 0, 0), 0);
    expect_the_caption_to_survive_new_windows({
        [] { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(driver_window())); },
        [] {
            gfx_auto_lock();
            const bool active = window_state.is_active != 0 && GetForegroundWindow() == window_state.window;
            gfx_auto_unlock();
            return active;
        },
        [](const std::string& caption) { return driver_caption() == caption; },
        [] { PostMessageA(driver_window(), WM_SYSKEYDOWN, VK_RETURN, 1 << 29); },
    });
    set_window_title(wrap_cstring(program_title.c_str(), 0));
}

// GDI cannot go full screen: Alt+Enter builds the same kind of window again, which shows the
// whole framebuffer.
TEST_F(GdiTest, AltEnterBuildsTheWindowAgain) {
    ASSERT_EQ(set_screen_mode(18, 0, 1, 0, 0), 0);
    draw(pattern_8);
    ASSERT_TRUE(window_shows_framebuffer());
    const HWND old_window = driver_window();
    PostMessageA(old_window, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    ASSERT_TRUE(wait_for([&] { return driver_window() != old_window; }));
    const HWND window = driver_window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindow(old_window));
    EXPECT_EQ(window_state.fullscreen, 0);
    EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & ~WS_CLIPSIBLINGS, static_cast<LONG>(GDI_WINDOW_STYLE | WS_VISIBLE));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_TRUE(window_shows_framebuffer());
    draw([](int32_t x, int32_t y) { return static_cast<uint32_t>(x + y) & 0xFF; }, 100, 120);
    EXPECT_TRUE(window_shows_framebuffer());
}

TEST_F(GdiTest, ModeZeroAndExitTearEverythingDown) {
    using Exit = void (*)();
    const Exit exits[] = {[] { set_screen_mode(0, 0, 0, 0, 0); }, graphics_exit};
    for (const Exit leave : exits) {
        ASSERT_EQ(set_screen_size(200, 100, 16, 1, 0, 0), 0);
        const HWND window = driver_window();
        const std::string class_name = window_state.class_name;
        ASSERT_TRUE(class_registered(class_name.c_str()));
        HANDLE thread = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), update_thread_handle, GetCurrentProcess(), &thread, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        leave();
        EXPECT_EQ(gfx_state, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
        CloseHandle(thread);
        EXPECT_EQ(update_thread_handle, nullptr);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(class_registered(class_name.c_str()));
        EXPECT_EQ(gdi_bitmap_info, nullptr);
        EXPECT_EQ(gdi_convert_buffer, nullptr);
        EXPECT_EQ(window_state.is_running, 0);
    }

    // Repeated mode sets of every kind, one replacing the other, leave no handle behind: ten
    // rounds would leave ten or more. (The window system opens a few handles of its own on first
    // use, and an ended thread's handles go a moment later, so the count is waited for.)
    auto cycle = [] {
        EXPECT_EQ(set_screen_mode(8, 0, 1, 0, 0), 0);
        EXPECT_EQ(set_screen_size(321, 40, 32, 2, 0, 0), 0);
        EXPECT_EQ(set_screen_mode(0, 0, 0, 0, 0), 0);
    };
    cycle();
    const DWORD before = handle_count();
    ASSERT_GT(before, 0u) << "the handle count cannot be read";
    for (int32_t round = 0; round < 10; ++round) {
        cycle();
    }
    EXPECT_TRUE(wait_for([&] { return handle_count() < before + 5; }))
        << handle_count() << " handles after ten rounds, " << before << " before";
}

}  // namespace
