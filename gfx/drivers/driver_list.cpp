#include "gfx/drivers/driver.h"

#ifdef _WIN32
#include "gfx/drivers/win32/directx.h"
#include "gfx/drivers/win32/gdi.h"
#include "gfx/drivers/win32/opengl.h"
#else
#include "gfx/drivers/sdl/sdl_framebuffer.h"
#include "gfx/drivers/sdl/sdl_opengl.h"
#endif

// The drivers that exist in this build, in order of preference, then null: the Windows drivers
// in the Windows build, the SDL drivers elsewhere.
#ifdef _WIN32
const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY] = {&directx_driver, &gdi_driver, &opengl_driver, nullptr};
#else
const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY] = {&sdl_driver, &sdl_opengl_driver, nullptr, nullptr};
#endif
