// The tile-map viewer: a 60 x 60 map of tiles in a 1024 x 768 full-screen OpenGL view; the arrow
// keys scroll it and q ends the program.
#include "app/viewer.h"
#include "gfx/pages.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

constexpr char TEXTURE1_FILE[] = "texture1.bmp";
constexpr char TEXTURE2_FILE[] = "texture2.bmp";
constexpr char QUIT_KEY[] = "q";
constexpr int32_t RETRACE_PORT = 0x3DA;
constexpr int32_t RETRACE_BIT = 8;

void make_texture(int32_t index, const char* file, int32_t file_size) {
    int32_t width = TILE_SIZE;
    int32_t height = TILE_SIZE;
    StringDesc name{};
    assign_string(&name, STRING_DESC_SIZE, const_cast<char*>(file), file_size, 0);
    tile_textures[index] = texture_from_bmp(&name, width, height);
    delete_string(&name);
}

}  // namespace

int main(int argc, char** argv) {
    runtime_init(argc, argv);
    load_tile_map();
    scroll_x = 0.0;
    scroll_y = 0.0;
    setup_scene();
    make_texture(0, TEXTURE1_FILE, sizeof TEXTURE1_FILE);
    make_texture(1, TEXTURE2_FILE, sizeof TEXTURE2_FILE);
    for (;;) {
        scroll_by_keys();
        wait_port(RETRACE_PORT, RETRACE_BIT, 0);
        draw_scene();
        copy_page(-1, -1);
        if (compare_strings(key_string(), STRING_DESC_SIZE, const_cast<char*>(QUIT_KEY), sizeof QUIT_KEY) == 0) {
            break;
        }
    }
    runtime_end(0);
}
