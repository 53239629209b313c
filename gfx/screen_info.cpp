// Geometry of the current mode, or of the desktop without one, and the running driver's name.
#include "gfx/screen_info.h"

#include <cstring>

#include "gfx/state.h"
#include "runtime/strings.h"

void query_screen(int32_t* width, int32_t* height, int32_t* depth, int32_t* bytes_per_pixel, int32_t* pitch,
                  int32_t* refresh_rate, StringDesc* driver_name) {
    int32_t values[6] = {0, 0, 0, 0, 0, 0};
    const char* name = "";
    if (gfx_state) {
        const GfxState* s = gfx_state;
        values[0] = s->width;
        values[1] = s->height;
        values[2] = s->depth;
        values[3] = s->bytes_per_pixel;
        values[4] = s->pitch;
        values[5] = load_refresh_rate(s);
        name = s->driver->name;
    } else {
        get_desktop_info(&values[0], &values[1], &values[2], &values[5]);
    }
    int32_t* outputs[6] = {width, height, depth, bytes_per_pixel, pitch, refresh_rate};
    for (int32_t i = 0; i < 6; ++i) {
        if (outputs[i]) {
            *outputs[i] = values[i];
        }
    }
    // A temporary is only released; a string variable receives the name.
    if (driver_name && release_temp_string(driver_name) == -1) {
        const int32_t length = static_cast<int32_t>(std::strlen(name));
        alloc_string(driver_name, length);
        if (driver_name->data) {
            copy_bytes_nul(driver_name->data, name, length);
        }
    }
}
