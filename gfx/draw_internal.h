// What the drawing files share: the per-depth routine table, the canvas an operation draws on
// (target, clip rectangle, colour, dirty rows), the exact line geometry and the ellipse rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/draw.h"
#include "gfx/image.h"

/// Raster operations by their index in the flags' field. DRAW_INVERT draws the inverted colour
/// with OP_COPY; only image rows invert per source pixel.
constexpr int32_t OP_COPY = 0;         ///< DRAW_COPY
constexpr int32_t OP_INVERT = 1;       ///< DRAW_INVERT
constexpr int32_t OP_AND = 2;          ///< DRAW_AND
constexpr int32_t OP_OR = 3;           ///< DRAW_OR
constexpr int32_t OP_XOR = 4;          ///< DRAW_XOR
constexpr int32_t OP_TRANSPARENT = 5;  ///< DRAW_TRANSPARENT
constexpr int32_t ROW_OPS = 6;         ///< image rows: every operation
constexpr int32_t DRAW_OPS = 5;        ///< colour drawing: OP_TRANSPARENT has no meaning there

/// The raster operation's index in the flags.
inline int32_t op_index(uint32_t flags) {
    return static_cast<int32_t>((flags & DRAW_OP_MASK) >> 4);
}

/// One line's inner loop: count pixels from p; after each pixel p moves by major_step, and err
/// grows by inc, and when it reaches limit it drops by limit and p moves by minor_step too. The
/// pattern is the style rotated so that its bit 15 belongs to the first pixel.
struct LineRun {
    uint8_t* p;           ///< the first pixel
    intptr_t major_step;  ///< bytes to the next pixel along the major axis
    intptr_t minor_step;  ///< bytes more when the error term overflows
    int64_t count;        ///< pixels
    int64_t err;          ///< the error term at the first pixel, 0 .. limit - 1
    int64_t inc;          ///< what the error term grows by per pixel
    int64_t limit;        ///< where it overflows
    uint32_t pattern;     ///< the style, bit 15 for the first pixel
};

/// Flood fill: the region's test and its fill; see draw_fill.cpp.
struct FloodJob;

/// The per-depth routines, chosen at the mode set. span, plot and line draw a colour with a
/// raster operation (index OP_COPY .. OP_XOR); row puts count source pixels with any operation
/// (arg: the colour mask for OP_INVERT, the key for OP_TRANSPARENT).
struct DrawRoutines {
    int32_t bytes_per_pixel;                                            ///< 1, 2 or 4
    void (*span[DRAW_OPS])(uint8_t* p, int32_t count, uint32_t color);  ///< a run of count pixels
    void (*plot[DRAW_OPS])(uint8_t* p, uint32_t color);                 ///< one pixel
    void (*line[DRAW_OPS])(const LineRun* run, uint32_t color);         ///< a solid line
    void (*styled_line[DRAW_OPS])(const LineRun* run, uint32_t color);  ///< a line with a style
    /// count source pixels onto the destination
    void (*row[ROW_OPS])(uint8_t* destination, const uint8_t* source, int32_t count, uint32_t arg);
    uint32_t (*read)(const uint8_t* p);  ///< one pixel's value
    int32_t (*flood)(FloodJob* job);     ///< a flood fill (draw_fill.cpp)
};

/// The current mode's routines, chosen by select_draw_routines.
extern const DrawRoutines* draw_routines;
/// The routine tables of 1, 2 and 4 bytes per pixel (draw_routines.cpp).
const DrawRoutines* draw_routines_for(int32_t bytes_per_pixel);

/// Puts the SSE2 members into a table of the portable ones (draw_sse2.cpp): runs of 16- and
/// 32-bit pixels in 16-byte (or string) stores, image rows 16 bytes at a time.
void sse2_draw_routines(DrawRoutines* routines);
/// A 32-bit pattern repeated over count bytes from destination, the pattern's low byte first.
void sse2_fill_pattern(uint8_t* destination, uint32_t pattern, size_t count);

/// The target of one operation: its rows, the clip rectangle (inclusive pixel bounds), the
/// resolved colour and operation, and the rows changed so far.
struct Canvas {
    GfxState* s;            ///< the mode
    const DrawRoutines* r;  ///< its routines
    uint8_t** rows;         ///< the target's rows (line_table)
    intptr_t pitch;         ///< bytes from one row to the next
    int32_t bpp;            ///< bytes per pixel
    int32_t clip_x0;        ///< the clip rectangle's left column
    int32_t clip_y0;        ///< its top row
    int32_t clip_x1;        ///< its right column
    int32_t clip_y1;        ///< its bottom row
    uint32_t color;         ///< the pixel value drawn
    int32_t op;             ///< OP_COPY .. OP_XOR (DRAW_INVERT already applied to the colour)
    bool screen;            ///< the target is the screen
    bool locked;            ///< the access bracket is entered
    int32_t dirty_y0;       ///< rows changed: dirty_y0 .. dirty_y1, none while dirty_y1 < dirty_y0
    int32_t dirty_y1;       ///< the last row changed
};

/// Makes image (null: the screen) the target and describes it in c: the clip rectangle is the
/// viewport within the target. Returns 0, 1 (no mode, a target image with a negative size) or 4.
int32_t canvas_open(ImageBuffer* image, Canvas* c);
/// The colour and raster operation of the flags; false for flags outside `allowed` or an
/// operation that colours cannot use.
bool canvas_set_color(Canvas* c, uint32_t color, uint32_t flags, uint32_t allowed);
/// Enters the access bracket when the target is the screen.
void canvas_lock(Canvas* c);
/// Marks the changed rows dirty (screen target, work page visible) and leaves the bracket.
void canvas_close(Canvas* c);
/// Rows y0 .. y1 changed.
inline void canvas_touch(Canvas* c, int64_t y0, int64_t y1) {
    if (y0 < c->dirty_y0) {
        c->dirty_y0 = static_cast<int32_t>(y0);
    }
    if (y1 > c->dirty_y1) {
        c->dirty_y1 = static_cast<int32_t>(y1);
    }
}
/// The address of pixel (x, y) of the target, which must lie inside it.
inline uint8_t* canvas_pixel(const Canvas* c, int64_t x, int64_t y) {
    return c->rows[y] + static_cast<intptr_t>(x) * c->bpp;
}
/// A horizontal run x0 .. x1 of row y, clipped.
void canvas_span(Canvas* c, int64_t x0, int64_t x1, int64_t y);
/// One pixel, clipped.
void canvas_plot(Canvas* c, int64_t x, int64_t y);

/// Maps a point through world_to_pixel; false when a coordinate is not a number, is infinite or
/// lands beyond DRAW_COORD_MAX.
bool map_point(float x, float y, int64_t* px, int64_t* py);
/// A length along x in world units as whole pixels (rounded half away from zero); false when it
/// is negative, not finite or DRAW_COORD_MAX or more.
bool map_length(float length, int64_t* pixels);
/// Keeps the last point to restore it when an operation fails after update_last_point.
struct SavedPoint {
    float x;  ///< last_x
    float y;  ///< last_y
};
/// The last point as it is.
SavedPoint save_last_point();
/// Restores the last point, stores code as the error number and returns it.
int32_t fail_restoring(SavedPoint saved, int32_t code);

// --- Lines. ---

/// A line as its canonical form, which starts at the end with the lower major coordinate: pixel
/// i (0 .. n) lies at major0 + i and minor0 + floor(i x dm / n + 1/2), where n = |major
/// difference| >= |minor difference| = |dm|. A line from a to b has the pixels of the line from b
/// to a.
struct LineGeom {
    int64_t major0;  ///< the canonical start's major coordinate
    int64_t minor0;  ///< its minor coordinate
    int64_t n;       ///< the major length: the line has n + 1 pixels
    int64_t adm;     ///< |dm|
    int32_t sgn;     ///< direction of the minor coordinate: 1 or -1
    bool y_major;    ///< the major coordinate is y
    bool reversed;   ///< the line was given from its canonical end
};

LineGeom line_geometry(int64_t xa, int64_t ya, int64_t xb, int64_t yb);
/// Minor coordinate of canonical pixel i.
int64_t line_minor(const LineGeom& g, int64_t i);
/// The canonical indices first .. last of the pixels inside the clip rectangle (none: last <
/// first).
void line_clip_range(const Canvas* c, const LineGeom& g, int64_t* first, int64_t* last);
/// Whether pixel (x, y) belongs to the line.
bool line_has_pixel(const LineGeom& g, int64_t x, int64_t y);
/// The canonical indices first .. last of the pixels in row y (none: last < first).
void line_row_run(const LineGeom& g, int64_t y, int64_t* first, int64_t* last);
/// Draws the line's pixels from .. to (in drawing order, 0 .. n) that lie inside the clip
/// rectangle, with the style: the style's position `phase` (0..15) belongs to drawing-order pixel
/// 0. Returns the position after pixel n, whatever was clipped or left out.
int32_t canvas_line(Canvas* c, const LineGeom& g, uint16_t style, int32_t phase, int64_t from, int64_t to);
/// The outline of the closed polygon through count pixel points: each side from its corner to
/// the next with the style carrying on, each corner drawn once (two points: one line). Returns
/// the style's position after it.
int32_t polygon_outline(Canvas* c, const int64_t* xs, const int64_t* ys, int32_t count, uint16_t style, int32_t phase);

/// The line style's position carried from one line to the next, and where the last line ended.
struct LineContinuation {
    int32_t phase;              ///< the style's bit for the next pixel, 0 .. 15
    bool valid;                 ///< a line ended at (x, y) of target
    const ImageBuffer* target;  ///< its target
    int64_t x;                  ///< its last pixel
    int64_t y;                  ///< (y)
};
/// The line style's position and the end of the last line drawn.
extern LineContinuation line_continuation;

// --- Ellipses. ---

/// Half-width of row y of the filled ellipse with whole radii a, b: the pixels (x, y) around its
/// centre with (2x)^2 (2b + 1)^2 + (2y)^2 (2a + 1)^2 <= (2a + 1)^2 (2b + 1)^2 (-1 outside it),
/// exact for radii below 2^30.
int64_t ellipse_half_width(int64_t a, int64_t b, int64_t y);
