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

// Runs of a colour. Copies of one byte per pixel go to mem_fill; wider pixels to a plain loop
// here, and to the pattern fill where the processor has SSE2 (draw_sse2.cpp).
void span_copy_8(uint8_t* p, int32_t count, uint32_t color) {
    mem_fill(p, static_cast<int>(color & 0xFF), static_cast<size_t>(count));
}

template <typename Pixel>
void span_copy_wide(uint8_t* p, int32_t count, uint32_t color) {
    const Pixel c = static_cast<Pixel>(color);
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

// The line loop; the error term fits 32 bits for all but the longest lines. The step is chosen
// without a branch: with random slopes a branch on the error term is mispredicted often.
template <typename Pixel, int32_t Op, bool Styled, typename Err>
inline void line_loop(const LineRun* run, uint32_t color) {
    const Pixel c = static_cast<Pixel>(color);
    uint8_t* p = run->p;
    const intptr_t major = run->major_step;
    const intptr_t diagonal = run->major_step + run->minor_step;
    // err - limit, so that the test is a sign.
    Err err = static_cast<Err>(run->err - run->limit);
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
        err += inc;
        const bool over = err >= 0;
        p += over ? diagonal : major;
        err -= over ? limit : 0;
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

const DrawRoutines portable_routines[3] = {
    make_routines<uint8_t>(span_copy_8),
    make_routines<uint16_t>(span_copy_wide<uint16_t>),
    make_routines<uint32_t>(span_copy_wide<uint32_t>),
};

// The tables handed out: the portable members, with the SSE2 members where the processor has
// them.
DrawRoutines chosen_routines[3];

}  // namespace

const DrawRoutines* draw_routines_for(int32_t bytes_per_pixel) {
    const int32_t i = bytes_per_pixel == 1 ? 0 : bytes_per_pixel == 2 ? 1 : 2;
    chosen_routines[i] = portable_routines[i];
    if (simd_level() >= SIMD_SSE2) {
        sse2_draw_routines(&chosen_routines[i]);
    }
    return &chosen_routines[i];
}
