// The viewer's mode and projection, and the tile renderer.
#include "app/gl.h"
#include "app/viewer.h"
#include "gfx/screen_info.h"
#include "runtime/console.h"
#include "runtime/strings.h"

namespace {

// Called by walk_tiles for each tile within the map. texture_index_of keeps the index within
// 0..10, so the lookup stays inside tile_textures.
void bind_and_draw(const TilePlacement& tile) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tile_textures[tile.texture_index]));
    draw_tile(tile.px, tile.py);
}

}  // namespace

void setup_scene() {
    set_screen_size(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_DEPTH, SCREEN_PAGES, SCREEN_FLAGS, 0);
    set_mouse(1, 1, 0);
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t bytes_per_pixel = 0;
    int32_t pitch = 0;
    int32_t refresh_rate = 0;
    // The viewport and aspect come from the size the mode actually got, which is read back after
    // set_screen_size rather than taken from the constants.
    query_screen(&width, &height, &depth, &bytes_per_pixel, &pitch, &refresh_rate, wrap_cstring("", 1));
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A zero height falls back to aspect 1; at 1024 x 768 the aspect is 1.333.
    const double aspect = height > 0 ? static_cast<double>(width) / static_cast<double>(height) : 1.0;
    gluPerspective(FIELD_OF_VIEW, aspect, NEAR_PLANE, FAR_PLANE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
}

void draw_scene() {
    glClear(GL_COLOR_BUFFER_BIT);
    // The push and pop keep the view translation from adding up over frames, since the modelview
    // stays identity between them.
    glPushMatrix();
    glTranslatef(VIEW_X, VIEW_Y, VIEW_Z);
    walk_tiles(bind_and_draw);
    glPopMatrix();
    glFlush();
}

void draw_tile(const double& px, const double& py) {
    // Map y grows downward and world y upward. Texture row t = 0 is the image's bottom row.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    // World y is -py, so a tile at px 48, py 0 spans x 24..72 and y -24..24.
    glVertex3f(static_cast<float>(px - TILE_HALF_SIZE), static_cast<float>(-py - TILE_HALF_SIZE), 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(static_cast<float>(px + TILE_HALF_SIZE), static_cast<float>(-py - TILE_HALF_SIZE), 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(static_cast<float>(px + TILE_HALF_SIZE), static_cast<float>(-py + TILE_HALF_SIZE), 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(static_cast<float>(px - TILE_HALF_SIZE), static_cast<float>(-py + TILE_HALF_SIZE), 0.0f);
    glEnd();
}
