// The viewer's mipmaps where the platform's GLU builds them.
#include "app/gl.h"
#include "app/viewer.h"

void upload_mipmaps(int32_t internal_format, int32_t width, int32_t height, const uint32_t* texels) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, internal_format, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}
