// The graphics core's one record, the globals beside it, the access bracket, and screen modes.
#pragma once

#include <cstdint>

#include "gfx/drivers/driver.h"

struct StringDesc;

// A caller-owned image: two signed 16-bit header words (width x 8, height), then height rows of
// width pixels in the mode's format, rows adjacent.
struct ImageBuffer {
    int16_t width_x8;
    int16_t height;
};
constexpr int32_t IMAGE_HEADER_SIZE = 4;

inline uint8_t* image_pixels(ImageBuffer* image) {
    return reinterpret_cast<uint8_t*>(image) + IMAGE_HEADER_SIZE;
}

// Built-in palettes (count x red, green, blue) and fonts (256 glyphs of height rows; bit 0 of a
// row is its leftmost pixel).
struct PaletteDesc {
    int32_t count;
    uint8_t* colors;
};
struct FontDesc {
    int32_t height;
    uint8_t* glyphs;
};

struct ModeInfo {
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t row_repeat;
    const PaletteDesc* default_palette;
    const FontDesc* font;
    int32_t text_cols;
    int32_t text_rows;
};

// state_flags bits.
constexpr uint32_t STATE_WORLD_WINDOW = 0x1;
constexpr uint32_t STATE_WORLD_Y_DOWN = 0x2;
constexpr uint32_t STATE_VIEW_ABSOLUTE = 0x4;
constexpr uint32_t STATE_TARGET_IMAGE = 0x8;
constexpr uint32_t STATE_LOCKED = 0x10;
constexpr uint32_t STATE_AUTO_LOCK = 0x20;
constexpr uint32_t STATE_HAS_MMX = 0x1000000;

struct GfxState {
    int32_t mode_number;  // 1..21, or -1 for a mode set by size
    uint8_t** pages;
    int32_t page_count;
    int32_t work_page;
    uint8_t* visible_page;
    uint8_t** line_table;  // rows of the current drawing target
    int32_t pitch;
    int32_t target_pitch;
    ImageBuffer* target;  // null = the screen
    int32_t line_table_capacity;
    int32_t bytes_per_pixel;
    uint32_t* color_table;  // 256 colours of the mode's built-in palette, r | g << 8 | b << 16
    uint32_t* palette;      // 256 active colours, same packing
    uint8_t* attribute_map;
    uint8_t* dirty_lines;  // one byte per framebuffer row, non-zero = changed since shown
    const DisplayDriver* driver;
    int32_t width;
    int32_t height;
    int32_t depth;  // normalised: 1, 2, 4, 8, 16 or 32
    uint32_t color_mask;
    const PaletteDesc* default_palette;
    int32_t row_repeat;
    uint32_t fg_color;
    uint32_t bg_color;
    float last_x;
    float last_y;
    int32_t cursor_x;
    int32_t cursor_y;
    const FontDesc* font;
    int32_t view_x;
    int32_t view_y;
    int32_t view_w;
    int32_t view_h;
    float window_x;
    float window_y;
    float window_w;
    float window_h;
    int32_t text_cols;
    int32_t text_rows;
    int8_t* key_states;  // 128 scancodes, 0 up, -1 down
    uint32_t mode_flags;
    int32_t refresh_rate;
    uint32_t state_flags;
};

// The current mode's record; null while no graphics mode is set.
extern GfxState* gfx_state;

// The refresh rate is stored by the thread that owns the window, which may be a driver's update
// thread making the window anew, and read without the lock (the retrace wait, the screen query):
// these keep each access whole.
inline int32_t load_refresh_rate(const GfxState* s) {
    return __atomic_load_n(&s->refresh_rate, __ATOMIC_RELAXED);
}
inline void store_refresh_rate(GfxState* s, int32_t rate) {
    __atomic_store_n(&s->refresh_rate, rate, __ATOMIC_RELAXED);
}

// The window title: a 128-byte buffer and a pointer that stays null until a title is made.
constexpr int32_t WINDOW_TITLE_SIZE = 128;
extern char window_title_buffer[WINDOW_TITLE_SIZE];
extern char* window_title;

// Work area of the blitters: 512 entries, allocated with each mode.
constexpr int32_t BLIT_TABLE_ENTRIES = 512;
extern uint32_t* blit_table;

// The access bracket around every access to what a driver's update thread also uses.
void gfx_auto_lock();
void gfx_auto_unlock();

// Screen modes.
constexpr int32_t MODE_TABLE_SIZE = 22;  // entries 1..21; entry 0 does not exist
extern const ModeInfo mode_table[MODE_TABLE_SIZE];

int32_t set_screen_mode(int32_t mode, int32_t depth, int32_t pages, int32_t flags, int32_t refresh_rate);
int32_t set_screen_size(int32_t width, int32_t height, int32_t depth, int32_t pages, int32_t flags,
                        int32_t refresh_rate);
int32_t screen_mode_apply(const ModeInfo* info, int32_t mode_number, int32_t depth, int32_t pages, int32_t refresh_rate,
                          int32_t flags);
void graphics_exit();
char* get_program_name(char* buffer, int32_t size);
void set_window_title(StringDesc* title);
