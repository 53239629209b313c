// OpenGL textures from BMP files and image buffers.
#include "app/gl.h"
#include "app/viewer.h"
#include "runtime/arrays.h"

// The requested width and height only size the load buffer; the texture takes the image's own
// size. An image that did not load gives a texture with no image.
int32_t texture_from_bmp(StringDesc* name, int32_t& width, int32_t& height) {
    ArrayDesc buffer{};
    load_texture_image(name, width, height, &buffer);  // an image that did not load is empty
    const int32_t texture =
        texture_from_image(static_cast<ImageBuffer*>(buffer.data), TEXTURE_COLOR_KEY | TEXTURE_MIPMAPS);
    array_free(&buffer, 0);
    return texture;
}

int32_t texture_from_image(ImageBuffer* image, int32_t flags) {
    ArrayDesc texels{};
    int32_t width = 0;
    int32_t height = 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Bound before the upload, which goes to whichever texture is bound.
    glBindTexture(GL_TEXTURE_2D, texture);
    texels_from_image(image, flags, &texels, &width, &height);
    const GLint format = texture_internal_format(flags);
    if (flags & TEXTURE_MIPMAPS) {
        upload_mipmaps(format, width, height, static_cast<const uint32_t*>(texels.data));
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data);
    }
    // These filters apply to the new texture, which is still bound.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // OpenGL has copied the texels by now, so their array can be freed.
    array_free(&texels, 0);
    return static_cast<int32_t>(texture);
}
