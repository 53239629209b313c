// The arithmetic of the viewer's own mipmap builder: the power-of-two size of a mipmapped texture
// and the area-averaging resampler that makes each level from the one before.
#include <algorithm>
#include <cstring>

#include "app/viewer.h"

int32_t mipmap_side(int32_t size, int32_t limit) {
    if (size < 1 || limit < 1) {
        return 0;
    }
    int32_t lower = 1;
    while (lower <= size / 2) {
        lower *= 2;
    }
    // The nearer power of two; of two as near, the larger, which loses no detail.
    int32_t side = lower;
    if (lower < size && static_cast<int64_t>(lower) * 2 - size <= size - lower) {
        side = lower * 2;
    }
    int32_t largest = 1;
    while (largest <= limit / 2) {
        largest *= 2;
    }
    return side < largest ? side : largest;
}

namespace {

// How much of source texel i (of `count`) the destination texel x (of `new_count`) covers, in
// units of 1 / (count x new_count) of the whole side: texel i spans [i x new_count, (i + 1) x
// new_count), texel x spans [x x count, (x + 1) x count).
int64_t overlap(int32_t i, int32_t count, int32_t x, int32_t new_count) {
    const int64_t start = std::max(static_cast<int64_t>(i) * new_count, static_cast<int64_t>(x) * count);
    const int64_t end = std::min(static_cast<int64_t>(i + 1) * new_count, static_cast<int64_t>(x + 1) * count);
    return end > start ? end - start : 0;
}

}  // namespace

void resample_texels(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, int32_t new_width,
                     int32_t new_height) {
    if (width == new_width && height == new_height) {
        std::memcpy(destination, source, static_cast<size_t>(width) * height * 4);
        return;
    }
    // Each new texel covers width x height units of area; the weights of the source texels under
    // it add up to exactly that.
    const uint64_t area = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    for (int32_t y = 0; y < new_height; ++y) {
        const int32_t first_row = static_cast<int32_t>(static_cast<int64_t>(y) * height / new_height);
        for (int32_t x = 0; x < new_width; ++x) {
            const int32_t first_column = static_cast<int32_t>(static_cast<int64_t>(x) * width / new_width);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int32_t j = first_row; j < height; ++j) {
                const int64_t wy = overlap(j, height, y, new_height);
                if (wy == 0) {
                    break;
                }
                for (int32_t i = first_column; i < width; ++i) {
                    const int64_t wx = overlap(i, width, x, new_width);
                    if (wx == 0) {
                        break;
                    }
                    const uint8_t* texel = source + (static_cast<size_t>(j) * width + i) * 4;
                    const uint64_t weight = static_cast<uint64_t>(wx * wy);
                    for (int32_t c = 0; c < 4; ++c) {
                        sum[c] += weight * texel[c];
                    }
                }
            }
            uint8_t* out = destination + (static_cast<size_t>(y) * new_width + x) * 4;
            for (int32_t c = 0; c < 4; ++c) {
                out[c] = static_cast<uint8_t>((sum[c] + area / 2) / area);
            }
        }
    }
}
