// Placeholder until the mode set lands: the record pointer, the globals beside it and the
// access bracket.
#include "gfx/state.h"

GfxState* gfx_state = nullptr;
char window_title_buffer[WINDOW_TITLE_SIZE];
char* window_title = nullptr;
uint32_t* blit_table = nullptr;

void gfx_auto_lock() {
    if (!(gfx_state->state_flags & (STATE_LOCKED | STATE_AUTO_LOCK))) {
        gfx_state->driver->lock();
        gfx_state->state_flags |= STATE_LOCKED | STATE_AUTO_LOCK;
    }
}

void gfx_auto_unlock() {
    if (gfx_state->state_flags & STATE_AUTO_LOCK) {
        gfx_state->driver->unlock();
        gfx_state->state_flags &= ~(STATE_LOCKED | STATE_AUTO_LOCK);
    }
}

int32_t set_screen_mode(int32_t, int32_t, int32_t, int32_t, int32_t) { return 1; }
