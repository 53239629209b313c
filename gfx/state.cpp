// The graphics state record, the access bracket, the table of numbered modes and the mode set
// with its driver selection.
#include "gfx/state.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "gfx/image.h"
#include "gfx/input.h"
#include "gfx/palette.h"
#include "gfx/platform.h"
#include "gfx/text.h"
#include "runtime/hooks.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

GfxState* gfx_state = nullptr;
char window_title_buffer[WINDOW_TITLE_SIZE];
char* window_title = nullptr;
uint32_t* blit_table = nullptr;

namespace {

// Brackets entered while an outer bracket held the lock. Such an inner access must neither
// lock again nor release the outer bracket's lock at its end.
int32_t bracket_nesting = 0;

// The thread that set the current mode, and whether graphics_exit is registered with the C
// library (once per process: the library's table of exit handlers does not grow with mode sets).
std::thread::id mode_owner;
bool exit_handler_registered = false;

}  // namespace

void gfx_auto_lock() {
    if (!(gfx_state->state_flags & (STATE_LOCKED | STATE_AUTO_LOCK))) {
        gfx_state->driver->lock();
        gfx_state->state_flags |= STATE_LOCKED | STATE_AUTO_LOCK;
    } else if (gfx_state->state_flags & STATE_AUTO_LOCK) {
        ++bracket_nesting;
    }
}

void gfx_auto_unlock() {
    if (gfx_state->state_flags & STATE_AUTO_LOCK) {
        if (bracket_nesting > 0) {
            --bracket_nesting;
            return;
        }
        // The flags change while the lock is still held: a driver's thread reads them under it.
        gfx_state->state_flags &= ~(STATE_LOCKED | STATE_AUTO_LOCK);
        gfx_state->driver->unlock();
    }
}

// clang-format off
const ModeInfo mode_table[MODE_TABLE_SIZE] = {
    {},                                                        // 0: leaves graphics, no entry
    {320, 200, 2, 1, &palette_16, &font_8, 40, 25},            // 1
    {640, 200, 1, 2, &palette_16, &font_8, 80, 25},            // 2
    {-1, 0, 0, 0, nullptr, nullptr, 0, 0},                     // 3
    {-1, 0, 0, 0, nullptr, nullptr, 0, 0},                     // 4
    {-1, 0, 0, 0, nullptr, nullptr, 0, 0},                     // 5
    {-1, 0, 0, 0, nullptr, nullptr, 0, 0},                     // 6
    {320, 200, 4, 1, &palette_16, &font_8, 40, 25},            // 7
    {640, 200, 4, 2, &palette_16, &font_8, 80, 25},            // 8
    {640, 350, 4, 1, &palette_64, &font_14, 80, 25},           // 9
    {-1, 0, 0, 0, nullptr, nullptr, 0, 0},                     // 10
    {640, 480, 1, 1, &palette_256, &font_16, 80, 30},          // 11
    {640, 480, 4, 1, &palette_256, &font_16, 80, 30},          // 12
    {320, 200, 8, 1, &palette_256, &font_8, 40, 25},           // 13
    {320, 240, 8, 1, &palette_256, &font_8, 40, 30},           // 14
    {400, 300, 8, 1, &palette_256, &font_8, 50, 37},           // 15
    {512, 384, 8, 1, &palette_256, &font_16, 64, 24},          // 16
    {640, 400, 8, 1, &palette_256, &font_16, 80, 25},          // 17
    {640, 480, 8, 1, &palette_256, &font_16, 80, 30},          // 18
    {800, 600, 8, 1, &palette_256, &font_16, 100, 37},         // 19
    {1024, 768, 8, 1, &palette_256, &font_16, 128, 48},        // 20
    {1280, 1024, 8, 1, &palette_256, &font_16, 160, 64},       // 21
};
// clang-format on

namespace {

constexpr int32_t MODE_LEAVE_GRAPHICS_FLAGS = INT32_MIN;  // the flags graphics_exit passes with mode 0

// The graphics implementations of the console operations: input in slots 0..2 and 13..15,
// text output in slots 3..12.
constexpr ConsoleHooks graphics_hooks = {
    gfx_key_string,     gfx_wait_key,       gfx_key_hit,       gfx_clear_screen,
    gfx_set_color,      gfx_set_cursor_pos, gfx_set_text_size, gfx_get_cursor_col,
    gfx_get_cursor_row, gfx_get_cursor_pos, gfx_get_text_size, gfx_print_text,
    gfx_read_line,      gfx_is_key_down,    gfx_get_mouse,     gfx_set_mouse,
};

bool is_size_depth(int32_t depth) {
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// Frees the current record and everything it points to; the driver has been stopped.
void free_state(GfxState* state) {
    if (state->pages) {
        for (int32_t i = 0; i < state->page_count; ++i) {
            std::free(state->pages[i]);
        }
    }
    std::free(state->pages);
    std::free(state->line_table);
    std::free(state->palette);
    std::free(state->color_table);
    std::free(state->attribute_map);
    std::free(state->dirty_lines);
    std::free(state->key_states);
    std::free(state);
    std::free(blit_table);
    blit_table = nullptr;
}

void tear_down() {
    GfxState* state = gfx_state;
    if (!state) {
        return;
    }
    // The driver (and any thread of it) must be gone before its buffers are.
    if (state->driver) {
        state->driver->exit();
    }
    gfx_state = nullptr;
    free_state(state);
}

void clear_hooks() {
    std::memset(&console_hooks, 0, sizeof console_hooks);
}

// Allocates the pages and per-mode tables of the new record; false when memory ran out.
bool allocate_mode_memory(GfxState* s, int32_t page_count) {
    const size_t page_bytes = static_cast<size_t>(s->height) * static_cast<size_t>(s->pitch);
    s->pages = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(page_count), sizeof(uint8_t*)));
    if (!s->pages) {
        return false;
    }
    s->page_count = page_count;
    for (int32_t i = 0; i < page_count; ++i) {
        s->pages[i] = static_cast<uint8_t*>(std::calloc(page_bytes, 1));
        if (!s->pages[i]) {
            return false;
        }
    }
    s->visible_page = s->pages[0];

    s->line_table = static_cast<uint8_t**>(std::calloc(static_cast<size_t>(s->height), sizeof(uint8_t*)));
    if (!s->line_table) {
        return false;
    }
    s->line_table_capacity = s->height;
    for (int32_t y = 0; y < s->height; ++y) {
        s->line_table[y] = s->visible_page + static_cast<size_t>(y) * static_cast<size_t>(s->pitch);
    }

    s->dirty_lines = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(s->height) * s->row_repeat, 1));
    s->palette = static_cast<uint32_t*>(std::calloc(256, sizeof(uint32_t)));
    s->color_table = static_cast<uint32_t*>(std::calloc(256, sizeof(uint32_t)));
    s->attribute_map = static_cast<uint8_t*>(std::calloc(16, 1));
    s->key_states = static_cast<int8_t*>(std::calloc(128, 1));
    blit_table = static_cast<uint32_t*>(std::malloc(BLIT_TABLE_ENTRIES * sizeof(uint32_t)));
    return s->dirty_lines && s->palette && s->color_table && s->attribute_map && s->key_states && blit_table;
}

// The title defaults to the program's file name without directory and extension.
void make_default_title() {
    window_title_buffer[WINDOW_TITLE_SIZE - 1] = 0;
    window_title = get_program_name(window_title_buffer, WINDOW_TITLE_SIZE - 1);
    char* dot = std::strrchr(window_title, '.');
    if (dot) {
        *dot = 0;
    }
}

// Walks driver_list until a driver's init returns 0; returns that driver and leaves the flags
// it started with in *flags. "VOREV" names the driver to try first.
const DisplayDriver* select_driver(int32_t width, int32_t height, int32_t depth, int32_t refresh_rate, int32_t* flags) {
    const char* env = std::getenv("VOREV");
    const int32_t passes = env ? 4 : 2;
    const int32_t rates[2] = {refresh_rate, 0};
    for (int32_t pass = passes; pass >= 1; --pass) {
        const bool by_name = env && pass % 2 == 0;
        for (int32_t i = 0; i < DRIVER_LIST_CAPACITY && driver_list[i]; ++i) {
            const DisplayDriver* driver = driver_list[i];
            if (by_name && os_stricmp(driver->name, env) != 0) {
                continue;
            }
            for (int32_t rate : rates) {
                if (driver->init(window_title, width, height, depth, rate, *flags) == 0) {
                    return driver;
                }
                driver->exit();
            }
        }
        if (!env || pass == 2) {
            *flags ^= MODE_FULLSCREEN;
        }
    }
    return nullptr;
}

// Bytes per pixel that a mode of this requested depth ends up with.
int32_t normalised_bytes_per_pixel(int32_t depth, int32_t flags) {
    if ((flags & MODE_OPENGL) && depth < 16) {
        depth = 16;
    }
    if (depth == 15 || depth == 16) {
        return 2;
    }
    if (depth == 24 || depth == 32) {
        return 4;
    }
    return (depth + 7) / 8;
}

// A page, and so the pitch and every row offset, must fit the record's 32-bit fields.
bool page_fits(int32_t width, int32_t height, int32_t depth, int32_t flags) {
    const int64_t page = static_cast<int64_t>(width) * height * normalised_bytes_per_pixel(depth, flags);
    return page <= INT32_MAX;
}

}  // namespace

int32_t screen_mode_apply(const ModeInfo* info, int32_t mode_number, int32_t depth, int32_t pages, int32_t refresh_rate,
                          int32_t flags) {
    if (pages < 1) {
        pages = 1;
    }
    tear_down();
    mode_owner = std::this_thread::get_id();
    if (mode_number == 0) {
        clear_hooks();
        return 0;
    }

    console_hooks = graphics_hooks;
    bracket_nesting = 0;
    GfxState* s = static_cast<GfxState*>(std::calloc(1, sizeof(GfxState)));
    if (!s) {
        clear_hooks();
        return set_error_number(ERROR_OUT_OF_MEMORY);
    }
    gfx_state = s;
    s->mode_number = mode_number;
    s->width = info->width;
    s->height = info->height;
    s->depth = info->depth;
    if (mode_number > 13 && is_size_depth(depth)) {
        s->depth = depth;
    }
    if ((flags & MODE_OPENGL) && s->depth < 16) {
        s->depth = 16;
    }
    s->default_palette = info->default_palette;
    s->row_repeat = info->row_repeat;
    s->font = info->font;

    if (s->depth == 15 || s->depth == 16) {
        s->depth = 16;
        s->color_mask = 0xFFFF;
    } else if (s->depth == 24 || s->depth == 32) {
        s->depth = 32;
        s->color_mask = 0xFFFFFFFF;
    } else {
        s->color_mask = (1u << s->depth) - 1;
    }
    s->bytes_per_pixel = (s->depth + 7) / 8;
    s->pitch = s->target_pitch = s->bytes_per_pixel * s->width;

    if (!allocate_mode_memory(s, pages)) {
        graphics_exit();
        return set_error_number(ERROR_OUT_OF_MEMORY);
    }

    select_primitives();
    decompress_builtin_data();

    if (!window_title) {
        make_default_title();
    }

    int32_t driver_flags = flags;
    const int32_t driver_depth = s->depth < 8 ? 8 : s->depth;
    const DisplayDriver* driver =
        select_driver(s->width, s->height * s->row_repeat, driver_depth, refresh_rate, &driver_flags);
    if (!driver) {
        graphics_exit();
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    s->driver = driver;
    s->mode_flags = static_cast<uint32_t>(driver_flags);

    change_palette(-1, 0, 0, 0);

    s->fg_color = s->depth == 8 ? 15 : s->color_mask;
    s->view_w = s->width;
    s->line_table_capacity = s->view_h = s->height;
    s->text_cols = info->text_cols;
    s->text_rows = info->text_rows;

    if (!exit_handler_registered) {
        register_exit_handler(graphics_exit);
        exit_handler_registered = true;
    }
    return 0;
}

int32_t set_screen_mode(int32_t mode, int32_t depth, int32_t pages, int32_t flags, int32_t refresh_rate) {
    if (static_cast<uint32_t>(mode) >= MODE_TABLE_SIZE) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    if (mode == 0) {
        return screen_mode_apply(nullptr, 0, depth, pages, refresh_rate, flags);
    }
    const ModeInfo* info = &mode_table[mode];
    if (info->width == -1) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    return screen_mode_apply(info, mode, depth, pages, refresh_rate, flags);
}

int32_t set_screen_size(int32_t width, int32_t height, int32_t depth, int32_t pages, int32_t flags,
                        int32_t refresh_rate) {
    if (width <= 0 || height <= 0 || !is_size_depth(depth) || !page_fits(width, height, depth, flags)) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    const ModeInfo info = {width, height, depth, 1, &palette_256, &font_8, width / 8, height / 8};
    return screen_mode_apply(&info, -1, depth, pages, refresh_rate, flags);
}

void graphics_exit() {
    // Any thread may end the process. Only the thread that set the mode may take it down: on any
    // other, the mode's own thread may still be drawing into the pages, or be the driver's thread
    // that this one would wait for, and the process's end releases everything anyway.
    if (gfx_state && std::this_thread::get_id() != mode_owner) {
        return;
    }
    set_screen_mode(0, 0, 0, MODE_LEAVE_GRAPHICS_FLAGS, 0);
}

char* get_program_name(char* buffer, int32_t size) {
    if (!buffer || size <= 0) {
        return buffer;
    }
    os_program_path(buffer, size);
    char* name = buffer;
    for (char* p = buffer; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            name = p + 1;
        }
    }
    return name;
}

void set_window_title(StringDesc* title) {
    int32_t length = 0;
    if (title && title->data) {
        length = title->length & STRING_LENGTH_MASK;
        if (length > WINDOW_TITLE_SIZE - 1) {
            length = WINDOW_TITLE_SIZE - 1;
        }
        // The title may be the current one, or part of it: the buffer's own bytes.
        std::memmove(window_title_buffer, title->data, static_cast<size_t>(length));
    }
    window_title_buffer[length] = 0;
    window_title_buffer[WINDOW_TITLE_SIZE - 1] = 0;
    window_title = window_title_buffer;
    if (gfx_state && gfx_state->driver->set_window_title) {
        gfx_state->driver->set_window_title(window_title);
    }
    release_temp_string(title);
}
