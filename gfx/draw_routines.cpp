// The per-depth drawing routines: runs, pixels, line loops and image rows for each raster
// operation, for 1, 2 and 4 bytes per pixel, in one table per depth chosen at the mode set.
#include <cstring>

#include "gfx/draw_internal.h"

const DrawRoutines* draw_routines = nullptr;

namespace {

template <typename Pixel>
inline Pixel load(const uint8_t* p) {
    Pixel v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename Pixel>
inline void store(uint8_t* p, Pixel v) {
    std::memcpy(p, &v, sizeof v);
}

// OP_INVERT draws a colour that was inverted before, so it stores like OP_COPY.
template <typename Pixel, int32_t Op>
inline void apply(uint8_t* p, Pixel c) {
    if constexpr (Op == OP_COPY || Op == OP_INVERT) {
        store<Pixel>(p, c);
    } else if constexpr (Op == OP_AND) {
        store<Pixel>(p, static_cast<Pixel>(load<Pixel>(p) & c));
    } else if constexpr (Op == OP_OR) {
        store<Pixel>(p, static_cast<Pixel>(load<Pixel>(p) | c));
    } else {
        store<Pixel>(p, static_cast<Pixel>(load<Pixel>(p) ^ c));
    }
}

// Runs of a colour. Copies of one byte per pixel go to mem_fill; wider pixels to the pattern
// fill (with SSE2) or a plain loop.
void span_copy_8(uint8_t* p, int32_t count, uint32_t color) {
    mem_fill(p, static_cast<int>(color & 0xFF), static_cast<size_t>(count));
}

bool use_sse2_fill = false;

template <typename Pixel>
void span_copy_wide(uint8_t* p, int32_t count, uint32_t color) {
    const Pixel c = static_cast<Pixel>(color);
    if (use_sse2_fill && count >= 8) {
        const uint32_t pattern = sizeof(Pixel) == 4 ? color : (color & 0xFFFF) * 0x10001u;
        sse2_fill_pattern(p, pattern, static_cast<size_t>(count) * sizeof(Pixel));
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        store<Pixel>(p + static_cast<size_t>(i) * sizeof(Pixel), c);
    }
}

template <typename Pixel, int32_t Op>
void span(uint8_t* p, int32_t count, uint32_t color) {
    const Pixel c = static_cast<Pixel>(color);
    for (int32_t i = 0; i < count; ++i) {
        apply<Pixel, Op>(p + static_cast<size_t>(i) * sizeof(Pixel), c);
    }
}

template <typename Pixel, int32_t Op>
void plot(uint8_t* p, uint32_t color) {
    apply<Pixel, Op>(p, static_cast<Pixel>(color));
}

// The line loop; the error term fits 32 bits for all but the longest lines.
template <typename Pixel, int32_t Op, bool Styled, typename Err>
inline void line_loop(const LineRun* run, uint32_t color) {
    const Pixel c = static_cast<Pixel>(color);
    uint8_t* p = run->p;
    const intptr_t major = run->major_step;
    const intptr_t minor = run->minor_step;
    Err err = static_cast<Err>(run->err);
    const Err inc = static_cast<Err>(run->inc);
    const Err limit = static_cast<Err>(run->limit);
    uint32_t pattern = run->pattern;
    for (int64_t k = run->count; k > 0; --k) {
        if (!Styled || (pattern & 0x8000)) {
            apply<Pixel, Op>(p, c);
        }
        if (Styled) {
            pattern = ((pattern << 1) | (pattern >> 15)) & 0xFFFF;
        }
        p += major;
        err += inc;
        if (err >= limit) {
            err -= limit;
            p += minor;
        }
    }
}

template <typename Pixel, int32_t Op, bool Styled>
void line(const LineRun* run, uint32_t color) {
    if (run->limit + run->inc < (int64_t{1} << 30)) {
        line_loop<Pixel, Op, Styled, int32_t>(run, color);
    } else {
        line_loop<Pixel, Op, Styled, int64_t>(run, color);
    }
}

// Image rows with every operation.
template <typename Pixel, int32_t Op>
void row(uint8_t* d, const uint8_t* s, int32_t count, uint32_t arg) {
    if constexpr (Op == OP_COPY) {
        (void)arg;
        mem_copy(d, s, static_cast<size_t>(count) * sizeof(Pixel));
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const Pixel v = load<Pixel>(s + static_cast<size_t>(i) * sizeof(Pixel));
            uint8_t* q = d + static_cast<size_t>(i) * sizeof(Pixel);
            if constexpr (Op == OP_INVERT) {
                store<Pixel>(q, static_cast<Pixel>(~v & arg));
            } else if constexpr (Op == OP_TRANSPARENT) {
                if (v != static_cast<Pixel>(arg)) {
                    store<Pixel>(q, v);
                }
            } else {
                apply<Pixel, Op>(q, v);
            }
        }
    }
}

template <typename Pixel>
uint32_t read(const uint8_t* p) {
    return load<Pixel>(p);
}

}  // namespace

// The flood fills of each depth (draw_fill.cpp).
template <typename Pixel>
int32_t flood_region(FloodJob* job);

namespace {

template <typename Pixel>
constexpr DrawRoutines make_routines(void (*copy)(uint8_t*, int32_t, uint32_t)) {
    return DrawRoutines{
        static_cast<int32_t>(sizeof(Pixel)),
        {copy, span<Pixel, OP_INVERT>, span<Pixel, OP_AND>, span<Pixel, OP_OR>, span<Pixel, OP_XOR>},
        {plot<Pixel, OP_COPY>, plot<Pixel, OP_INVERT>, plot<Pixel, OP_AND>, plot<Pixel, OP_OR>, plot<Pixel, OP_XOR>},
        {line<Pixel, OP_COPY, false>, line<Pixel, OP_INVERT, false>, line<Pixel, OP_AND, false>,
         line<Pixel, OP_OR, false>, line<Pixel, OP_XOR, false>},
        {line<Pixel, OP_COPY, true>, line<Pixel, OP_INVERT, true>, line<Pixel, OP_AND, true>, line<Pixel, OP_OR, true>,
         line<Pixel, OP_XOR, true>},
        {row<Pixel, OP_COPY>, row<Pixel, OP_INVERT>, row<Pixel, OP_AND>, row<Pixel, OP_OR>, row<Pixel, OP_XOR>,
         row<Pixel, OP_TRANSPARENT>},
        read<Pixel>,
        flood_region<Pixel>,
    };
}

const DrawRoutines routines_8 = make_routines<uint8_t>(span_copy_8);
const DrawRoutines routines_16 = make_routines<uint16_t>(span_copy_wide<uint16_t>);
const DrawRoutines routines_32 = make_routines<uint32_t>(span_copy_wide<uint32_t>);

}  // namespace

const DrawRoutines* draw_routines_for(int32_t bytes_per_pixel) {
    use_sse2_fill = simd_level() >= SIMD_SSE2;
    switch (bytes_per_pixel) {
        case 1:
            return &routines_8;
        case 2:
            return &routines_16;
        default:
            return &routines_32;
    }
}
