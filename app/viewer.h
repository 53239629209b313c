// The tile-map viewer: its map and scroll state, the scene and tile renderer, the textures.
//
// viewer_core.cpp holds what needs no OpenGL (the state, the map load, the key scrolling, the
// tile arithmetic of the renderer, the texel conversion and the image loading) and mipmaps.cpp the
// arithmetic of the own mipmap builder; both build everywhere. scene.cpp, textures.cpp, main.cpp
// and the mipmap upload (mipmaps_glu.cpp with the platform's GLU, mipmaps_gl.cpp without it, in
// the browser) call OpenGL.
#pragma once

#include <cstdint>

#include "gfx/state.h"

struct ArrayDesc;
struct StringDesc;

// The map: 60 x 60 tile numbers, cell (row, column); row is the vertical map coordinate.
constexpr int32_t MAP_ROWS = 60;
constexpr int32_t MAP_COLUMNS = 60;
constexpr int32_t TILE_TEXTURE_COUNT = 11;  // tile numbers 0..10
constexpr int32_t TILE_SIZE = 48;
constexpr double TILE_SIZE_F = 48.0;
constexpr double TILE_HALF_SIZE = 24.0;
constexpr double SCROLL_STEP = 4.0;

// The screen and the window of tiles drawn each frame (larger than the screen).
constexpr int32_t SCREEN_WIDTH = 1024;
constexpr int32_t SCREEN_HEIGHT = 768;
constexpr int32_t SCREEN_DEPTH = 32;
constexpr int32_t SCREEN_PAGES = 2;
constexpr int32_t SCREEN_FLAGS = 3;  // full screen, OpenGL
constexpr double WINDOW_LAST_COLUMN = 22.0;
constexpr double WINDOW_LAST_ROW = 17.0;
constexpr int32_t WINDOW_TILES = 23 * 18;

// The projection: a 40-degree perspective, and the translation that puts the window's first
// tile with its top-left corner at the screen's top-left corner. At this distance one world unit
// at the tile plane is about one pixel: the view spans about 1024.9 units across the 1024 pixels
// and 768.7 units down the 768 (0.99908 pixels per unit).
constexpr float VIEW_X = -488.4f;
constexpr float VIEW_Y = 360.0f;
constexpr float VIEW_Z = -1056.0f;
constexpr double FIELD_OF_VIEW = 40.0;
constexpr double NEAR_PLANE = 1.0;
constexpr double FAR_PLANE = 3000.0;

// The scroll position stops where the view reaches the map's last column and row, so the view
// never leaves the map; cells of the tile window beyond the map then lie off the screen and are
// not drawn. A pixel shows the map when its centre lies on a tile. With the map's right edge
// 1024 units from the screen's left edge (scroll x 1856) that edge would lie at pixel position
// 1023.13, short of the last column's centre, and leave the column black; the horizontal limit
// is therefore one scroll step earlier, where the edge lies at 1027.1. The bottom edge at
// scroll y 2112 lies at 767.65, past the last row's centre.
constexpr double SCROLL_X_MAX = MAP_COLUMNS * TILE_SIZE - SCREEN_WIDTH - SCROLL_STEP;  // 1852
constexpr double SCROLL_Y_MAX = MAP_ROWS * TILE_SIZE - SCREEN_HEIGHT;                  // 2112

// Scancodes of the arrow keys.
constexpr int32_t SCANCODE_LEFT = 75;
constexpr int32_t SCANCODE_RIGHT = 77;
constexpr int32_t SCANCODE_UP = 72;
constexpr int32_t SCANCODE_DOWN = 80;

// Texture flags.
constexpr int32_t TEXTURE_COLOR_KEY = 1;  // magenta becomes transparent black
constexpr int32_t TEXTURE_MIPMAPS = 2;
constexpr int32_t TEXTURE_KEEP_ALPHA = 8;
constexpr uint32_t TEXTURE_KEY_COLOR = 0x00FF00FF;
constexpr int32_t TEXTURE_FORMAT_RGB = 0x1907;   // GL_RGB
constexpr int32_t TEXTURE_FORMAT_RGBA = 0x1908;  // GL_RGBA

extern float tile_map[MAP_ROWS][MAP_COLUMNS];
extern double scroll_x;
extern double scroll_y;
extern int32_t tile_textures[TILE_TEXTURE_COUNT];

// Main flow.
void load_tile_map();
void scroll_by_keys();

// Scene and tiles.
void setup_scene();
void draw_scene();
void draw_tile(const double& px, const double& py);

// One tile of the frame: which texture, and where its centre lies relative to the centre of the
// window's first tile (x to the right, y downward).
struct TilePlacement {
    bool in_map;  // false: the cell lies beyond the map and is not drawn
    int32_t texture_index;
    double px;
    double py;
};
// Keeps the scroll position within its bounds; runs before every tile.
void bound_scroll();
// The tile at column offset i and row offset j of the window, at the current scroll position.
TilePlacement place_tile(double i, double j);
// The tile_textures index for a map cell's tile number; numbers outside 0..10 use index 0.
int32_t texture_index_of(float tile_number);
// Runs the frame's tile loop: column by column, each column top to bottom, bounding the scroll
// position before every tile, and hands each tile within the map to draw.
void walk_tiles(void (*draw)(const TilePlacement& tile));

// Textures.
int32_t texture_from_bmp(StringDesc* name, int32_t& width, int32_t& height);
int32_t texture_from_image(ImageBuffer* image, int32_t flags);
// The load buffer of texture_from_bmp: 16-bit elements 0 .. pixels x 2 + 4.
int32_t load_buffer_upper_bound(int32_t pixels);
// Allocates the load buffer and loads the file into it as an ImageBuffer. The buffer is sized
// for width x height pixels, or for a bitmap's own size when that is larger and at most
// 2048 x 2048 pixels. A file that does not fit is not loaded, and a load that fails or is cut
// short, or a raw memory image whose header claims more pixels than the buffer holds, is not
// kept: the buffer stays zero, an empty image. Releases name when it is a temporary. Returns the
// load's error number.
int32_t load_texture_image(StringDesc* name, int32_t width, int32_t height, ArrayDesc* buffer);
uint32_t texel_from_pixel(uint32_t pixel, int32_t flags);
int32_t texture_internal_format(int32_t flags);
// Uploads texels (4 bytes each, red, green, blue, alpha; the bottom row first) with their
// mipmaps into the bound texture. Nothing for an empty image.
void upload_mipmaps(int32_t internal_format, int32_t width, int32_t height, const uint32_t* texels);
// The side of a mipmapped texture for an image side of `size`: the nearest power of two (of two
// as near, the larger), at most the largest power of two within `limit`; 0 when either is below 1.
int32_t mipmap_side(int32_t size, int32_t limit);
// Resamples texels (4 bytes each) of a width x height image to new_width x new_height by area:
// each new texel is the mean of the source area it covers, every source texel weighted by how
// much of it lies there. Every size at least 1.
void resample_texels(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, int32_t new_width,
                     int32_t new_height);
// Allocates the texel array for the image and fills it, the image's bottom row first. Stores
// the image's width and height (0 x 0 for an empty or unusable header).
void texels_from_image(ImageBuffer* image, int32_t flags, ArrayDesc* texels, int32_t* width, int32_t* height);
