// The timed viewer of bench/viewer_timing.sh: the driver whose frames it records, the platform's
// OpenGL driver, named by one small file per platform (viewer_timing_win32.cpp,
// viewer_timing_sdl.cpp) and wrapped by viewer_timing_gl.cpp.
#pragma once

#include "gfx/drivers/driver.h"

extern const DisplayDriver& timed_base_driver;
