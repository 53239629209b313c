// Fuzzes text output in graphics modes: the first byte chooses a screen mode (every pixel depth,
// small modes set by size and numbered modes of 1, 2 and 4 bits) and one or two pages, the
// rest is a sequence of colour, cursor, text-size, printing and clearing calls with arbitrary
// arguments. The pages and dirty-row flags are heap blocks of their exact size, so a write
// outside them is caught; after each call the cursor must be readable and the text grid must
// lie inside the page.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/state.h"
#include "gfx/text.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_mode.h"
#include "tests/gfx/recording_driver.h"

namespace {

const FuzzMode FUZZ_MODES[] = {
    {0, 64, 48, 8},  {0, 64, 48, 15}, {0, 64, 48, 16},
    {0, 64, 48, 24}, {0, 64, 48, 32}, {0, 72, 50, 8},  // a page that is no whole number of cells
    {2, 0, 0, 0},                                      // 1 bit
    {1, 0, 0, 0},                                      // 2 bits
    {9, 0, 0, 0},                                      // 4 bits, a 14-row font
};
constexpr size_t FUZZ_MODE_COUNT = sizeof FUZZ_MODES / sizeof FUZZ_MODES[0];

void check_state() {
    const GfxState* s = gfx_state;
    if (s->font == nullptr || s->text_cols < 0 || s->text_rows < 0 ||
        static_cast<int64_t>(s->text_cols) * 8 > s->width ||
        static_cast<int64_t>(s->text_rows) * s->font->height > s->height) {
        std::abort();
    }
    int32_t col = 0;
    int32_t row = 0;
    gfx_get_cursor_pos(&col, &row);
    (void)gfx_get_cursor_col();
    (void)gfx_get_cursor_row();
    gfx_get_text_size(&col, &row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The recording driver stands in for the display, once for the whole run.
    static RecordingDrivers* drivers = new RecordingDrivers();
    (void)drivers;

    FuzzInput in = fuzz_input(data, size);
    if (!set_fuzz_mode(FUZZ_MODES, FUZZ_MODE_COUNT, fuzz_byte(&in))) {
        std::abort();  // every mode of the list is valid
    }
    gfx_set_cursor_pos(1, 1);
    for (int32_t steps = 0; !fuzz_done(&in) && steps < 256; ++steps) {
        const uint8_t op = fuzz_byte(&in);
        switch (op % 9) {
            case 0: {
                const int32_t fg = fuzz_argument(&in);
                gfx_set_color(fg, fuzz_argument(&in));
                break;
            }
            case 1: {
                const int32_t row = fuzz_argument(&in);
                gfx_set_cursor_pos(row, fuzz_argument(&in));
                break;
            }
            case 2: {
                const int32_t cols = fuzz_argument(&in);
                gfx_set_text_size(cols, fuzz_argument(&in));
                break;
            }
            case 3:
            case 4: {
                // Text of exactly its length in a block of its own: control characters, tabs and
                // line ends included.
                const size_t length = fuzz_take(&in, fuzz_byte(&in));
                char* text = static_cast<char*>(std::malloc(length + 1));
                std::memcpy(text, data + in.at, length);
                in.at += length;
                if (op % 9 == 3) {
                    gfx_print_text(text, static_cast<int32_t>(length));
                } else {
                    text[length] = '\0';
                    print_cstr(text);
                }
                std::free(text);
                break;
            }
            case 5:
                cursor_back();
                break;
            case 6:
                draw_glyph(fuzz_argument(&in));
                break;
            case 7:
                gfx_clear_screen(fuzz_argument(&in));
                break;
            default:
                // A print with no text and an out-of-range length.
                gfx_print_text("", 0);
                gfx_print_text("x", -static_cast<int32_t>(fuzz_byte(&in)));
                break;
        }
        check_state();
    }
    // Reset: the next input starts from a fresh mode; the driver log is not needed.
    set_screen_mode(0, 0, 0, 0, 0);
    driver_calls.clear();
    return 0;
}
