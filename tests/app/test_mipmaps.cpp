// The own mipmap builder's arithmetic: the power-of-two sides and the area resampler that makes
// the first level from the image and each further level from the one before.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/viewer.h"

namespace {

TEST(MipmapSide, NearestPowerOfTwoWithinTheLimit) {
    struct Case {
        int32_t size;
        int32_t limit;
        int32_t side;
    };
    const Case cases[] = {
        {48, 4096, 64},  // as near to 32 as to 64: the larger
        {1, 4096, 1},       {2, 4096, 2},   {3, 4096, 4},     {5, 4096, 4},
        {6, 4096, 8},       {90, 4096, 64}, {100, 4096, 128}, {64, 4096, 64},
        {3000, 2048, 2048}, {48, 40, 32},  // the largest power of two within the limit
        {0, 4096, 0},       {-5, 4096, 0},  {48, 0, 0},       {0x40000000, 0x7FFFFFFF, 0x40000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mipmap_side(c.size, c.limit), c.side) << c.size << " within " << c.limit;
    }
}

std::vector<uint8_t> texels(std::initializer_list<uint8_t> gray_alpha_pairs) {
    std::vector<uint8_t> t;
    for (auto p = gray_alpha_pairs.begin(); p != gray_alpha_pairs.end(); p += 2) {
        t.insert(t.end(), {p[0], p[0], p[0], p[1]});
    }
    return t;
}

TEST(ResampleTexels, AveragesTheAreaEachNewTexelCovers) {
    // A row of three to a row of two: each new texel covers one and a half old ones.
    const std::vector<uint8_t> row = texels({0, 255, 90, 255, 180, 0});
    std::vector<uint8_t> two(2 * 4);
    resample_texels(row.data(), 3, 1, two.data(), 2, 1);
    EXPECT_EQ(two, texels({30, 255, 150, 85}));

    // 2 x 2 to 4 x 4: every old texel becomes a 2 x 2 block of itself.
    const std::vector<uint8_t> square = texels({10, 1, 20, 2, 30, 3, 40, 4});
    std::vector<uint8_t> up(16 * 4);
    resample_texels(square.data(), 2, 2, up.data(), 4, 4);
    const uint8_t expected_rows[4][4] = {{10, 10, 20, 20}, {10, 10, 20, 20}, {30, 30, 40, 40}, {30, 30, 40, 40}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(up[(y * 4 + x) * 4], expected_rows[y][x]) << x << ", " << y;
        }
    }

    // Down to the last level: the mean of all, rounded to nearest.
    std::vector<uint8_t> one(4);
    resample_texels(square.data(), 2, 2, one.data(), 1, 1);
    EXPECT_EQ(one, texels({25, 3}));
}

TEST(ResampleTexels, KeepsTheImageAndItsMeanFrom48To64) {
    // The viewer's tiles: 48 x 48 up to 64 x 64 keeps a flat image flat and the mean of a
    // striped one.
    std::vector<uint8_t> image(48 * 48 * 4);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            uint8_t* t = &image[(y * 48 + x) * 4];
            t[0] = 200;
            t[1] = (x % 2) ? 255 : 0;
            t[2] = static_cast<uint8_t>(y * 5);
            t[3] = 255;
        }
    }
    std::vector<uint8_t> level(64 * 64 * 4);
    resample_texels(image.data(), 48, 48, level.data(), 64, 64);
    uint64_t sums[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < level.size(); i += 4) {
        EXPECT_EQ(level[i], 200);
        EXPECT_EQ(level[i + 3], 255);
        for (int c = 0; c < 4; ++c) {
            sums[c] += level[i + c];
        }
    }
    EXPECT_NEAR(sums[1] / (64.0 * 64.0), 127.5, 1.0);
    EXPECT_NEAR(sums[2] / (64.0 * 64.0), 47 * 5 / 2.0, 1.0);
    // The top row and the bottom row stay the image's own.
    EXPECT_EQ(level[2], 0);
    EXPECT_EQ(level[(63 * 64) * 4 + 2], 235);
}

}  // namespace
