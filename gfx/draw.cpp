// Drawing operations: the canvas every operation draws on, points, styled lines, boxes,
// polygons, the viewport and world window setters and clearing; ellipses, flood fills and image
// blocks live beside it (draw_ellipse.cpp, draw_fill.cpp, draw_image.cpp).
//
// Every operation clips once, in exact integer arithmetic, and then runs a loop without bounds
// tests: a clipped shape keeps exactly the pixels that the unclipped shape has inside the
// viewport.
#include "gfx/draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gfx/draw_internal.h"
#include "runtime/runtime.h"

// Carries the line style's bit position from one drawing call to the next. line_between records
// the target and end pixel of its line, so that a line starting on that same pixel continues the
// pattern. Boxes and polygon outlines keep only the phase and mark it not valid.
// select_draw_routines clears it.
LineContinuation line_continuation = {};

namespace {

// The byte canvas_close writes into dirty_lines for each row a screen drawing touched.
constexpr uint8_t DIRTY = 0xFF;
// The largest image sizes image_buffer_bytes accepts. At four bytes per pixel the largest buffer,
// 4095 x 32767 x 4 bytes plus the header, still fits in an int32_t.
constexpr int32_t IMAGE_MAX_WIDTH = 4095;
constexpr int32_t IMAGE_MAX_HEIGHT = 32767;

// The bounds of the last set_world_window, kept so that a new viewport gets the same window.
struct WorldBounds {
    // False until set_world_window succeeds. reset_world_window and select_draw_routines clear it,
    // and refit_world_window then leaves the window fields alone.
    bool set;
    // Sorted with fmin and fmax, and equal coordinates are refused, so x_min < x_max and y_min <
    // y_max.
    double x_min;
    double y_min;
    double x_max;
    double y_max;
};
WorldBounds world_bounds = {};

// C++ division truncates toward zero, so a negative quotient with a remainder is one too high. For
// example, floor_div(-7, 2) computes q = -3 with remainder -1 and returns -4.
int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Ceiling through negation: ceil_div(7, 2) = -floor_div(-7, 2) = -(-4) = 4.
int64_t ceil_div(int64_t a, int64_t b) {  // b > 0
    return -floor_div(-a, b);
}

int64_t max64(int64_t a, int64_t b) {
    return a > b ? a : b;
}

int64_t min64(int64_t a, int64_t b) {
    return a < b ? a : b;
}

// Rotates the 16-bit pattern left by the amount taken modulo 16. When by is 0 the right shift is
// (16 - 0) & 15 = 0, so the result is style itself. With 0x8000 and by 1 the top bit leaves
// through the cast and comes back as 0x0001.
uint16_t rotate_style(uint16_t style, int32_t by) {
    by &= 15;
    return static_cast<uint16_t>((style << by) | (style >> ((16 - by) & 15)));
}

// The colour flags and raster operation an operation may take besides its own.
constexpr uint32_t COLOR_FLAGS = DRAW_OP_MASK | DRAW_FOREGROUND | DRAW_BACKGROUND;

}  // namespace

// --- The canvas. ---

int32_t canvas_open(ImageBuffer* image, Canvas* c) {
    // Fills a canvas for one drawing call. The error is ERROR_ILLEGAL_CALL without a mode or with
    // a negative image size, and ERROR_OUT_OF_MEMORY when set_target fails. On success the
    // viewport becomes a clip rectangle inside the target, and the colour starts as 0 with
    // OP_COPY.
    GfxState* s = gfx_state;
    if (!s) {
        return ERROR_ILLEGAL_CALL;
    }
    if (image && (image->width_x8 < 0 || image->height < 0)) {
        return ERROR_ILLEGAL_CALL;
    }
    if (set_target(image) != 0) {
        return ERROR_OUT_OF_MEMORY;
    }
    c->s = s;
    // The shared routine table is reused when it already serves this depth; otherwise
    // draw_routines_for supplies one.
    c->r = (draw_routines && draw_routines->bytes_per_pixel == s->bytes_per_pixel)
               ? draw_routines
               : draw_routines_for(s->bytes_per_pixel);
    c->rows = s->line_table;
    c->pitch = s->target_pitch;
    c->bpp = s->bytes_per_pixel;
    c->screen = image == nullptr;
    // The viewport, within the target.
    int64_t x0 = s->view_x;
    int64_t y0 = s->view_y;
    int64_t x1 = x0 + s->view_w - 1;
    int64_t y1 = y0 + s->view_h - 1;
    // The screen limits the viewport to its size. For an image the limits are view_w and view_h as
    // they stand after set_target.
    const int64_t target_w = c->screen ? s->width : s->view_w;
    const int64_t target_h = c->screen ? s->height : s->view_h;
    x0 = max64(x0, 0);
    y0 = max64(y0, 0);
    x1 = min64(x1, target_w - 1);
    y1 = min64(y1, target_h - 1);
    c->clip_x0 = static_cast<int32_t>(x0);
    c->clip_y0 = static_cast<int32_t>(y0);
    // A viewport clipped away entirely leaves clip_x1 = clip_x0 - 1, so every range test in the
    // span, plot and line code fails. For example, x0 = 5 with x1 cut to 3 gives clip_x1 = 4.
    c->clip_x1 = static_cast<int32_t>(max64(x1, x0 - 1));
    c->clip_y1 = static_cast<int32_t>(max64(y1, y0 - 1));
    c->color = 0;
    c->op = OP_COPY;
    c->locked = false;
    // The dirty range starts inverted, so canvas_close marks no row unless canvas_touch widened
    // it.
    c->dirty_y0 = INT32_MAX;
    c->dirty_y1 = INT32_MIN;
    return 0;
}

// Refuses flags outside allowed, an operation index of DRAW_OPS or more, or foreground and
// background together. OP_INVERT becomes a copy of the inverted colour within the mask. For
// example, mask 0xFF and colour 0x0F draw 0xF0 with OP_COPY.
bool canvas_set_color(Canvas* c, uint32_t color, uint32_t flags, uint32_t allowed) {
    if (flags & ~allowed) {
        return false;
    }
    const int32_t op = op_index(flags);
    if (op >= DRAW_OPS || ((flags & DRAW_FOREGROUND) && (flags & DRAW_BACKGROUND))) {
        return false;
    }
    if (flags & DRAW_FOREGROUND) {
        color = c->s->fg_color;
    } else if (flags & DRAW_BACKGROUND) {
        color = c->s->bg_color;
    }
    color &= c->s->color_mask;
    if (op == OP_INVERT) {
        color = ~color & c->s->color_mask;
    }
    c->color = color;
    c->op = op == OP_INVERT ? OP_COPY : op;
    return true;
}

void canvas_lock(Canvas* c) {
    // Only screen canvases take the lock, and only once. Because canvas_close returns at once when
    // unlocked, image canvases never mark dirty lines.
    if (c->screen && !c->locked) {
        gfx_auto_lock();
        c->locked = true;
    }
}

void canvas_close(Canvas* c) {
    if (!c->locked) {
        return;
    }
    GfxState* s = c->s;
    // Rows are marked only when drawing went to the visible page. The range is cut to 0..height-1
    // before filling.
    if (c->dirty_y1 >= c->dirty_y0 && s->line_table[0] == s->visible_page) {
        const int32_t y0 = c->dirty_y0 < 0 ? 0 : c->dirty_y0;
        const int32_t y1 = c->dirty_y1 >= s->height ? s->height - 1 : c->dirty_y1;
        if (y1 >= y0) {
            mem_fill(s->dirty_lines + y0, DIRTY, static_cast<size_t>(y1 - y0 + 1));
        }
    }
    gfx_auto_unlock();
    c->locked = false;
}

void canvas_span(Canvas* c, int64_t x0, int64_t x1, int64_t y) {
    // Clips one horizontal run. After clipping, the count fits in int32_t because the clip bounds
    // do.
    if (y < c->clip_y0 || y > c->clip_y1) {
        return;
    }
    x0 = max64(x0, c->clip_x0);
    x1 = min64(x1, c->clip_x1);
    if (x1 < x0) {
        return;
    }
    c->r->span[c->op](canvas_pixel(c, x0, y), static_cast<int32_t>(x1 - x0 + 1), c->color);
    canvas_touch(c, y, y);
}

void canvas_plot(Canvas* c, int64_t x, int64_t y) {
    if (x < c->clip_x0 || x > c->clip_x1 || y < c->clip_y0 || y > c->clip_y1) {
        return;
    }
    c->r->plot[c->op](canvas_pixel(c, x, y), c->color);
    canvas_touch(c, y, y);
}

// --- Coordinates. ---

bool map_point(float x, float y, int64_t* px, int64_t* py) {
    // Maps a world or pixel point to pixels. It returns false, without writing px or py, when the
    // point lies beyond DRAW_COORD_MAX either before or after world_to_pixel.
    const GfxState* s = gfx_state;
    // Checked before world_to_pixel rounds, so that its result is exact.
    if (s->state_flags & STATE_WORLD_WINDOW) {
        const long double wx = (x - s->window_x) * s->view_w / (static_cast<long double>(s->window_w) - 1);
        const long double wy = (y - s->window_y) * s->view_h / (static_cast<long double>(s->window_h) - 1);
        const long double limit = DRAW_COORD_MAX;
        // The negated test also refuses NaN, since every comparison with NaN is false.
        if (!(std::fabs(wx) <= limit && std::fabs(wy) <= limit)) {
            return false;
        }
    } else if (!(std::fabs(x) <= static_cast<float>(DRAW_COORD_MAX) &&
                 std::fabs(y) <= static_cast<float>(DRAW_COORD_MAX))) {
        return false;
    }
    int32_t ix;
    int32_t iy;
    world_to_pixel(x, y, &ix, &iy);
    // A value just inside the limit before rounding can land past it after world_to_pixel rounds,
    // so the integer result is checked again.
    if (ix < -DRAW_COORD_MAX || ix > DRAW_COORD_MAX || iy < -DRAW_COORD_MAX || iy > DRAW_COORD_MAX) {
        return false;
    }
    *px = ix;
    *py = iy;
    return true;
}

// Scales a length by the world window's x scale only, and rounds half up; for example, 2.5 pixels
// without a window become 3. NaN and negative values fail the range test.
bool map_length(float length, int64_t* pixels) {
    const GfxState* s = gfx_state;
    long double v = length;
    if (s->state_flags & STATE_WORLD_WINDOW) {
        v = v * s->view_w / (static_cast<long double>(s->window_w) - 1);
    }
    if (!(v >= 0 && v < DRAW_COORD_MAX)) {
        return false;
    }
    *pixels = static_cast<int64_t>(v + 0.5L);
    // A value just below DRAW_COORD_MAX can round up to it, which is refused too.
    return *pixels < DRAW_COORD_MAX;
}

// update_last_point moves the last point before the coordinates are mapped. The saved copy lets
// fail_restoring undo that when mapping fails, and also sets the error number.
SavedPoint save_last_point() {
    return {gfx_state->last_x, gfx_state->last_y};
}

int32_t fail_restoring(SavedPoint saved, int32_t code) {
    gfx_state->last_x = saved.x;
    gfx_state->last_y = saved.y;
    return set_error_number(code);
}

// --- Line geometry. ---

LineGeom line_geometry(int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
    // Puts a line into canonical form. The major axis has the larger absolute extent, with ties
    // going to x. The ends are swapped so that the major coordinate increases, and reversed
    // remembers the swap. For example, (2,5) to (0,0) gives y_major, reversed, major0 = 0, minor0
    // = 0, n = 5, sgn = 1 and adm = 2.
    LineGeom g;
    g.y_major = std::llabs(yb - ya) > std::llabs(xb - xa);
    int64_t major_a = g.y_major ? ya : xa;
    int64_t minor_a = g.y_major ? xa : ya;
    int64_t major_b = g.y_major ? yb : xb;
    int64_t minor_b = g.y_major ? xb : yb;
    g.reversed = major_b < major_a;
    if (g.reversed) {
        std::swap(major_a, major_b);
        std::swap(minor_a, minor_b);
    }
    g.major0 = major_a;
    g.minor0 = minor_a;
    g.n = major_b - major_a;
    const int64_t dm = minor_b - minor_a;
    g.sgn = dm < 0 ? -1 : 1;
    g.adm = dm < 0 ? -dm : dm;
    return g;
}

namespace {

// The magnitude of the minor offset of pixel i: floor((2 i |dm| + n - c) / 2n), where c = 1 for
// a falling minor coordinate, so that the offset is floor(i dm / n + 1/2) either way.
int64_t minor_steps(const LineGeom& g, int64_t i) {
    // A one-pixel line has no slope and no minor offset.
    if (g.n == 0) {
        return 0;
    }
    // The numerator is never negative, so integer division floors. Traced with n = 5, adm = 2 and
    // a rising minor: i = 3 gives (12 + 5) / 10 = 1, and i = 4 gives 21 / 10 = 2. With a falling
    // minor, n = 2 and adm = 1, the exact half at i = 1 gives (2 + 2 - 1) / 4 = 0.
    return (2 * i * g.adm + g.n - (g.sgn < 0 ? 1 : 0)) / (2 * g.n);
}

// The smallest index whose minor_steps reaches k (n + 1 when none does).
int64_t first_reaching(const LineGeom& g, int64_t k) {
    // Inverts minor_steps, which never decreases with i. Handling k > adm first also keeps a line
    // with adm = 0 from dividing by zero. With n = 5, adm = 2 and a rising minor, k = 1 gives
    // ceil(5 / 4) = 2; indeed minor_steps(1) = 0 and minor_steps(2) = 1.
    if (k <= 0) {
        return 0;
    }
    if (k > g.adm) {
        return g.n + 1;
    }
    // 2 i adm + n - c >= 2 n k
    return ceil_div(2 * g.n * k - g.n + (g.sgn < 0 ? 1 : 0), 2 * g.adm);
}

}  // namespace

void line_clip_range(const Canvas* c, const LineGeom& g, int64_t* first, int64_t* last) {
    const int64_t major_lo = g.y_major ? c->clip_y0 : c->clip_x0;
    const int64_t major_hi = g.y_major ? c->clip_y1 : c->clip_x1;
    const int64_t minor_lo = g.y_major ? c->clip_x0 : c->clip_y0;
    const int64_t minor_hi = g.y_major ? c->clip_x1 : c->clip_y1;
    int64_t lo = max64(0, major_lo - g.major0);
    int64_t hi = min64(g.n, major_hi - g.major0);
    // The minor steps that stay inside: minor0 + sgn x steps within [minor_lo, minor_hi].
    const int64_t k_lo = g.sgn > 0 ? minor_lo - g.minor0 : g.minor0 - minor_hi;
    const int64_t k_hi = g.sgn > 0 ? minor_hi - g.minor0 : g.minor0 - minor_lo;
    // The line's minor offsets run from 0 to adm; this range misses the clip's minor span
    // entirely, so the result is the empty range 0..-1.
    if (k_hi < 0 || k_lo > g.adm) {
        *first = 0;
        *last = -1;
        return;
    }
    lo = max64(lo, first_reaching(g, k_lo));
    hi = min64(hi, first_reaching(g, k_hi + 1) - 1);
    *first = lo;
    *last = hi;
}

int64_t line_minor(const LineGeom& g, int64_t i) {
    return g.minor0 + g.sgn * minor_steps(g, i);
}

// Tests membership by recomputing the minor coordinate of the pixel at that major position, so it
// agrees exactly with what canvas_line draws.
bool line_has_pixel(const LineGeom& g, int64_t x, int64_t y) {
    const int64_t major = g.y_major ? y : x;
    const int64_t minor = g.y_major ? x : y;
    const int64_t i = major - g.major0;
    return i >= 0 && i <= g.n && line_minor(g, i) == minor;
}

// Gives the canonical indices of a line's pixels on row y. A y-major line has at most one pixel
// per row. An x-major line has a run from the first index reaching minor step k to the one before
// step k + 1. polygon_fill uses it for the sides.
void line_row_run(const LineGeom& g, int64_t y, int64_t* first, int64_t* last) {
    if (g.y_major) {
        const int64_t i = y - g.major0;
        *first = i >= 0 && i <= g.n ? i : 0;
        *last = i >= 0 && i <= g.n ? i : -1;
        return;
    }
    const int64_t k = g.sgn > 0 ? y - g.minor0 : g.minor0 - y;
    if (k < 0 || k > g.adm) {
        *first = 0;
        *last = -1;
        return;
    }
    *first = first_reaching(g, k);
    *last = min64(g.n, first_reaching(g, k + 1) - 1);
}

int32_t canvas_line(Canvas* c, const LineGeom& g, uint16_t style, int32_t phase, int64_t from, int64_t to) {
    // The phase after all n + 1 pixels, whether clipping or from..to drew fewer. The pattern
    // therefore continues as if the whole line had been drawn. For example, phase 3 with n = 20
    // gives 24 & 15 = 8.
    const int32_t after = static_cast<int32_t>((phase + g.n + 1) & 15);
    int64_t first;
    int64_t last;
    line_clip_range(c, g, &first, &last);
    // Only drawing-order pixels from .. to: canonical indices from .. to, or n - to .. n - from.
    if (g.reversed) {
        first = max64(first, g.n - to);
        last = min64(last, g.n - from);
    } else {
        first = max64(first, from);
        last = min64(last, to);
    }
    if (last < first) {
        return after;
    }
    // A reversed line is drawn from its canonical end backwards, so its first drawn pixel is the
    // highest surviving index. drawn_before counts the pixels the walk skipped, so that the
    // pattern is rotated to the bit the unclipped line would use there.
    const int64_t start = g.reversed ? last : first;
    const int64_t drawn_before = g.reversed ? g.n - last : first;
    const int64_t major = g.major0 + start;
    const int64_t minor = line_minor(g, start);
    const int64_t x = g.y_major ? minor : major;
    const int64_t y = g.y_major ? major : minor;

    LineRun run;
    run.p = canvas_pixel(c, x, y);
    const intptr_t major_unit = g.y_major ? c->pitch : c->bpp;
    const intptr_t minor_unit = g.y_major ? c->bpp : c->pitch;
    const intptr_t direction = g.reversed ? -1 : 1;
    run.major_step = direction * major_unit;
    run.minor_step = direction * g.sgn * minor_unit;
    run.count = last - first + 1;
    // n = 0 would make the limit 2n zero, so a one-pixel line takes limit 1 and no increment
    // instead.
    if (g.n == 0) {
        run.limit = 1;
        run.inc = 0;
        run.err = 0;
    } else {
        // The error term is the remainder of minor_steps' numerator modulo 2n at the first drawn
        // pixel, and each pixel adds 2 adm. For example, n = 5, adm = 2, a rising minor and start
        // = 2 give q = 13 and r = 3.
        run.limit = 2 * g.n;
        run.inc = 2 * g.adm;
        // At either end (an unclipped line) the remainder is n - c without a division, which
        // 32-bit code makes a library call.
        const int64_t q = 2 * start * g.adm + g.n - (g.sgn < 0 ? 1 : 0);
        const int64_t r = start == 0 || start == g.n ? g.n - (g.sgn < 0 ? 1 : 0) : q % run.limit;
        // Walking back, the error counts up from the other side.
        run.err = g.reversed ? run.limit - 1 - r : r;
    }
    run.pattern = rotate_style(style, static_cast<int32_t>((phase + drawn_before) & 15));
    if (style == LINE_SOLID) {
        c->r->line[c->op](&run, c->color);
    } else {
        c->r->styled_line[c->op](&run, c->color);
    }
    // A y-major line touches one row per drawn pixel. An x-major line spans the rows between the
    // minors of its two drawn ends.
    if (g.y_major) {
        canvas_touch(c, g.major0 + first, g.major0 + last);
    } else {
        const int64_t end_minor = line_minor(g, g.reversed ? first : last);
        canvas_touch(c, min64(minor, end_minor), max64(minor, end_minor));
    }
    return after;
}

int32_t polygon_outline(Canvas* c, const int64_t* xs, const int64_t* ys, int32_t count, uint16_t style, int32_t phase) {
    // With one or two points one line joins the first and last point; a single point gives a
    // one-pixel line.
    if (count <= 2) {
        const int32_t j = count - 1;
        const LineGeom g = line_geometry(xs[0], ys[0], xs[j], ys[j]);
        return canvas_line(c, g, style, phase, 0, g.n);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = i + 1 < count ? i + 1 : 0;
        const LineGeom g = line_geometry(xs[i], ys[i], xs[j], ys[j]);
        // A side's first pixel is the corner the previous side ended on; the closing side also
        // leaves out its last, the first corner.
        const int64_t from = i == 0 ? 0 : 1;
        const int64_t to = j == 0 ? g.n - 1 : g.n;
        // Each side after the first skips its shared corner (from = 1), but canvas_line's result
        // counts that pixel. Stepping back one keeps the pattern continuous. For example, a first
        // side with n = 3 from phase 0 returns 4. The next side starts at phase 3, and its first
        // drawn pixel, one already skipped, takes bit 4.
        phase = (canvas_line(c, g, style, phase, from, to) + 15) & 15;
    }
    return phase;
}

// --- Points, lines, boxes, polygons. ---

namespace {

// The line style's position for a line that starts at pixel (x, y) of the target.
int32_t continuing_phase(const ImageBuffer* target, int64_t x, int64_t y) {
    // Phase for a new line: a continuation only when the last line_between ended on this very
    // pixel of the same target.
    const LineContinuation& k = line_continuation;
    if (k.valid && k.target == target && k.x == x && k.y == y) {
        return (k.phase + 15) & 15;  // the shared pixel takes the same bit again
    }
    return k.phase;
}

// Opens the canvas and resolves the colour; 0 or the error code.
int32_t open_for_color(ImageBuffer* image, Canvas* c, uint32_t color, uint32_t flags, uint32_t allowed) {
    // Turns the colour check's false into ERROR_ILLEGAL_CALL, so the callers share one error path.
    const int32_t code = canvas_open(image, c);
    if (code != 0) {
        return code;
    }
    return canvas_set_color(c, color, flags, allowed) ? 0 : ERROR_ILLEGAL_CALL;
}

// The order matters. The last point is updated before mapping, so that relative coordinates
// resolve, and restored if mapping fails. The continuation is recorded only after a drawn line,
// with its end pixel and target, so the next line can share it.
int32_t line_between(ImageBuffer* image, float x1, float y1, float x2, float y2, uint32_t color, uint32_t flags,
                     uint16_t style, int32_t kind) {
    Canvas c;
    const uint32_t allowed = COLOR_FLAGS | DRAW_RELATIVE | DRAW_SECOND_RELATIVE;
    const int32_t code = open_for_color(image, &c, color, flags, allowed);
    if (code != 0) {
        return set_error_number(code);
    }
    const SavedPoint saved = save_last_point();
    update_last_point(kind, &x1, &y1, &x2, &y2);
    int64_t ax, ay, bx, by;
    if (!map_point(x1, y1, &ax, &ay) || !map_point(x2, y2, &bx, &by)) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    const LineGeom g = line_geometry(ax, ay, bx, by);
    canvas_lock(&c);
    const int32_t after = canvas_line(&c, g, style, continuing_phase(image, ax, ay), 0, g.n);
    canvas_close(&c);
    line_continuation = {after, true, image, bx, by};
    return set_error_number(0);
}

}  // namespace

// Height over width scaled by 4/3: 640 x 480 gives 1.0, 320 x 200 gives 800 / 960, about 0.833.
// Without a mode it returns 0.
float screen_aspect() {
    const GfxState* s = gfx_state;
    if (!s) {
        return 0;
    }
    return static_cast<float>(4.0 * s->height / (3.0 * s->width));
}

// Returns 0 without a mode or for a size outside 0..4095 x 0..32767; otherwise the header plus
// width x height x bytes per pixel.
int32_t image_buffer_bytes(int32_t width, int32_t height) {
    const GfxState* s = gfx_state;
    if (!s || width < 0 || width > IMAGE_MAX_WIDTH || height < 0 || height > IMAGE_MAX_HEIGHT) {
        return 0;
    }
    return IMAGE_HEADER_SIZE + width * height * s->bytes_per_pixel;
}

int32_t draw_point(ImageBuffer* image, float x, float y, uint32_t color, uint32_t flags) {
    Canvas c;
    const int32_t code = open_for_color(image, &c, color, flags, COLOR_FLAGS | DRAW_RELATIVE);
    if (code != 0) {
        return set_error_number(code);
    }
    const SavedPoint saved = save_last_point();
    update_last_point(static_cast<int32_t>(flags & DRAW_KIND_MASK), &x, &y, nullptr, nullptr);
    int64_t px, py;
    if (!map_point(x, y, &px, &py)) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    canvas_lock(&c);
    canvas_plot(&c, px, py);
    canvas_close(&c);
    return set_error_number(0);
}

int32_t draw_line(ImageBuffer* image, float x1, float y1, float x2, float y2, uint32_t color, uint32_t flags,
                  uint16_t style) {
    return line_between(image, x1, y1, x2, y2, color, flags, style, static_cast<int32_t>(flags & DRAW_KIND_MASK));
}

int32_t draw_line_to(ImageBuffer* image, float x, float y, uint32_t color, uint32_t flags, uint16_t style) {
    // Here the first point is the last point itself, so a second relative flag would have nothing
    // to apply to.
    if (flags & DRAW_SECOND_RELATIVE) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    // From the last point (the first point relative to it, at offset 0); the end relative to it
    // as well with DRAW_RELATIVE.
    const int32_t kind = (flags & DRAW_RELATIVE) ? 3 : 2;
    return line_between(image, 0, 0, x, y, color, flags & ~DRAW_KIND_MASK, style, kind);
}

int32_t draw_box(ImageBuffer* image, float x1, float y1, float x2, float y2, uint32_t color, uint32_t flags,
                 uint16_t style) {
    Canvas c;
    const uint32_t allowed = COLOR_FLAGS | DRAW_RELATIVE | DRAW_SECOND_RELATIVE | DRAW_FILL;
    const int32_t code = open_for_color(image, &c, color, flags, allowed);
    if (code != 0) {
        return set_error_number(code);
    }
    const SavedPoint saved = save_last_point();
    update_last_point(static_cast<int32_t>(flags & DRAW_KIND_MASK), &x1, &y1, &x2, &y2);
    int64_t ax, ay, bx, by;
    if (!map_point(x1, y1, &ax, &ay) || !map_point(x2, y2, &bx, &by)) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    // Sorting the corners makes the fill and the outline independent of which corner came first.
    const int64_t left = min64(ax, bx);
    const int64_t right = max64(ax, bx);
    const int64_t top = min64(ay, by);
    const int64_t bottom = max64(ay, by);
    canvas_lock(&c);
    if (flags & DRAW_FILL) {
        const int64_t y0 = max64(top, c.clip_y0);
        const int64_t y1 = min64(bottom, c.clip_y1);
        const int64_t x0 = max64(left, c.clip_x0);
        const int64_t x1 = min64(right, c.clip_x1);
        if (x0 <= x1 && y0 <= y1) {
            const int32_t count = static_cast<int32_t>(x1 - x0 + 1);
            void (*const span)(uint8_t*, int32_t, uint32_t) = c.r->span[c.op];
            for (int64_t y = y0; y <= y1; ++y) {
                span(canvas_pixel(&c, x0, y), count, c.color);
            }
            canvas_touch(&c, y0, y1);
        }
    } else {
        int32_t phase = line_continuation.phase;
        // A box of zero width or height is one line, which keeps its pixels from being drawn
        // twice, as four sides would draw them.
        if (left == right || top == bottom) {
            const int64_t xs[2] = {left, right};
            const int64_t ys[2] = {top, bottom};
            phase = polygon_outline(&c, xs, ys, 2, style, phase);
        } else {
            const int64_t xs[4] = {left, right, right, left};
            const int64_t ys[4] = {top, top, bottom, bottom};
            phase = polygon_outline(&c, xs, ys, 4, style, phase);
        }
        // The phase carries on, but with valid false no later line treats a box corner as its
        // shared start pixel.
        line_continuation = {phase, false, nullptr, 0, 0};
    }
    canvas_close(&c);
    return set_error_number(0);
}

namespace {

// A crossing of a scan row with a polygon side: whole + fraction / denominator, 0 <= fraction <
// denominator.
struct Crossing {
    int64_t whole;
    int64_t fraction;
    int64_t denominator;
};

// Denominators are positive, so fractions compare by cross multiplication: 1/3 < 1/2 because 1 x 2
// < 1 x 3.
bool crossing_less(const Crossing& a, const Crossing& b) {
    if (a.whole != b.whole) {
        return a.whole < b.whole;
    }
    return a.fraction * b.denominator < b.fraction * a.denominator;
}

struct Interval {
    int64_t x0;
    int64_t x1;
};

// Insertion sorts: a scan row holds a few crossings and intervals.
void sort_crossings(Crossing* v, int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        const Crossing key = v[i];
        int32_t j = i - 1;
        for (; j >= 0 && crossing_less(key, v[j]); --j) {
            v[j + 1] = v[j];
        }
        v[j + 1] = key;
    }
}

void sort_intervals(Interval* v, int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        const Interval key = v[i];
        int32_t j = i - 1;
        for (; j >= 0 && key.x0 < v[j].x0; --j) {
            v[j + 1] = v[j];
        }
        v[j + 1] = key;
    }
}

// The filled polygon: on each row, the pixels whose centres lie inside by the even-odd rule
// (sides cover rows from their upper end up to, not including, their lower end) and the pixels
// of the sides, merged into runs so that every pixel is drawn once.
int32_t polygon_fill(Canvas* c, const int64_t* xs, const int64_t* ys, int32_t count) {
    // One crossing per side is enough, since a side crosses a row at most once. Intervals hold one
    // run per side plus one per crossing pair, at most 2n in all.
    const size_t n = static_cast<size_t>(count);
    LineGeom* sides = static_cast<LineGeom*>(std::malloc(n * sizeof(LineGeom)));
    Crossing* crossings = static_cast<Crossing*>(std::malloc(n * sizeof(Crossing)));
    Interval* intervals = static_cast<Interval*>(std::malloc(2 * n * sizeof(Interval)));
    if (!sides || !crossings || !intervals) {
        std::free(sides);
        std::free(crossings);
        std::free(intervals);
        return ERROR_OUT_OF_MEMORY;
    }
    int64_t y_top = ys[0];
    int64_t y_bottom = ys[0];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = i + 1 < count ? i + 1 : 0;
        sides[i] = line_geometry(xs[i], ys[i], xs[j], ys[j]);
        y_top = min64(y_top, ys[i]);
        y_bottom = max64(y_bottom, ys[i]);
    }
    y_top = max64(y_top, c->clip_y0);
    y_bottom = min64(y_bottom, c->clip_y1);
    for (int64_t y = y_top; y <= y_bottom; ++y) {
        int32_t crossing_count = 0;
        int32_t interval_count = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t j = i + 1 < count ? i + 1 : 0;
            const int64_t ya = ys[i];
            const int64_t yb = ys[j];
            // Horizontal sides have no crossing. The half-open range [min, max) counts a vertex
            // shared by two sides once, which keeps the even-odd pairing right at vertices.
            if (ya != yb && y >= min64(ya, yb) && y < max64(ya, yb)) {
                // The crossing is x = xs[i] + (y - ya)(xb - xa) / (yb - ya), kept exact. The sign
                // is moved into the numerator so that floor_div floors with a positive
                // denominator. For example, side (0,0) to (3,2) at y = 1 gives 3 / 2: whole 1,
                // fraction 1, so x = 1.5.
                int64_t numerator = (y - ya) * (xs[j] - xs[i]);
                int64_t denominator = yb - ya;
                if (denominator < 0) {
                    numerator = -numerator;
                    denominator = -denominator;
                }
                const int64_t whole = floor_div(numerator, denominator);
                crossings[crossing_count++] = {xs[i] + whole, numerator - whole * denominator, denominator};
            }
            int64_t first;
            int64_t last;
            line_row_run(sides[i], y, &first, &last);
            if (first <= last) {
                const LineGeom& g = sides[i];
                // Side pixels are added as well, so the filled shape includes its outline.
                if (g.y_major) {
                    const int64_t x = line_minor(g, first);
                    intervals[interval_count++] = {x, x};
                } else {
                    intervals[interval_count++] = {g.major0 + first, g.major0 + last};
                }
            }
        }
        sort_crossings(crossings, crossing_count);
        for (int32_t k = 0; k + 1 < crossing_count; k += 2) {
            const Crossing& a = crossings[k];
            const Crossing& b = crossings[k + 1];
            // Pixel centres from the left crossing rounded up to the right one rounded down. For
            // example, a = 1.5 and b = 4 give pixels 2 through 4, and a pair where x0 > x1 covers
            // no centre.
            const int64_t x0 = a.whole + (a.fraction > 0 ? 1 : 0);
            const int64_t x1 = b.whole;
            if (x0 <= x1) {
                intervals[interval_count++] = {x0, x1};
            }
        }
        sort_intervals(intervals, interval_count);
        for (int32_t k = 0; k < interval_count;) {
            Interval run = intervals[k++];
            // Overlapping or adjacent intervals are merged, so each pixel is drawn once and a
            // raster operation applies to it only once.
            while (k < interval_count && intervals[k].x0 <= run.x1 + 1) {
                run.x1 = max64(run.x1, intervals[k].x1);
                ++k;
            }
            canvas_span(c, run.x0, run.x1, y);
        }
    }
    std::free(sides);
    std::free(crossings);
    std::free(intervals);
    return 0;
}

// More points than this are refused: the work arrays of a filled polygon stay within 32 bits.
constexpr int32_t POLYGON_MAX_POINTS = 1 << 20;

}  // namespace

int32_t draw_polygon(ImageBuffer* image, const float* points, int32_t count, uint32_t color, uint32_t flags,
                     uint16_t style) {
    Canvas c;
    const int32_t code = open_for_color(image, &c, color, flags, COLOR_FLAGS | DRAW_RELATIVE | DRAW_FILL);
    if (code != 0) {
        return set_error_number(code);
    }
    if (!points || count < 1 || count > POLYGON_MAX_POINTS) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    // One block holds both arrays, with ys starting count entries after xs.
    int64_t* xs = static_cast<int64_t*>(std::malloc(2 * static_cast<size_t>(count) * sizeof(int64_t)));
    if (!xs) {
        return set_error_number(ERROR_OUT_OF_MEMORY);
    }
    int64_t* ys = xs + count;
    const GfxState* s = c.s;
    // DRAW_RELATIVE offsets every vertex by the same last point; the last point becomes the first
    // vertex only after a drawing that succeeded.
    const float dx = (flags & DRAW_RELATIVE) ? s->last_x : 0.0f;
    const float dy = (flags & DRAW_RELATIVE) ? s->last_y : 0.0f;
    float first_x = 0;
    float first_y = 0;
    for (int32_t i = 0; i < count; ++i) {
        const float x = points[2 * i] + dx;
        const float y = points[2 * i + 1] + dy;
        if (i == 0) {
            first_x = x;
            first_y = y;
        }
        if (!map_point(x, y, &xs[i], &ys[i])) {
            std::free(xs);
            return set_error_number(ERROR_ILLEGAL_CALL);
        }
    }
    canvas_lock(&c);
    int32_t result = 0;
    if (flags & DRAW_FILL) {
        result = polygon_fill(&c, xs, ys, count);
    } else {
        const int32_t phase = polygon_outline(&c, xs, ys, count, style, line_continuation.phase);
        line_continuation = {phase, false, nullptr, 0, 0};
    }
    canvas_close(&c);
    std::free(xs);
    if (result == 0) {
        gfx_state->last_x = first_x;
        gfx_state->last_y = first_y;
    }
    return set_error_number(result);
}

// --- Viewport, world window, clearing. ---

namespace {

// Fits the world window's fields to the screen's viewport: the bounds reach from the first to the
// last pixel of each side. world_to_pixel scales by view / (window extent - 1), so the extent
// holds 1 + span x view / (view - 1).
bool fit_world_window(GfxState* s, const WorldBounds& b, float* fields) {
    // For example, view 640 and span 639 give 1 + 639 x 640 / 639 = 641, so the scale 640 / (641 -
    // 1) is exactly 1. A one-pixel view cannot divide by view - 1 and takes 1 + span x 4 instead.
    const auto extent = [](double span, int32_t view) {
        return view > 1 ? 1.0 + span * view / (view - 1) : 1.0 + span * 4;
    };
    fields[0] = static_cast<float>(b.x_min);
    fields[1] = static_cast<float>(b.y_min);
    fields[2] = static_cast<float>(extent(b.x_max - b.x_min, s->view_w));
    fields[3] = static_cast<float>(extent(b.y_max - b.y_min, s->view_h));
    for (int32_t i = 0; i < 4; ++i) {
        // A huge span can overflow the float conversion to infinity; such a window is refused.
        if (!std::isfinite(fields[i])) {
            return false;
        }
    }
    // The extents must stay apart from 1, or the scale divides by zero.
    return fields[2] != 1.0f && fields[3] != 1.0f;
}

void apply_world_window(GfxState* s, const float* fields) {
    s->window_x = fields[0];
    s->window_y = fields[1];
    s->window_w = fields[2];
    s->window_h = fields[3];
}

// After the viewport changed: the world window, if one is set, covers the new viewport.
void refit_world_window(GfxState* s) {
    float fields[4];
    // Refits only while a window is active and its bounds were recorded; if the fit fails, the old
    // fields stay.
    if ((s->state_flags & STATE_WORLD_WINDOW) && world_bounds.set && fit_world_window(s, world_bounds, fields)) {
        apply_world_window(s, fields);
    }
}

}  // namespace

// Sets the viewport, which must lie within the screen once its corners are sorted. It then refits
// any world window to it, and can fill it and draw a one-pixel border just outside it. Both
// drawings use the copy operation that canvas_open sets, with colours cut to the mode's mask.
int32_t set_viewport(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t fill_color, uint32_t border_color,
                     uint32_t flags) {
    GfxState* s = gfx_state;
    if (!s || (flags & ~(VIEW_ABSOLUTE | VIEW_FILL | VIEW_BORDER))) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    sort_corners(&x1, &y1, &x2, &y2);
    if (x1 < 0 || y1 < 0 || x2 >= s->width || y2 >= s->height) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    set_target(nullptr);
    s->view_x = x1;
    s->view_y = y1;
    s->view_w = x2 - x1 + 1;
    s->view_h = y2 - y1 + 1;
    if (flags & VIEW_ABSOLUTE) {
        s->state_flags |= STATE_VIEW_ABSOLUTE;
    } else {
        s->state_flags &= ~STATE_VIEW_ABSOLUTE;
    }
    refit_world_window(s);
    if (flags & (VIEW_FILL | VIEW_BORDER)) {
        Canvas c;
        canvas_open(nullptr, &c);
        canvas_lock(&c);
        if (flags & VIEW_FILL) {
            c.color = fill_color & s->color_mask;
            for (int64_t y = y1; y <= y2; ++y) {
                canvas_span(&c, x1, x2, y);
            }
        }
        if (flags & VIEW_BORDER) {
            // Around the viewport, on the whole screen.
            c.clip_x0 = 0;
            c.clip_y0 = 0;
            c.clip_x1 = s->width - 1;
            c.clip_y1 = s->height - 1;
            c.color = border_color & s->color_mask;
            const int64_t xs[4] = {x1 - 1LL, x2 + 1LL, x2 + 1LL, x1 - 1LL};
            const int64_t ys[4] = {y1 - 1LL, y1 - 1LL, y2 + 1LL, y2 + 1LL};
            polygon_outline(&c, xs, ys, 4, LINE_SOLID, 0);
        }
        canvas_close(&c);
    }
    return set_error_number(0);
}

int32_t reset_viewport() {
    GfxState* s = gfx_state;
    if (!s) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    set_target(nullptr);
    s->view_x = 0;
    s->view_y = 0;
    s->view_w = s->width;
    s->view_h = s->height;
    s->state_flags &= ~STATE_VIEW_ABSOLUTE;
    refit_world_window(s);
    return set_error_number(0);
}

// Refuses non-finite corners and zero extents. Nothing changes unless fit_world_window succeeds,
// after which the sorted bounds are kept for later viewport changes.
int32_t set_world_window(float x1, float y1, float x2, float y2, uint32_t flags) {
    GfxState* s = gfx_state;
    if (!s || (flags & ~WINDOW_Y_DOWN) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) ||
        !std::isfinite(y2) || x1 == x2 || y1 == y2) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    set_target(nullptr);
    const WorldBounds bounds = {true, std::fmin(x1, x2), std::fmin(y1, y2), std::fmax(x1, x2), std::fmax(y1, y2)};
    float fields[4];
    if (!fit_world_window(s, bounds, fields)) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    world_bounds = bounds;
    apply_world_window(s, fields);
    s->state_flags |= STATE_WORLD_WINDOW;
    if (flags & WINDOW_Y_DOWN) {
        s->state_flags |= STATE_WORLD_Y_DOWN;
    } else {
        s->state_flags &= ~STATE_WORLD_Y_DOWN;
    }
    return set_error_number(0);
}

int32_t reset_world_window() {
    GfxState* s = gfx_state;
    if (!s) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    // Clearing both flags and the bounds leaves pixel coordinates in use and stops
    // refit_world_window from applying old bounds.
    s->state_flags &= ~(STATE_WORLD_WINDOW | STATE_WORLD_Y_DOWN);
    world_bounds = {};
    return set_error_number(0);
}

int32_t clear_view(ImageBuffer* image) {
    Canvas c;
    const int32_t code = canvas_open(image, &c);
    if (code != 0) {
        return set_error_number(code);
    }
    // The clip rectangle is filled with the background colour through the copy operation
    // canvas_open sets.
    c.color = c.s->bg_color & c.s->color_mask;
    canvas_lock(&c);
    for (int64_t y = c.clip_y0; y <= c.clip_y1; ++y) {
        canvas_span(&c, c.clip_x0, c.clip_x1, y);
    }
    canvas_close(&c);
    return set_error_number(0);
}

// Chooses the routines for the current depth, or none without a mode. It clears the line
// continuation and the stored world bounds; STATE_WORLD_WINDOW is left as it stands, but with no
// bounds refit_world_window no longer applies.
void select_draw_routines() {
    const GfxState* s = gfx_state;
    draw_routines = s ? draw_routines_for(s->bytes_per_pixel) : nullptr;
    line_continuation = {};
    world_bounds = {};
}
