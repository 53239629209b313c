/// @file
/// The graphics core's one record, the globals beside it, the access bracket, and screen modes.
#pragma once

#include <cstdint>

#include "gfx/drivers/driver.h"

struct StringDesc;

/// A caller-owned image: two signed 16-bit header words (width x 8, height), then height rows of
/// width pixels in the mode's format, rows adjacent. Allocate #IMAGE_HEADER_SIZE + width x height
/// x bytes per pixel bytes; the header does not record the pixel format, which is the current
/// mode's. Widths up to 4095, heights up to 32767.
struct ImageBuffer {
    int16_t width_x8;  ///< The width in pixels shifted left by 3.
    int16_t height;    ///< The height in rows.
};
/// Bytes of the ImageBuffer header before the pixels.
constexpr int32_t IMAGE_HEADER_SIZE = 4;

/// The first pixel (top-left) of an image.
/// @param image The image.
/// @return The byte after its header.
inline uint8_t* image_pixels(ImageBuffer* image) {
    return reinterpret_cast<uint8_t*>(image) + IMAGE_HEADER_SIZE;
}

/// A built-in palette: count colours of red, green, blue bytes.
struct PaletteDesc {
    int32_t count;    ///< The number of colours: 16, 64 or 256.
    uint8_t* colors;  ///< count x (red, green, blue), 0..255 each.
};
/// A built-in font: 256 glyphs (code page 437), 8 pixels wide and height rows high; one byte a
/// row, top row first, bit 0 the leftmost pixel.
struct FontDesc {
    int32_t height;   ///< Rows per glyph: 8, 14 or 16.
    uint8_t* glyphs;  ///< 256 x height bytes; glyph c starts at c x height.
};

/// The description of a screen mode (an entry of #mode_table).
struct ModeInfo {
    int32_t width;                       ///< Pixels; -1 marks a numbered mode that is not supported.
    int32_t height;                      ///< Framebuffer rows.
    int32_t depth;                       ///< Bits per pixel as requested (before normalisation).
    int32_t row_repeat;                  ///< Display rows per framebuffer row: 1, or 2 for modes 2 and 8.
    const PaletteDesc* default_palette;  ///< The palette the mode starts with.
    const FontDesc* font;                ///< The text font.
    int32_t text_cols;                   ///< Text columns.
    int32_t text_rows;                   ///< Text rows.
};

/// GfxState::state_flags: coordinates go through the world window (window_x ... window_h).
constexpr uint32_t STATE_WORLD_WINDOW = 0x1;
/// GfxState::state_flags: the world window keeps y pointing down.
constexpr uint32_t STATE_WORLD_Y_DOWN = 0x2;
/// GfxState::state_flags: coordinates are not offset by the viewport's origin.
constexpr uint32_t STATE_VIEW_ABSOLUTE = 0x4;
/// GfxState::state_flags: the drawing target is an ImageBuffer, not the screen.
constexpr uint32_t STATE_TARGET_IMAGE = 0x8;
/// GfxState::state_flags: the driver lock is held.
constexpr uint32_t STATE_LOCKED = 0x10;
/// GfxState::state_flags: the driver lock was taken by gfx_auto_lock().
constexpr uint32_t STATE_AUTO_LOCK = 0x20;
/// GfxState::state_flags: the processor has MMX.
constexpr uint32_t STATE_HAS_MMX = 0x1000000;

/// The current graphics mode: geometry, pixel format, pages, drawing target, palettes, dirty
/// rows, driver, key states, cursors, viewport and flags. Created by every mode set, destroyed by
/// the next one, by mode 0 or at exit; reached through #gfx_state. Programs read it (for example
/// `gfx_state->width`, `gfx_state->line_table`); the library's operations change it.
struct GfxState {
    int32_t mode_number;                 ///< 1..21 for a numbered mode, -1 for a mode set by size.
    uint8_t** pages;                     ///< page_count framebuffer pages of height x pitch bytes.
    int32_t page_count;                  ///< The number of pages, at least 1.
    int32_t work_page;                   ///< The page that drawing goes to (0 after a mode set).
    uint8_t* visible_page;               ///< The page the driver shows (page 0 after a mode set).
    uint8_t** line_table;                ///< Row y of the current drawing target.
    int32_t pitch;                       ///< Bytes per page row: width x bytes_per_pixel.
    int32_t target_pitch;                ///< Bytes per row of the current drawing target.
    ImageBuffer* target;                 ///< The current drawing target; null = the screen.
    int32_t line_table_capacity;         ///< Rows allocated in line_table.
    int32_t bytes_per_pixel;             ///< 1, 2 or 4.
    uint32_t* color_table;               ///< 256 colours of the mode's built-in palette, r | g << 8 | b << 16.
    uint32_t* palette;                   ///< 256 active colours, same packing.
    uint8_t* attribute_map;              ///< Palette slot to built-in colour, for the 16- and 64-colour modes.
    uint8_t* dirty_lines;                ///< One byte per framebuffer row, non-zero = changed since shown.
    const DisplayDriver* driver;         ///< The running display driver.
    int32_t width;                       ///< Pixels.
    int32_t height;                      ///< Framebuffer rows.
    int32_t depth;                       ///< Bits per pixel, normalised: 1, 2, 4, 8, 16 or 32.
    uint32_t color_mask;                 ///< 0xFFFF for depth 16, 0xFFFFFFFF for 32, else (1 << depth) - 1.
    const PaletteDesc* default_palette;  ///< The mode's built-in palette.
    int32_t row_repeat;                  ///< Display rows per framebuffer row.
    uint32_t fg_color;                   ///< Text foreground, a pixel value of the mode.
    uint32_t bg_color;                   ///< Text background, a pixel value of the mode.
    float last_x;                        ///< The last graphics point, x.
    float last_y;                        ///< The last graphics point, y.
    int32_t cursor_x;                    ///< Text cursor column, 0-based.
    int32_t cursor_y;                    ///< Text cursor row, 0-based.
    const FontDesc* font;                ///< The text font.
    int32_t view_x;                      ///< Viewport left.
    int32_t view_y;                      ///< Viewport top.
    int32_t view_w;                      ///< Viewport width.
    int32_t view_h;                      ///< Viewport height.
    float window_x;                      ///< World window origin, x.
    float window_y;                      ///< World window origin, y.
    float window_w;                      ///< World window extent, x.
    float window_h;                      ///< World window extent, y.
    int32_t text_cols;                   ///< Text columns.
    int32_t text_rows;                   ///< Text rows.
    int8_t* key_states;                  ///< 128 scancodes: 0 up, -1 down.
    uint32_t mode_flags;                 ///< The mode flags the driver started with.
    int32_t refresh_rate;                ///< The display's refresh rate, 0 when unknown.
    uint32_t state_flags;                ///< STATE_ bits.
};

/// The current mode's record; null while no graphics mode is set.
extern GfxState* gfx_state;

/// Reads GfxState::refresh_rate whole. The rate is stored by the thread that owns the window,
/// which may be a driver's update thread making the window anew, and read without the lock (the
/// retrace wait, the screen query).
/// @param s The mode's record.
/// @return The refresh rate in hertz, 0 when unknown.
inline int32_t load_refresh_rate(const GfxState* s) {
    return __atomic_load_n(&s->refresh_rate, __ATOMIC_RELAXED);
}
/// Stores GfxState::refresh_rate whole (see load_refresh_rate()).
/// @param s The mode's record.
/// @param rate The refresh rate in hertz, 0 when unknown.
inline void store_refresh_rate(GfxState* s, int32_t rate) {
    __atomic_store_n(&s->refresh_rate, rate, __ATOMIC_RELAXED);
}

/// Bytes of the window title buffer, its NUL included.
constexpr int32_t WINDOW_TITLE_SIZE = 128;
/// The window title's text.
extern char window_title_buffer[WINDOW_TITLE_SIZE];
/// The window title: null until a title is made (by the first mode set, from the program's file
/// name, or by set_window_title()), then #window_title_buffer.
extern char* window_title;

/// Entries of #blit_table.
constexpr int32_t BLIT_TABLE_ENTRIES = 512;
/// Work area of the blitters: 512 entries, allocated with each mode.
extern uint32_t* blit_table;

/// Takes the driver lock for an access to what the driver's update thread also uses (pages,
/// dirty rows, palette, key states, key ring), unless it is held already. Needs a mode.
void gfx_auto_lock();
/// Releases the lock that the matching gfx_auto_lock() took. Needs a mode.
void gfx_auto_unlock();

/// Entries of #mode_table: modes 1..21 (entry 0 does not exist).
constexpr int32_t MODE_TABLE_SIZE = 22;
/// The numbered modes. 1: 320 x 200, 4 colours; 2: 640 x 200, 2 colours; 7: 320 x 200, 16
/// colours; 8: 640 x 200, 16; 9: 640 x 350, 16 of 64; 11: 640 x 480, 2; 12: 640 x 480, 16;
/// 13: 320 x 200, 256; 14 to 21: 256 colours at 320 x 240, 400 x 300, 512 x 384, 640 x 400,
/// 640 x 480, 800 x 600, 1024 x 768 and 1280 x 1024. Modes 3 to 6 and 10 are not supported.
extern const ModeInfo mode_table[MODE_TABLE_SIZE];

/// Sets a numbered screen mode (see #mode_table), or leaves graphics with mode 0. Replaces the
/// current mode (its pages and driver) with the new one: pages zero-filled, page 0 both work and
/// visible page, the mode's palette and font, the keyboard and mouse of the new window in place
/// of the console's. The environment variable "VOREV" names the driver to try first.
/// @param mode 0..21.
/// @param depth For modes 14..21 only: 8, 15, 16, 24 or 32 replaces the mode's 8 bits per pixel
///        (15 and 16 give 16, 24 and 32 give 32); other values keep it.
/// @param pages Framebuffer pages, at least 1 (smaller values give 1).
/// @param flags #MODE_FULLSCREEN, #MODE_OPENGL (the depth becomes at least 16), and for OpenGL
///        #MODE_STENCIL_BUFFER and #MODE_ACCUM_BUFFER. When no driver starts with them, the
///        opposite of #MODE_FULLSCREEN is tried.
/// @param refresh_rate The wanted refresh rate in hertz, 0 for any; another rate is taken when
///        the driver cannot give it.
/// @return The error number it sets: 0 set; 1 a bad mode number or an unsupported mode (the
///         previous mode stays), or no driver started (no mode is left); 4 out of memory (no
///         mode is left).
int32_t set_screen_mode(int32_t mode, int32_t depth, int32_t pages, int32_t flags, int32_t refresh_rate);
/// Sets a screen mode of any size: the 256-colour palette, the 8-row font and a text grid of
/// width / 8 x height / 8 cells; otherwise as set_screen_mode().
/// @param width Pixels, above 0.
/// @param height Rows, above 0.
/// @param depth 8, 15 or 16 (both give 5-6-5 pixels), 24 or 32 (both give 0x00RRGGBB pixels).
/// @param pages Framebuffer pages, at least 1.
/// @param flags #MODE_FULLSCREEN, #MODE_OPENGL and the OpenGL buffer flags.
/// @param refresh_rate The wanted refresh rate in hertz, 0 for any.
/// @return The error number it sets: 0 set; 1 a size or depth outside these ranges or a page
///         beyond 2 GiB (the previous mode stays), or no driver started (no mode is left); 4 out
///         of memory (no mode is left).
int32_t set_screen_size(int32_t width, int32_t height, int32_t depth, int32_t pages, int32_t flags,
                        int32_t refresh_rate);
/// The mode set common to set_screen_mode() and set_screen_size(): tears the current mode down,
/// then (unless @p mode_number is 0) builds the new one and starts a driver.
/// @param info The mode's description (not used for mode 0).
/// @param mode_number 1..21, -1 for a mode by size, 0 to leave graphics.
/// @param depth The depth argument of set_screen_mode() (used for mode numbers above 13).
/// @param pages Framebuffer pages.
/// @param refresh_rate The wanted refresh rate, 0 for any.
/// @param flags The mode flags.
/// @return 0, 1 when no driver started, 4 out of memory (both stored as the error number).
int32_t screen_mode_apply(const ModeInfo* info, int32_t mode_number, int32_t depth, int32_t pages, int32_t refresh_rate,
                          int32_t flags);
/// Leaves graphics (mode 0): closes the driver and its window, frees the mode and gives input back
/// to the console. Registered to run at exit by every mode set; does nothing without a mode.
void graphics_exit();
/// Writes the program's full file name into a buffer.
/// @param buffer The buffer.
/// @param size Its size in bytes.
/// @return The file name's part after its last directory separator, inside @p buffer (@p buffer
///         itself for a null buffer or a size below 1).
char* get_program_name(char* buffer, int32_t size);
/// Sets the window title (at most 127 characters), now when a mode is set and for every later
/// mode. Without it the title is the program's file name without directory and extension.
/// @param title The title; a temporary is released.
void set_window_title(StringDesc* title);
