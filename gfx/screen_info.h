/// @file
/// Geometry of the current mode (or of the desktop) and the name of the running driver.
#pragma once

#include <cstdint>

struct StringDesc;

/// Tells the current mode's geometry and driver, or the desktop's when no mode is set. Each
/// output may be null.
/// @param width Receives the width in pixels.
/// @param height Receives the height in rows.
/// @param depth Receives the bits per pixel (normalised: 16 for a 15-bit request, 32 for 24).
/// @param bytes_per_pixel Receives 1, 2 or 4 (0 without a mode).
/// @param pitch Receives the bytes per page row (0 without a mode).
/// @param refresh_rate Receives the refresh rate in hertz (0 when unknown).
/// @param driver_name A string variable that receives the driver's name ("" without a mode); a
///        temporary is only released.
void query_screen(int32_t* width, int32_t* height, int32_t* depth, int32_t* bytes_per_pixel, int32_t* pitch,
                  int32_t* refresh_rate, StringDesc* driver_name);

/// The desktop's mode, for query_screen() without a graphics mode: from the window layer (the
/// Win32 one on Windows, the SDL one natively).
/// @param width Receives the width, 0 when there is no display.
/// @param height Receives the height, 0 when there is no display.
/// @param bits_per_pixel Receives the colour depth, 0 when there is no display.
/// @param refresh_rate Receives the refresh rate, 0 when there is no display or it is unknown.
void get_desktop_info(int32_t* width, int32_t* height, int32_t* bits_per_pixel, int32_t* refresh_rate);
