// Circles, ellipses, arcs and pie slices. An ellipse with whole radii a, b is the set of pixels
// (x, y) around its centre with (2x)^2 (2b + 1)^2 + (2y)^2 (2a + 1)^2 <= (2a + 1)^2 (2b + 1)^2
// (the pixel centres within radii a + 1/2, b + 1/2); filling draws it row by row, and its outline
// is the pixels of it with a 4-neighbour outside it. Both are symmetric in x and y by
// construction, the outline is 8-connected, and each pixel is drawn once.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gfx/draw_internal.h"
#include "runtime/runtime.h"

namespace {

constexpr double TWO_PI = 6.283185307179586476925286766559;

// Radii below this use row widths computed incrementally in 64-bit integers; larger ones each
// visible row's width from a square root, checked exactly in 128 bits.
constexpr int64_t SMALL_RADIUS = 1 << 14;

struct U128 {
    uint64_t hi;
    uint64_t lo;
};

U128 multiply(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFF;
    const uint64_t a1 = a >> 32;
    const uint64_t b0 = b & 0xFFFFFFFF;
    const uint64_t b1 = b >> 32;
    const uint64_t p00 = a0 * b0;
    const uint64_t p01 = a0 * b1;
    const uint64_t p10 = a1 * b0;
    const uint64_t p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFF)};
}

bool less_or_equal(U128 a, U128 b) {
    return a.hi < b.hi || (a.hi == b.hi && a.lo <= b.lo);
}

// Whether (x, y) lies in the ellipse: (2xB)^2 <= A^2 (B^2 - 4y^2), for radii below 2^30.
bool inside(int64_t a, int64_t b, int64_t x, int64_t y) {
    const uint64_t big_a = static_cast<uint64_t>(2 * a + 1);
    const uint64_t big_b = static_cast<uint64_t>(2 * b + 1);
    const uint64_t two_y = static_cast<uint64_t>(2 * std::llabs(y));
    if (two_y >= big_b) {
        return false;
    }
    const uint64_t d = big_b * big_b - two_y * two_y;
    const uint64_t left = static_cast<uint64_t>(2 * std::llabs(x)) * big_b;
    return less_or_equal(multiply(left, left), multiply(big_a * big_a, d));
}

// The half-widths of rows 0 .. b of a small ellipse, walking x down as y grows: with X = 4 x^2
// B^2, Y = 4 y^2 A^2 and T = A^2 B^2, row y reaches the largest x with X + Y <= T.
void small_half_widths(int64_t a, int64_t b, int64_t* widths) {
    const int64_t big_a2 = (2 * a + 1) * (2 * a + 1);
    const int64_t big_b2 = (2 * b + 1) * (2 * b + 1);
    const int64_t t = big_a2 * big_b2;
    int64_t x = a;
    int64_t xx = 4 * x * x * big_b2;
    for (int64_t y = 0; y <= b; ++y) {
        const int64_t yy = 4 * y * y * big_a2;
        while (x >= 0 && xx + yy > t) {
            xx -= (8 * x - 4) * big_b2;
            --x;
        }
        widths[y] = x;
    }
}

// The half-widths of the rows of one ellipse, by |y|: a table for small radii, else computed on
// demand.
struct RowWidths {
    int64_t a;
    int64_t b;
    int64_t* table;  // rows 0 .. b, or null
};

bool row_widths_init(RowWidths* w, int64_t a, int64_t b) {
    w->a = a;
    w->b = b;
    w->table = nullptr;
    if (a < SMALL_RADIUS && b < SMALL_RADIUS) {
        w->table = static_cast<int64_t*>(std::malloc(static_cast<size_t>(b + 1) * sizeof(int64_t)));
        if (!w->table) {
            return false;
        }
        small_half_widths(a, b, w->table);
    }
    return true;
}

int64_t row_width(const RowWidths* w, int64_t y) {
    y = std::llabs(y);
    if (y > w->b) {
        return -1;
    }
    return w->table ? w->table[y] : ellipse_half_width(w->a, w->b, y);
}

// The outline's pixels of row y lie at |x| in inner .. outer; when inner is 0 the row is one run
// -outer .. outer.
void outline_row(const RowWidths* w, int64_t y, int64_t* inner, int64_t* outer) {
    const int64_t width = row_width(w, y);
    const int64_t above = row_width(w, y - 1);
    const int64_t below = row_width(w, y + 1);
    const int64_t covered = above < below ? above : below;  // |x| up to this has both neighbours
    *outer = width;
    *inner = covered >= width ? width : covered + 1;
}

bool outline_has(const RowWidths* w, int64_t x, int64_t y) {
    if (std::llabs(y) > w->b) {
        return false;
    }
    int64_t inner;
    int64_t outer;
    outline_row(w, y, &inner, &outer);
    const int64_t ax = std::llabs(x);
    return ax >= inner && ax <= outer;
}

// The arc between two angles, counterclockwise; angles of the circle before it is squeezed.
struct Arc {
    bool whole;
    double start;  // 0 .. 2 pi
    double span;   // 0 .. 2 pi
    double scale_x;
    double scale_y;
};

double wrap_angle(double angle) {
    double v = std::fmod(angle, TWO_PI);
    return v < 0 ? v + TWO_PI : v;
}

bool arc_has(const Arc& arc, int64_t dx, int64_t dy) {
    if (arc.whole) {
        return true;
    }
    const double angle = std::atan2(static_cast<double>(-dy) * arc.scale_y, static_cast<double>(dx) * arc.scale_x);
    return wrap_angle(angle - arc.start) <= arc.span;
}

// The arc's pixels of the outline, row by row within the clip rectangle.
void draw_outline(Canvas* c, const RowWidths* w, int64_t cx, int64_t cy, const Arc& arc) {
    const int64_t y0 = std::max<int64_t>(cy - w->b, c->clip_y0);
    const int64_t y1 = std::min<int64_t>(cy + w->b, c->clip_y1);
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t inner;
        int64_t outer;
        outline_row(w, y - cy, &inner, &outer);
        // The runs -outer .. -inner and inner .. outer, or one run when inner is 0.
        const int64_t runs[2][2] = {{cx - outer, cx - inner}, {cx + (inner == 0 ? -outer : inner), cx + outer}};
        for (int32_t k = inner == 0 ? 1 : 0; k < 2; ++k) {
            if (arc.whole) {
                canvas_span(c, runs[k][0], runs[k][1], y);
                continue;
            }
            const int64_t x0 = std::max<int64_t>(runs[k][0], c->clip_x0);
            const int64_t x1 = std::min<int64_t>(runs[k][1], c->clip_x1);
            for (int64_t x = x0; x <= x1; ++x) {
                if (arc_has(arc, x - cx, y - cy)) {
                    canvas_plot(c, x, y);
                }
            }
        }
    }
}

void draw_filled(Canvas* c, const RowWidths* w, int64_t cx, int64_t cy) {
    const int64_t y0 = std::max<int64_t>(cy - w->b, c->clip_y0);
    const int64_t y1 = std::min<int64_t>(cy + w->b, c->clip_y1);
    for (int64_t y = y0; y <= y1; ++y) {
        const int64_t width = row_width(w, y - cy);
        canvas_span(c, cx - width, cx + width, y);
    }
}

// The end of a radius line: the point at that angle on the ellipse of radii a, b.
void radius_end(int64_t a, int64_t b, double angle, int64_t* dx, int64_t* dy) {
    const double x = static_cast<double>(a) * std::cos(angle);
    const double y = static_cast<double>(b) * std::sin(angle);
    *dx = static_cast<int64_t>(x > 0 ? x + 0.5 : x - 0.5);
    *dy = -static_cast<int64_t>(y > 0 ? y + 0.5 : y - 0.5);
}

// A radius line's pixels within the clip rectangle that the arc (and the other radius line, if
// any) has not drawn.
void draw_radius(Canvas* c, const RowWidths* w, const Arc& arc, int64_t cx, int64_t cy, const LineGeom& g,
                 const LineGeom* other) {
    int64_t first;
    int64_t last;
    line_clip_range(c, g, &first, &last);
    for (int64_t i = first; i <= last; ++i) {
        const int64_t major = g.major0 + i;
        const int64_t minor = line_minor(g, i);
        const int64_t x = g.y_major ? minor : major;
        const int64_t y = g.y_major ? major : minor;
        if (outline_has(w, x - cx, y - cy) && arc_has(arc, x - cx, y - cy)) {
            continue;
        }
        if (other && line_has_pixel(*other, x, y)) {
            continue;
        }
        canvas_plot(c, x, y);
    }
}

// The radii in pixels from the radius and aspect arguments.
bool ellipse_radii(float radius, float aspect, int64_t* a, int64_t* b) {
    if (!(aspect >= 0) || !std::isfinite(aspect)) {
        return false;
    }
    if (aspect == ASPECT_DEFAULT) {
        aspect = screen_aspect();
    }
    int64_t r;
    if (!map_length(radius, &r)) {
        return false;
    }
    const long double pixels = r;
    const long double other = aspect <= 1 ? pixels * aspect : pixels / aspect;
    const int64_t o = static_cast<int64_t>(other + 0.5L);
    *a = aspect <= 1 ? r : o;
    *b = aspect <= 1 ? o : r;
    return true;
}

int32_t ellipse_common(ImageBuffer* image, float x, float y, float radius, float aspect, const Arc* arc, uint32_t color,
                       uint32_t flags, uint32_t allowed) {
    Canvas c;
    int32_t code = canvas_open(image, &c);
    if (code != 0) {
        return set_error_number(code);
    }
    if (!canvas_set_color(&c, color, flags, allowed)) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    const SavedPoint saved = save_last_point();
    update_last_point(static_cast<int32_t>(flags & DRAW_KIND_MASK), &x, &y, nullptr, nullptr);
    int64_t cx, cy, a, b;
    if (!map_point(x, y, &cx, &cy) || !ellipse_radii(radius, aspect, &a, &b)) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    RowWidths widths;
    if (!row_widths_init(&widths, a, b)) {
        return fail_restoring(saved, ERROR_OUT_OF_MEMORY);
    }
    canvas_lock(&c);
    if (flags & DRAW_FILL) {
        draw_filled(&c, &widths, cx, cy);
    } else {
        Arc whole = {true, 0, 0, 1, 1};
        Arc shaped = arc ? *arc : whole;
        shaped.scale_x = static_cast<double>(2 * b + 1);
        shaped.scale_y = static_cast<double>(2 * a + 1);
        draw_outline(&c, &widths, cx, cy, shaped);
        if (arc && (flags & DRAW_PIE)) {
            int64_t sx, sy, ex, ey;
            radius_end(a, b, arc->start, &sx, &sy);
            radius_end(a, b, arc->start + arc->span, &ex, &ey);
            const LineGeom start_line = line_geometry(cx, cy, cx + sx, cy + sy);
            const LineGeom end_line = line_geometry(cx, cy, cx + ex, cy + ey);
            if (flags & DRAW_PIE_START) {
                draw_radius(&c, &widths, shaped, cx, cy, start_line, nullptr);
            }
            if (flags & DRAW_PIE_END) {
                draw_radius(&c, &widths, shaped, cx, cy, end_line, (flags & DRAW_PIE_START) ? &start_line : nullptr);
            }
        }
    }
    canvas_close(&c);
    std::free(widths.table);
    return set_error_number(0);
}

}  // namespace

int64_t ellipse_half_width(int64_t a, int64_t b, int64_t y) {
    y = std::llabs(y);
    if (y > b) {
        return -1;
    }
    // The estimate A sqrt(B^2 - 4y^2) / 2B is off by at most one either way; the exact test
    // settles it.
    const long double big_a = 2.0L * a + 1;
    const long double big_b = 2.0L * b + 1;
    const long double estimate = big_a * std::sqrt(big_b * big_b - 4.0L * y * y) / (2 * big_b);
    int64_t x = static_cast<int64_t>(estimate);
    if (x > a) {
        x = a;
    }
    while (x < a && inside(a, b, x + 1, y)) {
        ++x;
    }
    while (x > 0 && !inside(a, b, x, y)) {
        --x;
    }
    return x;
}

int32_t draw_ellipse(ImageBuffer* image, float x, float y, float radius, float aspect, uint32_t color, uint32_t flags) {
    const uint32_t allowed = DRAW_OP_MASK | DRAW_FOREGROUND | DRAW_BACKGROUND | DRAW_RELATIVE | DRAW_FILL;
    return ellipse_common(image, x, y, radius, aspect, nullptr, color, flags, allowed);
}

int32_t draw_arc(ImageBuffer* image, float x, float y, float radius, float aspect, float start, float end,
                 uint32_t color, uint32_t flags) {
    const uint32_t allowed = DRAW_OP_MASK | DRAW_FOREGROUND | DRAW_BACKGROUND | DRAW_RELATIVE | DRAW_PIE;
    if (!std::isfinite(start) || !std::isfinite(end)) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    Arc arc;
    const double sweep = static_cast<double>(end) - static_cast<double>(start);
    arc.whole = std::fabs(sweep) >= TWO_PI;
    arc.start = wrap_angle(start);
    arc.span = wrap_angle(sweep);
    arc.scale_x = 1;
    arc.scale_y = 1;
    return ellipse_common(image, x, y, radius, aspect, &arc, color, flags, allowed);
}
