// Flood fills: the 4-connected region around a seed, up to a border colour or of the seed's own
// colour, within the viewport, filled with a colour or a tile. Runs of a row are found and filled
// whole; the runs still to look at lie on an explicit stack on the heap, so no target size can
// overflow the machine's stack.
//
// A region is filled exactly: a pixel that was filled must no longer count as part of the
// region, or a fill that runs into its own colour would stop early (or never end with a tile).
// When filling gives every pixel a value that the region's test refuses (copying a plain colour
// that is the border colour, or that differs from the seed's own colour) the pixels themselves
// tell; otherwise a bitmap of the viewport records the filled pixels.
#include <cstdlib>
#include <cstring>

#include "gfx/draw_internal.h"
#include "runtime/runtime.h"

struct FloodJob {
    Canvas* c;
    int64_t seed_x;
    int64_t seed_y;
    bool own_color;
    uint32_t key;         // the border colour, or the seed's own colour
    const uint8_t* tile;  // tile pixels, or null for the colour
    int32_t tile_op;      // the raster operation that puts the tile
    uint32_t tile_arg;    // the colour mask, for DRAW_INVERT
    int32_t tile_w;
    int32_t tile_h;
    uint8_t* filled;  // one bit per viewport pixel, or null
    size_t filled_pitch;
    bool out_of_memory;
};

namespace {

struct Run {
    int32_t y;
    int32_t x0;
    int32_t x1;
    int32_t dy;  // the direction away from the row this run was found from
};

struct RunStack {
    Run* runs;
    size_t count;
    size_t capacity;
};

bool push(RunStack* stack, int32_t y, int32_t x0, int32_t x1, int32_t dy) {
    if (stack->count == stack->capacity) {
        const size_t capacity = stack->capacity ? stack->capacity * 2 : 256;
        Run* grown = static_cast<Run*>(std::realloc(stack->runs, capacity * sizeof(Run)));
        if (!grown) {
            return false;
        }
        stack->runs = grown;
        stack->capacity = capacity;
    }
    stack->runs[stack->count++] = {y, x0, x1, dy};
    return true;
}

template <typename Pixel, bool OwnColor, bool Bitmap>
struct Region {
    const FloodJob* job;
    uint8_t* const* rows;
    int32_t x0;
    int32_t y0;
    Pixel key;

    bool has(int32_t x, int32_t y) const {
        Pixel v;
        std::memcpy(&v, rows[y] + static_cast<size_t>(x) * sizeof(Pixel), sizeof v);
        if (OwnColor ? v != key : v == key) {
            return false;
        }
        if (Bitmap) {
            const size_t bit = static_cast<size_t>(x - x0);
            const uint8_t* line = job->filled + static_cast<size_t>(y - y0) * job->filled_pitch;
            return !((line[bit >> 3] >> (bit & 7)) & 1);
        }
        return true;
    }
};

void mark_filled(FloodJob* job, int32_t y, int32_t x0, int32_t x1) {
    uint8_t* line = job->filled + static_cast<size_t>(y - job->c->clip_y0) * job->filled_pitch;
    for (size_t bit = static_cast<size_t>(x0 - job->c->clip_x0); bit <= static_cast<size_t>(x1 - job->c->clip_x0);
         ++bit) {
        line[bit >> 3] = static_cast<uint8_t>(line[bit >> 3] | (1u << (bit & 7)));
    }
}

// Fills x0 .. x1 of row y with the colour or the tile.
template <typename Pixel>
void fill_run(FloodJob* job, int32_t y, int32_t x0, int32_t x1) {
    Canvas* c = job->c;
    uint8_t* p = canvas_pixel(c, x0, y);
    if (!job->tile) {
        c->r->span[c->op](p, x1 - x0 + 1, c->color);
    } else {
        // The tile repeats from the target's pixel (0, 0).
        const uint8_t* tile_row =
            job->tile + static_cast<size_t>(y % job->tile_h) * static_cast<size_t>(job->tile_w) * sizeof(Pixel);
        int32_t tx = x0 % job->tile_w;
        for (int32_t x = x0; x <= x1;) {
            int32_t count = job->tile_w - tx;
            if (count > x1 - x + 1) {
                count = x1 - x + 1;
            }
            c->r->row[job->tile_op](p, tile_row + static_cast<size_t>(tx) * sizeof(Pixel), count, job->tile_arg);
            p += static_cast<size_t>(count) * sizeof(Pixel);
            x += count;
            tx = 0;
        }
    }
    if (job->filled) {
        mark_filled(job, y, x0, x1);
    }
    canvas_touch(c, y, y);
}

template <typename Pixel, bool OwnColor, bool Bitmap>
int32_t flood(FloodJob* job) {
    Canvas* c = job->c;
    const Region<Pixel, OwnColor, Bitmap> region = {job, c->rows, c->clip_x0, c->clip_y0, static_cast<Pixel>(job->key)};
    const int32_t left = c->clip_x0;
    const int32_t right = c->clip_x1;
    const int32_t top = c->clip_y0;
    const int32_t bottom = c->clip_y1;
    const int32_t sx = static_cast<int32_t>(job->seed_x);
    const int32_t sy = static_cast<int32_t>(job->seed_y);
    if (!region.has(sx, sy)) {
        return 0;
    }
    RunStack stack = {nullptr, 0, 0};
    int32_t x0 = sx;
    int32_t x1 = sx;
    while (x0 > left && region.has(x0 - 1, sy)) {
        --x0;
    }
    while (x1 < right && region.has(x1 + 1, sy)) {
        ++x1;
    }
    fill_run<Pixel>(job, sy, x0, x1);
    bool ok = push(&stack, sy + 1, x0, x1, 1) && push(&stack, sy - 1, x0, x1, -1);
    while (ok && stack.count > 0) {
        const Run run = stack.runs[--stack.count];
        const int32_t y = run.y;
        if (y < top || y > bottom) {
            continue;
        }
        // Every region pixel of this row next to the run above (or below) it, found run by run.
        for (int32_t x = run.x0; ok && x <= run.x1; ++x) {
            if (!region.has(x, y)) {
                continue;
            }
            int32_t a = x;
            int32_t b = x;
            while (a > left && region.has(a - 1, y)) {
                --a;
            }
            while (b < right && region.has(b + 1, y)) {
                ++b;
            }
            fill_run<Pixel>(job, y, a, b);
            ok = push(&stack, y + run.dy, a, b, run.dy);
            // Where the new run reaches past the run it came from, the row behind may continue.
            if (ok && a < run.x0) {
                ok = push(&stack, y - run.dy, a, run.x0 - 1, -run.dy);
            }
            if (ok && b > run.x1) {
                ok = push(&stack, y - run.dy, run.x1 + 1, b, -run.dy);
            }
            x = b + 1;
        }
    }
    std::free(stack.runs);
    return ok ? 0 : ERROR_OUT_OF_MEMORY;
}

}  // namespace

template <typename Pixel>
int32_t flood_region(FloodJob* job) {
    if (job->own_color) {
        return job->filled ? flood<Pixel, true, true>(job) : flood<Pixel, true, false>(job);
    }
    return job->filled ? flood<Pixel, false, true>(job) : flood<Pixel, false, false>(job);
}

template int32_t flood_region<uint8_t>(FloodJob* job);
template int32_t flood_region<uint16_t>(FloodJob* job);
template int32_t flood_region<uint32_t>(FloodJob* job);

int32_t flood_fill(ImageBuffer* image, float x, float y, uint32_t color, uint32_t border, const ImageBuffer* tile,
                   uint32_t flags) {
    Canvas c;
    int32_t code = canvas_open(image, &c);
    if (code != 0) {
        return set_error_number(code);
    }
    const uint32_t allowed = DRAW_OP_MASK | DRAW_FOREGROUND | DRAW_BACKGROUND | DRAW_RELATIVE | FILL_OWN_COLOR;
    if (!canvas_set_color(&c, color, flags, allowed)) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    FloodJob job = {};
    job.c = &c;
    if (tile) {
        job.tile_w = tile->width_x8 >> 3;
        job.tile_h = tile->height;
        if (job.tile_w <= 0 || job.tile_h <= 0) {
            return set_error_number(ERROR_ILLEGAL_CALL);
        }
        job.tile = reinterpret_cast<const uint8_t*>(tile) + IMAGE_HEADER_SIZE;
        job.tile_op = op_index(flags);
        job.tile_arg = c.s->color_mask;
    }
    const SavedPoint saved = save_last_point();
    update_last_point(static_cast<int32_t>(flags & DRAW_KIND_MASK), &x, &y, nullptr, nullptr);
    if (!map_point(x, y, &job.seed_x, &job.seed_y)) {
        return fail_restoring(saved, ERROR_ILLEGAL_CALL);
    }
    if (job.seed_x < c.clip_x0 || job.seed_x > c.clip_x1 || job.seed_y < c.clip_y0 || job.seed_y > c.clip_y1) {
        return set_error_number(0);
    }
    canvas_lock(&c);
    job.own_color = flags & FILL_OWN_COLOR;
    job.key = job.own_color ? c.r->read(canvas_pixel(&c, job.seed_x, job.seed_y)) : border & c.s->color_mask;
    // Whether filled pixels fail the region's test by their new value.
    const bool self_marking = !job.tile && c.op == OP_COPY && (job.own_color ? c.color != job.key : c.color == job.key);
    if (job.own_color && !job.tile && c.op == OP_COPY && c.color == job.key) {
        canvas_close(&c);  // the region has the fill's colour already
        return set_error_number(0);
    }
    if (!self_marking) {
        const size_t width = static_cast<size_t>(c.clip_x1 - c.clip_x0 + 1);
        const size_t height = static_cast<size_t>(c.clip_y1 - c.clip_y0 + 1);
        job.filled_pitch = (width + 7) / 8;
        job.filled = static_cast<uint8_t*>(std::calloc(job.filled_pitch * height, 1));
        if (!job.filled) {
            canvas_close(&c);
            return fail_restoring(saved, ERROR_OUT_OF_MEMORY);
        }
    }
    code = c.r->flood(&job);
    canvas_close(&c);
    std::free(job.filled);
    return set_error_number(code);
}
