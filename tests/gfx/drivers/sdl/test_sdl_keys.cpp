// The SDL window layer's key translation, without a display: SDL scancodes to virtual keys, the
// codes a key press posts, text to key codes, and surface formats to blitter destinations.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/drivers/sdl/sdl_framebuffer.h"
#include "gfx/drivers/sdl/sdl_window.h"
#include "runtime/platform.h"

namespace {

// Each case pairs a scancode and the Num Lock state with the expected virtual key. Keypad keys
// give navigation keys with Num Lock off and numpad keys with it on, so KP_4 gives VK_LEFT or
// VK_NUMPAD4. Right-hand modifiers fold into the generic VK_SHIFT, VK_CONTROL and VK_MENU, and
// PrintScreen is expected to give 0.
TEST(SdlVirtualKey, ThePcKeyboardsVirtualKeys) {
    const struct {
        SDL_Scancode scancode;
        bool num_lock;
        uint32_t virtual_key;
    } cases[] = {
        {SDL_SCANCODE_A, false, 'A'},
        {SDL_SCANCODE_Z, false, 'Z'},
        {SDL_SCANCODE_1, false, '1'},
        {SDL_SCANCODE_0, false, '0'},
        {SDL_SCANCODE_F1, false, VK_F1},
        {SDL_SCANCODE_F10, false, VK_F10},
        {SDL_SCANCODE_F12, false, VK_F12},
        {SDL_SCANCODE_LEFT, false, VK_LEFT},
        {SDL_SCANCODE_KP_4, false, VK_LEFT},
        {SDL_SCANCODE_KP_4, true, VK_NUMPAD4},
        {SDL_SCANCODE_KP_0, false, VK_INSERT},
        {SDL_SCANCODE_KP_PERIOD, true, VK_DECIMAL},
        {SDL_SCANCODE_RSHIFT, false, VK_SHIFT},
        {SDL_SCANCODE_RCTRL, false, VK_CONTROL},
        {SDL_SCANCODE_RALT, false, VK_MENU},
        {SDL_SCANCODE_KP_ENTER, false, VK_RETURN},
        {SDL_SCANCODE_KP_MINUS, false, VK_SUBTRACT},
        {SDL_SCANCODE_GRAVE, false, VK_OEM_3},
        {SDL_SCANCODE_APPLICATION, false, VK_APPS},
        {SDL_SCANCODE_PRINTSCREEN, false, 0},
    };
    for (const auto& c : cases) {
        // The failure message names the scancode and says whether Num Lock was on, so a failing
        // row can be told apart from the others.
        EXPECT_EQ(sdl_virtual_key(c.scancode, c.num_lock), c.virtual_key)
            << SDL_GetScancodeName(c.scancode) << (c.num_lock ? " with Num Lock" : "");
    }
}

// A code of 0 means the press posts nothing, either because it comes as text or because it is a
// system key. F1 to F9 are consecutive codes: 267 + 8 = 275. With Ctrl, a letter's code comes from
// the keycode, not the scancode, so Q with SDLK_a gives 1. Right Alt alone blocks Up, while Left
// Alt with Left Ctrl still gives 257.
TEST(SdlKeyCode, ExtendedKeysControlCharactersAndSystemKeys) {
    const struct {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        uint16_t modifiers;
        int32_t code;
    } cases[] = {
        {SDL_SCANCODE_UP, SDLK_UP, 0, 257},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 257},       // Num Lock off: the arrow
        {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 0},  // on: a digit, which comes as text
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_SHIFT, 266},
        {SDL_SCANCODE_F1, SDLK_F1, 0, 267},
        {SDL_SCANCODE_F9, SDLK_F9, 0, 275},
        {SDL_SCANCODE_F10, SDLK_F10, 0, 0},  // the system's menu key: posts nothing, as on Windows
        {SDL_SCANCODE_F10, SDLK_F10, KMOD_LCTRL, 0},
        {SDL_SCANCODE_F11, SDLK_F11, 0, 0},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8},
        {SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 9},
        {SDL_SCANCODE_A, SDLK_a, 0, 0},  // a character: comes as text
        {SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, 1},
        {SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL, 1},   // the layout's letter counts
        {SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, 0},  // Alt+F4 does nothing
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_RALT, 0},
        {SDL_SCANCODE_UP, SDLK_UP, KMOD_LALT | KMOD_LCTRL, 257},  // AltGr is no system key
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sdl_key_code(c.scancode, c.keycode, c.modifiers), c.code)
            << SDL_GetScancodeName(c.scancode) << " modifiers " << c.modifiers;
    }
}

// The function returns how many codes it wrote. Characters above 255 are dropped, as the euro sign
// shows, and the third argument caps the count.
TEST(SdlTextCodes, CharactersUpTo255BecomeCodes) {
    int32_t codes[8];
    EXPECT_EQ(sdl_text_codes("q", codes, 8), 1);
    EXPECT_EQ(codes[0], 'q');
    EXPECT_EQ(sdl_text_codes("\xC3\xA9\xE2\x82\xAC!", codes, 8), 2);  // e acute, euro sign, !
    EXPECT_EQ(codes[0], 0xE9);
    EXPECT_EQ(codes[1], '!');
    // A stray continuation byte and a lead byte with nothing after it both yield nothing, so only
    // 'x' remains.
    EXPECT_EQ(sdl_text_codes("\xA9x\xC3", codes, 8), 1);  // stray and cut-off sequences
    EXPECT_EQ(codes[0], 'x');
    // Three characters with room for two: the result is the capacity, not the length of the text.
    EXPECT_EQ(sdl_text_codes("abc", codes, 2), 2);
}

// red_low is -1 where red sits in the low bits of the pixel value and 0 otherwise. The 555 formats
// report 15 bits, not 16.
TEST(SdlBlitDestination, BitsAndRedOrderOfSurfaceFormats) {
    const struct {
        uint32_t format;
        int32_t bits;
        int32_t red_low;
    } cases[] = {
        // 24 bits: red high is blue, green, red in memory (SDL names formats by byte order there).
        {SDL_PIXELFORMAT_RGB888, 32, 0},  {SDL_PIXELFORMAT_BGR888, 32, -1}, {SDL_PIXELFORMAT_ARGB8888, 32, 0},
        {SDL_PIXELFORMAT_RGB24, 24, -1},  {SDL_PIXELFORMAT_BGR24, 24, 0},   {SDL_PIXELFORMAT_RGB565, 16, 0},
        {SDL_PIXELFORMAT_BGR565, 16, -1}, {SDL_PIXELFORMAT_RGB555, 15, 0},  {SDL_PIXELFORMAT_BGR555, 15, -1},
        {SDL_PIXELFORMAT_INDEX8, 8, 0},
    };
    for (const auto& c : cases) {
        // Each format is allocated and freed within one pass of the loop. A failed EXPECT still
        // reaches SDL_FreeFormat.
        SDL_PixelFormat* format = SDL_AllocFormat(c.format);
        ASSERT_NE(format, nullptr);
        int32_t bits = 0;
        int32_t red_low = 0;
        sdl_blit_destination(format, &bits, &red_low);
        EXPECT_EQ(bits, c.bits) << SDL_GetPixelFormatName(c.format);
        EXPECT_EQ(red_low, c.red_low) << SDL_GetPixelFormatName(c.format);
        SDL_FreeFormat(format);
    }
}

// Any nonzero byte counts as dirty, 1 as much as 0xFF, so rows 2 to 4 form the span.
TEST(SdlDirtySpan, FirstAndLastDirtyRow) {
    const std::vector<uint8_t> rows = {0, 0, 0xFF, 0, 1, 0};
    int32_t top = -1;
    int32_t bottom = -1;
    EXPECT_TRUE(sdl_dirty_span(rows.data(), 6, &top, &bottom));
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 4);
    const std::vector<uint8_t> clean(6, 0);
    // With no dirty row the result is false, and top keeps its earlier 2 because the outputs are
    // left untouched.
    EXPECT_FALSE(sdl_dirty_span(clean.data(), 6, &top, &bottom));
    EXPECT_EQ(top, 2);
}

}  // namespace
