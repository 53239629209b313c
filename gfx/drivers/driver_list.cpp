#include "gfx/drivers/driver.h"

// The drivers that exist in this build, in order of preference, then null.
const DisplayDriver* driver_list[DRIVER_LIST_CAPACITY] = {nullptr, nullptr, nullptr, nullptr};
