// The viewer's state and everything of it that needs no OpenGL.
#include <cmath>
#include <cstring>

#include "app/viewer.h"
#include "gfx/bmp.h"
#include "gfx/image.h"
#include "runtime/arrays.h"
#include "runtime/console.h"
#include "runtime/data.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

float tile_map[MAP_ROWS][MAP_COLUMNS];
double scroll_x = 0.0;
double scroll_y = 0.0;
int32_t tile_textures[TILE_TEXTURE_COUNT];

namespace {

// Largest image an ImageBuffer header holds: width x 8 and height are signed 16-bit words.
constexpr int32_t IMAGE_MAX_WIDTH = 4095;
constexpr int32_t IMAGE_MAX_HEIGHT = 32767;
constexpr int64_t MAX_BYTES_PER_PIXEL = 4;
// The largest texture image the viewer loads beyond the size it asks for: its load buffer then
// takes 16 MB. A file claiming more is not loaded (its texture stays empty).
constexpr int32_t TEXTURE_MAX_PIXELS = 2048 * 2048;

bool image_size_fits(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= IMAGE_MAX_WIDTH && height <= IMAGE_MAX_HEIGHT;
}

}  // namespace

void load_tile_map() {
    set_data_position(map_data_table);
    for (int32_t row = 0; row < MAP_ROWS; ++row) {
        for (float column = 0.0f; column <= 59.0f; column += 1.0f) {
            read_data_float(&tile_map[row][round_to_int(column)]);
        }
    }
}

void scroll_by_keys() {
    if (is_key_down(SCANCODE_LEFT)) {
        scroll_x += -SCROLL_STEP;
    }
    if (is_key_down(SCANCODE_RIGHT)) {
        scroll_x += SCROLL_STEP;
    }
    if (is_key_down(SCANCODE_UP)) {
        scroll_y += -SCROLL_STEP;
    }
    if (is_key_down(SCANCODE_DOWN)) {
        scroll_y += SCROLL_STEP;
    }
}

void bound_scroll() {
    // Below zero the position steps back by one scroll step per tile, which returns a position
    // that one key press took below zero to zero before the first tile is chosen.
    if (scroll_x < 0.0) {
        scroll_x += SCROLL_STEP;
    }
    if (scroll_y < 0.0) {
        scroll_y += SCROLL_STEP;
    }
    if (scroll_x > SCROLL_X_MAX) {
        scroll_x = SCROLL_X_MAX;
    }
    if (scroll_y > SCROLL_Y_MAX) {
        scroll_y = SCROLL_Y_MAX;
    }
}

int32_t texture_index_of(float tile_number) {
    if (!(tile_number > -1.0f && tile_number < static_cast<float>(TILE_TEXTURE_COUNT))) {
        return 0;  // also NaN
    }
    const int32_t index = round_to_int(tile_number);
    return index >= 0 && index < TILE_TEXTURE_COUNT ? index : 0;
}

TilePlacement place_tile(double i, double j) {
    const int32_t tile_col = round_to_int(scroll_x) / TILE_SIZE;
    const int32_t tile_row = round_to_int(scroll_y) / TILE_SIZE;
    const double off_x = (scroll_x / TILE_SIZE_F) * TILE_SIZE_F - tile_col * TILE_SIZE;
    const double off_y = (scroll_y / TILE_SIZE_F) * TILE_SIZE_F - tile_row * TILE_SIZE;

    TilePlacement tile;
    tile.px = TILE_SIZE_F * i - off_x;
    tile.py = TILE_SIZE_F * j - off_y;
    const int32_t row = round_to_int(j + tile_row);
    const int32_t column = round_to_int(i + tile_col);
    tile.in_map = row >= 0 && row < MAP_ROWS && column >= 0 && column < MAP_COLUMNS;
    tile.texture_index = tile.in_map ? texture_index_of(tile_map[row][column]) : 0;
    return tile;
}

void walk_tiles(void (*draw)(const TilePlacement& tile)) {
    for (double i = 0.0; i <= WINDOW_LAST_COLUMN; i += 1.0) {
        for (double j = 0.0; j <= WINDOW_LAST_ROW; j += 1.0) {
            bound_scroll();
            const TilePlacement tile = place_tile(i, j);
            if (tile.in_map) {
                draw(tile);
            }
        }
    }
}

int32_t load_buffer_upper_bound(int32_t pixels) {
    return pixels * 2 + 4;
}

int32_t load_texture_image(StringDesc* name, int32_t width, int32_t height, ArrayDesc* buffer) {
    // The file is opened twice (its size, then its pixels) and every opening releases a
    // temporary name: both go through a plain copy, which is deleted on every path.
    StringDesc path{};
    assign_string(&path, STRING_DESC_SIZE, name, STRING_DESC_SIZE, 0);
    int32_t pixels = image_size_fits(width, height) ? width * height : 0;
    int32_t file_width = 0;
    int32_t file_height = 0;
    if (bmp_file_size(&path, &file_width, &file_height) == 0 && image_size_fits(file_width, file_height) &&
        file_width * file_height > pixels && file_width * file_height <= TEXTURE_MAX_PIXELS) {
        pixels = file_width * file_height;
    }
    array_alloc(buffer, 2, 0, 1, 0, load_buffer_upper_bound(pixels));
    if (!buffer->data) {
        delete_string(&path);
        return set_error_number(ERROR_OUT_OF_MEMORY);
    }
    // Bounded by the buffer's size: a file that does not fit (or grew since its size was read) is
    // refused before anything is written.
    ImageBuffer* image = static_cast<ImageBuffer*>(buffer->data);
    int32_t result = load_bmp_bounded(&path, image, buffer->total_size);
    delete_string(&path);
    // A raw memory image brings its own header, which says how many pixels are read back: one
    // that claims more than the buffer holds is not kept.
    const int64_t w = image->width_x8 >> 3;
    const int64_t h = image->height;
    if (result == 0 && w > 0 && h > 0 && IMAGE_HEADER_SIZE + w * h * MAX_BYTES_PER_PIXEL > buffer->total_size) {
        result = set_error_number(ERROR_FILE_NOT_READ);
    }
    // A load that failed or was cut short leaves no part-filled image: the buffer goes back to
    // zero, an empty image.
    if (result != 0) {
        std::memset(buffer->data, 0, static_cast<size_t>(buffer->total_size));
    }
    return result;
}

uint32_t texel_from_pixel(uint32_t pixel, int32_t flags) {
    // 0x00RRGGBB becomes 0x00BBGGRR: in memory red, green, blue, then the top byte.
    const uint32_t swapped = (pixel & 0xFF) << 16 | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF) | (pixel & 0xFF000000);
    if (flags & TEXTURE_KEEP_ALPHA) {
        return swapped;
    }
    if ((flags & TEXTURE_COLOR_KEY) && swapped == TEXTURE_KEY_COLOR) {
        return 0;
    }
    return swapped | 0xFF000000;
}

int32_t texture_internal_format(int32_t flags) {
    return (flags & (TEXTURE_COLOR_KEY | TEXTURE_KEEP_ALPHA)) ? TEXTURE_FORMAT_RGBA : TEXTURE_FORMAT_RGB;
}

void texels_from_image(ImageBuffer* image, int32_t flags, ArrayDesc* texels, int32_t* width, int32_t* height) {
    int32_t w = image ? image->width_x8 >> 3 : 0;
    int32_t h = image ? image->height : 0;
    if (w <= 0 || h <= 0) {
        w = 0;
        h = 0;
    }
    array_alloc(texels, 4, 0, 1, 0, 0);
    array_alloc(texels, 4, 0, 1, 0, w * h);
    if (!texels->data) {
        w = 0;
        h = 0;
    }
    uint32_t* out = static_cast<uint32_t*>(texels->data);
    for (int32_t y = h - 1; y >= 0; --y) {
        for (int32_t x = 0; x < w; ++x) {
            *out++ = texel_from_pixel(read_pixel(image, static_cast<float>(x), static_cast<float>(y)), flags);
        }
    }
    *width = w;
    *height = h;
}
