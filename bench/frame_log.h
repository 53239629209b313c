// The frame log of the viewer timing benchmark (bench/viewer_timing.sh): when each frame of the
// viewer ended, how long it waited for the retrace, how long it worked, and whether the view
// scrolled in it. Portable: a build of the viewer for any platform records its frames here, so
// that one script reads them all.
//
// The file, written at the end of the program, is text:
//   # viewer frame log 1
//   refresh_rate R          the rate the driver stored (Hz; 0 = unknown)
//   first_frame_unix_us U   wall clock (microseconds since 1970) at the end of the first frame
//   # end_us wait_us work_us scrolled
//   E W K S                 one line per frame, in order
// E: end of the frame, in microseconds after the end of the first frame (steady clock);
// W: time spent in the retrace wait of the frame; K: time from the end of that wait to the end
// of the frame (drawing and presenting); S: 1 when the scroll position changed in the frame.
#pragma once

#include <cstdint>

// Prepares the log and has it written when the program ends (by an exit handler).
void frame_log_start();

// The wrapped driver slots call these around the real ones.
void frame_log_wait_begin();
void frame_log_wait_end();
void frame_log_frame_end(int32_t refresh_rate, bool scrolled);

// Writes the log (frame_log_start has it done at exit) to the file named by the environment variable
// TILEVIEW_FRAME_LOG, or to "frame_log.txt" in the working directory; false when it cannot be written.
bool frame_log_write();
