// Retrace pacing by the clock, for drivers that cannot wait for the display's own retrace. A
// retrace comes once per refresh period whatever the program did since the last one, so the
// wait ends at the next period boundary of the monotonic clock rather than one period after the
// call: a program that draws within a period runs at the refresh rate, and one that overruns
// waits only for the next boundary.
#pragma once

#include <cstdint>

constexpr int32_t VSYNC_DEFAULT_MS = 16;  // the period when no refresh rate is known

// The refresh period in whole milliseconds, from GfxState refresh_rate (VSYNC_DEFAULT_MS
// without a mode or a known rate).
int32_t vsync_period_ms();

// Clock ticks from `now` to the next period boundary (1 .. period ticks; a call exactly on a
// boundary waits a whole period, for the retrace that just began has passed). The period is
// frequency / refresh_rate ticks, or VSYNC_DEFAULT_MS without a known rate.
int64_t ticks_to_next_retrace(int64_t now, int64_t frequency, int32_t refresh_rate);

// Waits until the next period boundary of the runtime's performance counter: the wait_vsync of
// the drivers without a retrace of their own.
void sleep_vsync();

// Whether a wait for the display's own retrace, ended at `now`, ended too soon after the one
// that ended at `previous` (clock ticks; previous < 0: none before) to have waited at all. A
// retrace comes once a period, so two such waits end at least a period apart; two that end
// within half a period came from a platform whose retrace wait returns at once (an emulated
// display), and the caller paces by the clock instead (sleep_vsync).
bool retrace_wait_returned_early(int64_t previous, int64_t now, int64_t frequency, int32_t refresh_rate);
