/// @file
/// Drawing targets, coordinate mapping, pixel access, colour packing and the per-depth and
/// memory primitives chosen at every mode set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/state.h"

/// A memcpy-like routine: copies count bytes (no overlap) and returns the destination.
using MemCopyFn = void* (*)(void* destination, const void* source, size_t count);
/// A memset-like routine: stores the low byte of value count times and returns the destination.
using MemFillFn = void* (*)(void* destination, int value, size_t count);
/// Writes a pixel value at (x, y) of the drawing target, without clipping.
using PutPixelFn = void (*)(int32_t x, int32_t y, uint32_t color);
/// Reads the pixel value at (x, y) of the drawing target, without clipping.
using GetPixelFn = uint32_t (*)(int32_t x, int32_t y);
/// Stores a pixel value count times from destination on; returns destination.
using FillPixelsFn = void* (*)(void* destination, uint32_t color, int32_t count);
/// Copies count pixels through mem_copy (the runs must not overlap); returns destination.
using CopyPixelsFn = void* (*)(void* destination, const void* source, int32_t count);

/// Copies bytes; the fastest routine of the processor, chosen at every mode set.
extern MemCopyFn mem_copy;
/// Fills bytes; chosen at every mode set.
extern MemFillFn mem_fill;
/// Writes one pixel of the current depth; valid while a mode is set. Lock first (gfx_auto_lock())
/// when the target is a page the driver shows.
extern PutPixelFn put_pixel;
/// Reads one pixel of the current depth; valid while a mode is set.
extern GetPixelFn get_pixel;
/// Fills a run of pixels of the current depth; valid while a mode is set.
extern FillPixelsFn fill_pixels;
/// Copies a run of pixels of the current depth; valid while a mode is set.
extern CopyPixelsFn copy_pixels;

/// Makes an image, or the screen's work page, the drawing target: #GfxState::line_table then
/// holds its rows and the viewport is the whole image (the screen's viewport comes back with the
/// screen). Does nothing without a mode.
/// @param image The image, or null for the screen.
/// @return 0, or #ERROR_OUT_OF_MEMORY when the row table cannot grow to the image's height: then
///         the previous target stays whole, or, when the image was the target with another size,
///         the screen becomes the target. The error number is not set.
int32_t set_target(ImageBuffer* image);
/// Maps a point to a pixel of the drawing target: through the world window when one is set,
/// rounded half away from zero, then offset by the viewport's origin.
/// @param x The x coordinate.
/// @param y The y coordinate.
/// @param px Receives the pixel column.
/// @param py Receives the pixel row.
void world_to_pixel(float x, float y, int32_t* px, int32_t* py);
/// Reads one pixel of an image or of the screen's work page.
/// @param image The image, or null for the screen.
/// @param x The column (rounded as world_to_pixel() does).
/// @param y The row; a negative y asks for the last graphics point instead (query_last_point()
///        of x, truncated).
/// @return The pixel: the palette index in modes of 8 bits and fewer, 0x00RRGGBB in 16-bit modes
///         (5-6-5 widened by repeating the top bits) and in 32-bit modes; 0xFFFFFFFF without a
///         mode or outside the viewport (which a 32-bit white pixel can also give).
uint32_t read_pixel(ImageBuffer* image, float x, float y);
/// Converts a coordinate between the world window and pixels of the screen's viewport (the value
/// unchanged when no world window is set).
/// @param value The coordinate.
/// @param kind 0 world x to pixel x, 1 world y to pixel y, 2 pixel x to world x, 3 pixel y to
///        world y.
/// @return The converted value; 0 for another kind or without a mode.
float map_coordinate(float value, int32_t kind);
/// The last graphics point, which relative drawing starts from.
/// @param n 0 pixel x, 1 pixel y, 2 world x, 3 world y.
/// @return The coordinate; 0 for another @p n or without a mode.
float query_last_point(int32_t n);
/// Resolves relative coordinates and records the last graphics point (the second point when given,
/// else the first). Does nothing without a mode.
/// @param kind 1 the second point is relative to the first; 2 or 5 the first is relative to the
///        last point; 3 both; others: absolute.
/// @param x1 First x, resolved in place.
/// @param y1 First y, resolved in place.
/// @param x2 Second x, or null.
/// @param y2 Second y, or null.
void update_last_point(int32_t kind, float* x1, float* y1, float* x2, float* y2);
/// Orders two corners so that x1 <= x2 and y1 <= y2.
/// @param x1 First corner x.
/// @param y1 First corner y.
/// @param x2 Second corner x.
/// @param y2 Second corner y.
void sort_corners(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
/// Packs 8-bit components into a 5-6-5 pixel in 16-bit modes.
/// @param color Returned as it is in other modes.
/// @param r Red, 0..255.
/// @param g Green, 0..255.
/// @param b Blue, 0..255.
/// @return The 16-bit pixel, or @p color in modes that are not 16-bit.
uint32_t rgb_to_pixel(uint32_t color, int32_t r, int32_t g, int32_t b);
/// Converts a 0x00RRGGBB colour to a pixel value of the current mode: 5-6-5 in 16-bit modes, the
/// colour itself in 32-bit modes, the value masked to the palette's size in indexed modes (where
/// the colour is a palette index).
/// @param color The colour.
/// @return The pixel value.
uint32_t color_to_pixel(uint32_t color);
/// Chooses the pixel routines for the current mode's depth and the memory routines for the
/// processor; called by every mode set.
void select_primitives();

/// Whether the processor has MMX.
/// @return 1 with MMX, else 0.
int32_t has_mmx();
/// memcpy with MMX quadword moves.
/// @param destination The destination.
/// @param source The source (not overlapping).
/// @param count Bytes.
/// @return @p destination.
void* mmx_mem_copy(void* destination, const void* source, size_t count);
/// memset with MMX quadword stores.
/// @param destination The destination.
/// @param value Its low byte is stored.
/// @param count Bytes.
/// @return @p destination.
void* mmx_mem_fill(void* destination, int value, size_t count);
/// memset with SSE2 stores.
/// @param destination The destination.
/// @param value Its low byte is stored.
/// @param count Bytes.
/// @return @p destination.
void* sse2_mem_fill(void* destination, int value, size_t count);
/// Whether the processor's string stores move whole cache lines (CPUID leaf 7: enhanced REP
/// MOVSB/STOSB), so that long fills are fastest as one string store.
/// @return true when they do.
bool has_fast_strings();

/// Vector instruction level: none.
constexpr int32_t SIMD_NONE = 0;
/// Vector instruction level: MMX.
constexpr int32_t SIMD_MMX = 1;
/// Vector instruction level: SSE2 (and MMX).
constexpr int32_t SIMD_SSE2 = 2;
/// Vector instruction level: SSSE3 (and the ones below).
constexpr int32_t SIMD_SSSE3 = 3;
/// The number of levels.
constexpr int32_t SIMD_LEVELS = 4;

/// The processor's vector level, found on the first call and kept, lowered to
/// #simd_level_limit. select_primitives() and select_blitter() choose by it.
/// @return One of the SIMD_ levels.
int32_t simd_level();
/// The highest level that simd_level() reports (#SIMD_SSSE3 unless changed); tests lower it to run
/// the routines of each level on one processor.
extern int32_t simd_level_limit;
