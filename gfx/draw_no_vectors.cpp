// The drawing operations' SSE2 members on processors without SSE2 (WebAssembly): the selection
// never asks for them there, since the processor test finds no vector level; they leave the
// portable members in place and fill patterns plainly.
#include <cstring>

#include "gfx/draw_internal.h"

void sse2_draw_routines(DrawRoutines*) {}

void sse2_fill_pattern(uint8_t* destination, uint32_t pattern, size_t count) {
    uint8_t bytes[4];
    std::memcpy(bytes, &pattern, sizeof bytes);
    for (size_t i = 0; i < count; ++i) {
        destination[i] = bytes[i % 4];
    }
}
