#include "gfx/drivers/driver.h"

#ifdef _WIN32
#include "gfx/drivers/directx.h"
#include "gfx/drivers/gdi.h"
#include "gfx/drivers/opengl.h"
#endif

// The drivers that exist in this build, in order of preference, then null. The host build has
// no window system and so no driver.
#ifdef _WIN32
const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY] = {&directx_driver, &gdi_driver, &opengl_driver, nullptr};
#else
const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY] = {nullptr, nullptr, nullptr, nullptr};
#endif
