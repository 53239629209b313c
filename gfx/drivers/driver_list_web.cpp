// The drivers of the web build, in order of preference: the SDL framebuffer driver that presents
// on the program thread (the page has no threads), then OpenGL on SDL.
#include "gfx/drivers/driver.h"
#include "gfx/drivers/sdl/sdl_opengl.h"
#include "gfx/drivers/sdl/sdl_web.h"

const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY] = {&sdl_web_driver, &sdl_opengl_driver, nullptr, nullptr};
