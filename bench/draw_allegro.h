// The Allegro 4 side of the drawing benchmark: one 32-bit memory bitmap and the library's own
// operations on it, behind plain functions so that its header stays out of the other files.
#pragma once

#include <cstdint>

// Starts the library without a system driver (no display) and makes a 32-bit memory bitmap of
// width x height pixels; false when either fails.
bool allegro_start(int32_t width, int32_t height);
void allegro_stop();
// The library's version, as its header states it.
const char* allegro_version();
// Row y of the bitmap: width pixels of 0x00RRGGBB.
uint8_t* allegro_row(int32_t y);
// Colours are 0x00RRGGBB.
void allegro_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
void allegro_filled_box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
void allegro_filled_circle(int32_t x, int32_t y, int32_t radius, uint32_t color);
// Fills the region of the seed's own colour.
void allegro_flood_fill(int32_t x, int32_t y, uint32_t color);
// The sprite: width x height pixels, 0x00FF00FF (the library's mask colour) transparent.
bool allegro_set_sprite(const uint32_t* pixels, int32_t width, int32_t height);
void allegro_put_sprite(int32_t x, int32_t y);
