// The driver that the Windows build's timed viewer wraps: the Win32 OpenGL driver.
#include "bench/viewer_timing.h"
#include "gfx/drivers/win32/opengl.h"

const DisplayDriver& timed_base_driver = opengl_driver;
