// The viewer's own mipmap builder, for OpenGL without GLU's (the browser's): the image is
// resampled to power-of-two sides (WebGL 1 neither mipmaps nor repeats other sizes), then each
// level is the one before at half the size, down to 1 x 1, all uploaded to the bound texture.
#include <cstdlib>

#include "app/gl.h"
#include "app/viewer.h"

void upload_mipmaps(int32_t internal_format, int32_t width, int32_t height, const uint32_t* texels) {
    // An empty image (a texture file that did not load) gives the texture no image.
    if (width < 1 || height < 1 || texels == nullptr) {
        return;
    }
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    int32_t level_width = mipmap_side(width, limit);
    int32_t level_height = mipmap_side(height, limit);
    if (level_width < 1 || level_height < 1) {
        return;
    }
    // Two buffers of the first level's size: each level is made from the other one.
    const size_t bytes = static_cast<size_t>(level_width) * static_cast<size_t>(level_height) * 4;
    auto* level = static_cast<uint8_t*>(std::malloc(bytes));
    auto* next = static_cast<uint8_t*>(std::malloc(bytes));
    if (level && next) {
        resample_texels(reinterpret_cast<const uint8_t*>(texels), width, height, level, level_width, level_height);
        for (GLint number = 0;; ++number) {
            glTexImage2D(GL_TEXTURE_2D, number, internal_format, level_width, level_height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, level);
            if (level_width == 1 && level_height == 1) {
                break;
            }
            const int32_t next_width = level_width > 1 ? level_width / 2 : 1;
            const int32_t next_height = level_height > 1 ? level_height / 2 : 1;
            resample_texels(level, level_width, level_height, next, next_width, next_height);
            uint8_t* made = next;
            next = level;
            level = made;
            level_width = next_width;
            level_height = next_height;
        }
    }
    std::free(level);
    std::free(next);
}
