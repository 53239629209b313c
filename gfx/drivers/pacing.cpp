// Retrace pacing by the clock: the wait for the next period boundary.
#include "gfx/drivers/pacing.h"

#include "gfx/state.h"
#include "runtime/platform.h"

namespace {

int32_t known_refresh_rate() {
    const int32_t rate = gfx_state ? load_refresh_rate(gfx_state) : 0;
    return rate > 0 ? rate : 0;
}

}  // namespace

int32_t vsync_period_ms() {
    const int32_t rate = known_refresh_rate();
    return rate > 0 ? 1000 / rate : VSYNC_DEFAULT_MS;
}

int64_t ticks_to_next_retrace(int64_t now, int64_t frequency, int32_t refresh_rate) {
    int64_t period = refresh_rate > 0 ? frequency / refresh_rate : frequency * VSYNC_DEFAULT_MS / 1000;
    if (period < 1) {
        period = 1;
    }
    if (now < 0) {
        now = 0;  // a counter never runs backwards past its start
    }
    return period - now % period;
}

void sleep_vsync() {
    int64_t frequency = 0;
    if (!platform_ops.performance_frequency(&frequency) || frequency <= 0) {
        platform_ops.sleep(static_cast<uint32_t>(vsync_period_ms()));
        return;
    }
    const int64_t wait = ticks_to_next_retrace(platform_ops.performance_counter(), frequency, known_refresh_rate());
    // Whole milliseconds, rounded up: the wake-up lands at most a millisecond after the boundary,
    // and the next wait is measured from the clock again, so the lateness never adds up.
    const int64_t ms = (wait * 1000 + frequency - 1) / frequency;
    platform_ops.sleep(static_cast<uint32_t>(ms));
}
