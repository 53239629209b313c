// The viewer's scene set-up and textures on a real OpenGL context, in the viewer's graphics mode
// (under Wine, on the OpenGL driver).
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "gfx/drivers/win32/window.h"
#include "gfx/image.h"
#include "gfx/screen_info.h"
#include "runtime/strings.h"

namespace {

// The viewer's own mode and projection, set up once for all tests here.
class ViewerGl : public ::testing::Test {
  protected:
    // These run once for the whole suite, so every test reads the same mode, context and
    // projection; the mode is set to all zeros only after the last test.
    static void SetUpTestSuite() { setup_scene(); }
    static void TearDownTestSuite() { set_screen_mode(0, 0, 0, 0, 0); }
};

// A level1_width of 0 means no level 1 was stored, which tells a single-level texture from a
// mipmapped one.
struct Texture {
    GLint width = 0;
    GLint height = 0;
    GLint internal_format = 0;
    GLint level1_width = 0;
    std::vector<uint8_t> rgba;  // level 0, bottom row first
};

// Leaves the texture bound; when its width or height is 0 the buffer stays empty and no pixels are
// read.
Texture read_texture(int32_t name) {
    Texture t;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &t.internal_format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &t.level1_width);
    t.rgba.resize(static_cast<size_t>(t.width) * t.height * 4);
    if (!t.rgba.empty()) {
        // Packs rows with no padding, so each row takes exactly width * 4 bytes, as the resize
        // above assumes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
    }
    return t;
}

// A 4 x 2 image in the 32-bit format: top row red 0x10.., bottom row 0x20..; (3, 0) magenta with
// a zero top byte, (2, 1) with top byte 0x80.
std::vector<uint32_t> test_image() {
    // One header word followed by 4 * 2 pixels, each pixel at words[1 + y * 4 + x].
    std::vector<uint32_t> words(1 + 8);
    ImageBuffer* image = reinterpret_cast<ImageBuffer*>(words.data());
    image->width_x8 = 4 << 3;
    image->height = 2;
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            // For example (1, 1) gives red 0x21, green 0x30, blue 0x40: 0x00213040.
            words[1 + y * 4 + x] = static_cast<uint32_t>((0x10 * (y + 1) + x) << 16 | 0x30 << 8 | 0x40);
        }
    }
    // The top row's last pixel, (3, 0); the next line sets (2, 1) in the bottom row.
    words[1 + 3] = 0x00FF00FF;
    words[1 + 4 + 2] = 0x80234567;
    return words;
}

TEST_F(ViewerGl, SetUpGivesTheViewersModeAndProjection) {
    ASSERT_NE(gfx_state, nullptr);
    EXPECT_STREQ(gfx_state->driver->name, "OpenGL");
    EXPECT_EQ(gfx_state->width, 1024);
    EXPECT_EQ(gfx_state->height, 768);
    EXPECT_EQ(gfx_state->depth, 32);
    EXPECT_EQ(cursor_visible, 0);  // the pointer is hidden

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Clear values are clamped to [0, 1], so a sum of 0 means red, green and blue are each 0.
    EXPECT_EQ(clear[0] + clear[1] + clear[2], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);

    // gluPerspective(40, 4 / 3, 1, 3000): f = 1 / tan(20 degrees).
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    const double f = 1.0 / std::tan(20.0 * 3.14159265358979323846 / 180.0);
    // Element 0 is f divided by the aspect 1024 / 768.
    EXPECT_NEAR(projection[0], f * 768.0 / 1024.0, 1e-5);
    EXPECT_NEAR(projection[5], f, 1e-5);
    // This is (far + near) / (near - far) with near 1 and far 3000; the next line is 2 * far *
    // near / (near - far).
    EXPECT_NEAR(projection[10], -3001.0 / 2999.0, 1e-5);
    EXPECT_NEAR(projection[14], -2.0 * 3000.0 / 2999.0, 1e-4);
    EXPECT_EQ(projection[11], -1.0f);
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(ViewerGl, ImageTexturesWithColourKeyAndMipmaps) {
    std::vector<uint32_t> image = test_image();
    // Flags 3 gives both the colour key and mipmaps, as the checks below expect.
    const int32_t name = texture_from_image(reinterpret_cast<ImageBuffer*>(image.data()), 3);
    ASSERT_NE(name, 0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, name);
    const Texture t = read_texture(name);
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.height, 2);
    EXPECT_EQ(t.internal_format, GL_RGBA);
    EXPECT_EQ(t.level1_width, 2);  // mipmaps
    GLint min_filter, mag_filter;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    EXPECT_EQ(min_filter, GL_NEAREST);
    EXPECT_EQ(mag_filter, GL_LINEAR);
    // Row 0 of the texture is the image's bottom row.
    const std::vector<uint8_t> expected = {
        0x20, 0x30, 0x40, 0xFF, 0x21, 0x30, 0x40, 0xFF, 0x23, 0x45, 0x67, 0xFF, 0x23, 0x30, 0x40, 0xFF,
        0x10, 0x30, 0x40, 0xFF, 0x11, 0x30, 0x40, 0xFF, 0x12, 0x30, 0x40, 0xFF, 0x00, 0x00, 0x00, 0x00,
    };
    // The 0x80 top byte of (2, 1) is ignored and gives alpha 0xFF; magenta (3, 0) becomes the
    // all-zero last texel.
    EXPECT_EQ(t.rgba, expected);
}

TEST_F(ViewerGl, FlagsChooseFormatLevelsAndAlpha) {
    std::vector<uint32_t> image = test_image();
    ImageBuffer* buffer = reinterpret_cast<ImageBuffer*>(image.data());

    const Texture plain = read_texture(texture_from_image(buffer, 0));
    EXPECT_EQ(plain.internal_format, GL_RGB);
    EXPECT_EQ(plain.level1_width, 0);  // one level only
    ASSERT_EQ(plain.rgba.size(), 32u);
    // Bytes 28 to 31 are the last texel of row 1, which is the image's (3, 0) left magenta and
    // opaque.
    EXPECT_EQ(std::vector<uint8_t>(plain.rgba.begin() + 28, plain.rgba.end()),
              (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0xFF}));  // no colour key

    const Texture alpha = read_texture(texture_from_image(buffer, 8));
    EXPECT_EQ(alpha.internal_format, GL_RGBA);
    ASSERT_EQ(alpha.rgba.size(), 32u);
    // Byte 11 is the alpha of texel 2 of row 0, the image's (2, 1); byte 3 is the alpha of (0, 1),
    // whose top byte is 0.
    EXPECT_EQ(alpha.rgba[8 + 3], 0x80);  // the pixel's own top byte
    EXPECT_EQ(alpha.rgba[0 + 3], 0x00);
    EXPECT_EQ(std::vector<uint8_t>(alpha.rgba.begin() + 28, alpha.rgba.end()),
              (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0x00}));
}

int32_t texture_from_file(const std::string& path) {
    StringDesc name{};
    // The length passed counts the terminating null as well.
    assign_string(&name, STRING_DESC_SIZE, const_cast<char*>(path.c_str()), static_cast<int32_t>(path.size() + 1), 0);
    int32_t width = 48;
    int32_t height = 48;
    const int32_t texture = texture_from_bmp(&name, width, height);
    // The name is released whether the load succeeded or not.
    delete_string(&name);
    return texture;
}

TEST_F(ViewerGl, TileImagesBecomeTexturesAndMissingFilesEmptyOnes) {
    const std::string data = TILEVIEW_APP_DATA;
    const Texture grass = read_texture(texture_from_file(data + "/texture1.bmp"));
    const Texture brick = read_texture(texture_from_file(data + "/texture2.bmp"));
    // 48 is no power of two: the mipmap builder scales the image to 64 x 64.
    EXPECT_EQ(grass.width, 64);
    EXPECT_EQ(brick.height, 64);
    int32_t grass_green = 0;
    for (size_t i = 0; i < grass.rgba.size(); i += 4) {
        // Counts opaque texels that are greener than they are red; every one of the 64 * 64 texels
        // must qualify.
        grass_green += grass.rgba[i + 1] > grass.rgba[i] && grass.rgba[i + 3] == 0xFF;
    }
    EXPECT_EQ(grass_green, 64 * 64);
    int32_t transparent = 0;
    for (size_t i = 0; i < brick.rgba.size(); i += 4) {
        transparent += brick.rgba[i + 3] < 0xFF;
    }
    EXPECT_GT(transparent, 0);  // the keyed holes

    // A missing file still yields a nonzero texture name, and that texture's level 0 has width 0.
    const int32_t missing = texture_from_file("no such file.bmp");
    EXPECT_NE(missing, 0);
    EXPECT_EQ(read_texture(missing).width, 0);
}

}  // namespace
