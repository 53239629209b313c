// The driver that the native build's timed viewer wraps: the OpenGL driver on SDL.
#include "bench/viewer_timing.h"
#include "gfx/drivers/sdl/sdl_opengl.h"

const DisplayDriver& timed_base_driver = sdl_opengl_driver;
