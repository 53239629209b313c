#include "gfx/drivers/driver.h"

#ifdef _WIN32
#include "gfx/drivers/directx.h"
#include "gfx/drivers/opengl.h"
#endif

// The drivers that exist in this build, in order of preference, then null.
#ifdef _WIN32
const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY] = {
    &directx_driver,
    &opengl_driver,
    nullptr,
    nullptr,
};
#else
const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY] = {nullptr, nullptr, nullptr, nullptr};
#endif
