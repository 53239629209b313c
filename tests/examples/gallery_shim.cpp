// What an example built for the gallery runs in place of its frame wait and its mode sets (the
// build renames its calls of wait_port, set_screen_mode and set_screen_size to these): it stops
// the example at fixed frames, with its visible page written out, until the gallery lets it go.
//
// Environment: TILEVIEW_GALLERY, the folder of the files below (without it the example runs as
// it is); TILEVIEW_GALLERY_FRAMES, the frames to the first stop (default 30);
// TILEVIEW_GALLERY_FULLSCREEN=1 asks every mode set for full screen.
// At stop N (1, 2, ...) the example writes its visible page, its palette and the mode to
// stop-N.shot (GalleryShotHeader, then the rows), then the empty file stop-N.ready, and waits,
// drawing nothing, until the file go-N appears; go-N holds the frames to the next stop (0: none).
// While it waits its driver goes on showing the page and reading the keyboard and the mouse.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/pages.h"
#include "gfx/screen_info.h"
#include "gfx/state.h"
#include "runtime/console.h"
#include "tests/examples/gallery_shot.h"

void gallery_wait_port(int32_t port, int32_t and_mask, int32_t xor_mask);
int32_t gallery_set_screen_mode(int32_t mode, int32_t depth, int32_t pages, int32_t flags, int32_t refresh_rate);
int32_t gallery_set_screen_size(int32_t width, int32_t height, int32_t depth, int32_t pages, int32_t flags,
                                int32_t refresh_rate);

namespace {

const char* folder() {
    return std::getenv("TILEVIEW_GALLERY");
}

int64_t frame = 0;
int64_t next_stop = -1;  // -1 until the first frame reads the environment
int32_t stops = 0;

std::string path(const char* name, int32_t n, const char* suffix) {
    return std::string(folder()) + "/" + name + "-" + std::to_string(n) + suffix;
}

bool exists(const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (f) {
        std::fclose(f);
    }
    return f != nullptr;
}

void write_shot(int32_t n) {
    GalleryShotHeader header{};
    std::memcpy(header.magic, GALLERY_SHOT_MAGIC, sizeof header.magic);
    int32_t ignored = 0;
    get_desktop_info(&ignored, &ignored, &header.display_bits, &ignored);
    gfx_auto_lock();
    const GfxState* s = gfx_state;
    header.width = s->width;
    header.height = s->height;
    header.depth = s->depth;
    header.row_repeat = s->row_repeat;
    header.pitch = s->pitch;
    header.mode_number = s->mode_number;
    header.mode_flags = static_cast<int32_t>(s->mode_flags);
    std::strncpy(header.driver, s->driver->name, sizeof header.driver - 1);
    std::memcpy(header.palette, s->palette, sizeof header.palette);
    FILE* file = std::fopen(path("stop", n, ".shot").c_str(), "wb");
    if (file) {
        std::fwrite(&header, sizeof header, 1, file);
        std::fwrite(s->visible_page, static_cast<size_t>(s->pitch), static_cast<size_t>(s->height), file);
        std::fclose(file);
    }
    gfx_auto_unlock();
    if (FILE* ready = std::fopen(path("stop", n, ".ready").c_str(), "wb")) {
        std::fclose(ready);
    }
}

int64_t wait_for_go(int32_t n) {
    const std::string go = path("go", n, "");
    while (!exists(go)) {
        sleep_ms(10);
    }
    long long frames = 0;
    if (FILE* file = std::fopen(go.c_str(), "rb")) {
        if (std::fscanf(file, "%lld", &frames) != 1) {
            frames = 0;
        }
        std::fclose(file);
    }
    return frames;
}

int32_t gallery_flags(int32_t flags) {
    const char* full = std::getenv("TILEVIEW_GALLERY_FULLSCREEN");
    return folder() && full && std::strcmp(full, "1") == 0 ? flags | MODE_FULLSCREEN : flags;
}

}  // namespace

void gallery_wait_port(int32_t port, int32_t and_mask, int32_t xor_mask) {
    wait_port(port, and_mask, xor_mask);
    if (!folder() || !gfx_state) {
        return;
    }
    if (next_stop < 0) {
        const char* first = std::getenv("TILEVIEW_GALLERY_FRAMES");
        next_stop = first ? std::atoll(first) : 30;
    }
    ++frame;
    if (frame != next_stop) {
        return;
    }
    ++stops;
    write_shot(stops);
    const int64_t more = wait_for_go(stops);
    next_stop = more > 0 ? frame + more : 0;
}

int32_t gallery_set_screen_mode(int32_t mode, int32_t depth, int32_t pages, int32_t flags, int32_t refresh_rate) {
    return set_screen_mode(mode, depth, pages, gallery_flags(flags), refresh_rate);
}

int32_t gallery_set_screen_size(int32_t width, int32_t height, int32_t depth, int32_t pages, int32_t flags,
                                int32_t refresh_rate) {
    return set_screen_size(width, height, depth, pages, gallery_flags(flags), refresh_rate);
}
