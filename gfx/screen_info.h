// Geometry of the current mode (or of the desktop) and the name of the running driver.
#pragma once

#include <cstdint>

struct StringDesc;

void query_screen(int32_t* width, int32_t* height, int32_t* depth, int32_t* bytes_per_pixel, int32_t* pitch,
                  int32_t* refresh_rate, StringDesc* driver_name);

// The desktop's mode, for query_screen without a graphics mode: from the window layer (the
// Win32 one on Windows, the SDL one natively); zeros when there is no display.
void get_desktop_info(int32_t* width, int32_t* height, int32_t* bits_per_pixel, int32_t* refresh_rate);
