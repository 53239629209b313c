// Text in a graphics mode: the 16 colours on every background, three sizes of the built-in font,
// lines that scroll the screen up when they reach the bottom, and the line editor.
// 1, 2, 3 choose the size; Enter opens the line editor; q, Esc or the close box ends it.
#include "gfx/text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gfx/input.h"
#include "gfx/pages.h"
#include "gfx/state.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

// The page: a heading, a colour chart and the keys, in a font of this many text rows (30, 34 or
// 60 rows of a 480-pixel screen: glyphs 16, 14 or 8 pixels high).
void show_page(int32_t rows) {
    gfx_set_color(7, 0);
    gfx_set_text_size(80, rows);  // chooses the font and clears the screen
    gfx_set_color(14, 1);
    char heading[96];
    std::snprintf(heading, sizeof heading, "%-79s\n\n", " Text in a graphics mode");  // a bar across the screen
    print_cstr(heading);
    for (int32_t background = 0; background < 16; ++background) {
        char label[16];
        std::snprintf(label, sizeof label, " on %2d ", background);
        gfx_set_color(7, 0);
        print_cstr(label);
        for (int32_t foreground = 0; foreground < 16; ++foreground) {
            gfx_set_color(foreground, background);
            char cell[8];
            std::snprintf(cell, sizeof cell, " %X ", foreground);
            print_cstr(cell);
        }
        print_cstr("\n");
    }
    char size[80];
    std::snprintf(size, sizeof size, "\nGlyphs %d pixels high, %d x %d cells.", gfx_state->font->height,
                  gfx_state->text_cols, gfx_state->text_rows);
    gfx_set_color(15, 0);
    print_cstr(size);
    gfx_set_color(11, 0);
    print_cstr("\n1, 2, 3: size   Enter: type a line   q, Esc: end\n\n");
}

// The line editor: what is typed shows as it is typed; Backspace takes a character back.
void type_a_line() {
    gfx_set_color(15, 0);
    print_cstr("Type a line: ");
    char line[61];
    gfx_read_line(line, sizeof line);
    const size_t length = std::strcspn(line, "\r");
    line[length] = '\0';
    char answer[100];
    std::snprintf(answer, sizeof answer, "You typed \"%s\": %d characters.\n", line, static_cast<int>(length));
    gfx_set_color(10, 0);
    print_cstr(answer);
}

}  // namespace

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    set_window_title(wrap_cstring("Text", 0));
    if (set_screen_mode(12, 0, 1, 0, 0) != ERROR_NONE) {  // 640 x 480, 16 colours
        runtime_end(1);
    }
    show_page(30);
    int32_t lines = 0;
    for (int32_t frame = 1;; ++frame) {
        wait_port(0x3DA, 8, 0);
        // Now and then a line more, until the screen has scrolled a little.
        if (frame % 25 == 0 && lines < 12) {
            ++lines;
            char text[80];
            std::snprintf(text, sizeof text, "Line %d: a line printed on the last row scrolls the screen up.\n", lines);
            gfx_set_color(1 + lines % 15, 0);
            print_cstr(text);
        }
        if (key_hit()) {
            const int32_t key = wait_key();
            if (key == 'q' || key == 27 || key == KEY_CLOSE) {
                break;
            }
            if (key >= '1' && key <= '3') {
                const int32_t rows[] = {60, 34, 30};
                show_page(rows[key - '1']);
                lines = 0;
            } else if (key == 13) {
                type_a_line();
            }
        }
    }
    runtime_end(0);
}
