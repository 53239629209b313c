// Framebuffer pages: page choice, page copy (or presentation through the driver's flip) and
// the emulated wait for the vertical retrace.
#include "gfx/pages.h"

#include <cstddef>

#include "gfx/image.h"
#include "gfx/state.h"

namespace {

constexpr int32_t DISPLAY_STATUS_PORT = 0x3DA;
constexpr int32_t VERTICAL_RETRACE_BIT = 8;
constexpr uint8_t DIRTY = 0xFF;

}  // namespace

void wait_port(int32_t port, int32_t and_mask, int32_t xor_mask) {
    // Only the wait for the vertical retrace on the display status port means anything here.
    if (port == DISPLAY_STATUS_PORT && and_mask == VERTICAL_RETRACE_BIT && xor_mask == 0 && gfx_state) {
        gfx_state->driver->wait_vsync();
    }
}

void copy_page(int32_t src, int32_t dst) {
    GfxState* s = gfx_state;
    if (!s) {
        return;
    }
    if (s->driver->flip) {
        s->driver->flip();
        return;
    }
    set_target(nullptr);
    uint8_t* from;
    if (src < 0) {
        from = s->line_table[0];
    } else if (src >= s->page_count) {
        return;
    } else {
        from = s->pages[src];
    }
    uint8_t* to;
    if (dst < 0) {
        to = s->visible_page;
    } else if (dst >= s->page_count) {
        return;
    } else {
        to = s->pages[dst];
    }
    if (from == to) {
        return;
    }
    const bool to_screen = to == s->visible_page && !(s->state_flags & STATE_LOCKED);
    const size_t offset =
        static_cast<size_t>(s->view_y) * s->pitch + static_cast<size_t>(s->view_x) * s->bytes_per_pixel;
    const size_t row_bytes = static_cast<size_t>(s->view_w) * s->bytes_per_pixel;
    from += offset;
    to += offset;
    if (to_screen) {
        gfx_auto_lock();
    }
    for (int32_t y = 0; y < s->view_h; ++y) {
        mem_copy(to, from, row_bytes);
        from += s->pitch;
        to += s->pitch;
    }
    if (to_screen) {
        mem_fill(s->dirty_lines + s->view_y, DIRTY, static_cast<size_t>(s->view_h));
        gfx_auto_unlock();
    }
}

void set_pages(int32_t work, int32_t visible) {
    GfxState* s = gfx_state;
    if (!s) {
        return;
    }
    if (work < 0 && visible < 0) {
        work = 0;
        visible = 0;
    }
    if (work >= 0 && work < s->page_count) {
        // The line table is about to describe the screen again, so the screen must be the
        // current target: an image target would otherwise keep drawing into the new page.
        set_target(nullptr);
        uint8_t* page = s->pages[work];
        for (int32_t y = 0; y < s->height; ++y) {
            s->line_table[y] = page + static_cast<size_t>(y) * s->pitch;
        }
        s->work_page = work;
    }
    if (visible >= 0 && visible < s->page_count && s->pages[visible] != s->visible_page) {
        gfx_auto_lock();
        s->visible_page = s->pages[visible];
        mem_fill(s->dirty_lines, DIRTY, static_cast<size_t>(s->height));
        gfx_auto_unlock();
    }
}
