// Drawing targets, coordinate mapping, pixel access, colour packing and the per-depth and
// memory primitives chosen at every mode set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/state.h"

using MemCopyFn = void* (*)(void* destination, const void* source, size_t count);
using MemFillFn = void* (*)(void* destination, int value, size_t count);
using PutPixelFn = void (*)(int32_t x, int32_t y, uint32_t color);
using GetPixelFn = uint32_t (*)(int32_t x, int32_t y);
using FillPixelsFn = void* (*)(void* destination, uint32_t color, int32_t count);
using CopyPixelsFn = void* (*)(void* destination, const void* source, int32_t count);

extern MemCopyFn mem_copy;
extern MemFillFn mem_fill;
extern PutPixelFn put_pixel;
extern GetPixelFn get_pixel;
extern FillPixelsFn fill_pixels;
extern CopyPixelsFn copy_pixels;

// Makes the image (null: the screen's work page) the drawing target. Returns 0, or
// ERROR_OUT_OF_MEMORY when the row table cannot grow to the image's height: then the previous
// target stays whole, or, when the image was the target with another size, the screen becomes
// the target. The error number is not set.
int32_t set_target(ImageBuffer* image);
void world_to_pixel(float x, float y, int32_t* px, int32_t* py);
uint32_t read_pixel(ImageBuffer* image, float x, float y);
float map_coordinate(float value, int32_t kind);
float query_last_point(int32_t n);
void update_last_point(int32_t kind, float* x1, float* y1, float* x2, float* y2);
void sort_corners(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
uint32_t rgb_to_pixel(uint32_t color, int32_t r, int32_t g, int32_t b);
uint32_t color_to_pixel(uint32_t color);
void select_primitives();

int32_t has_mmx();
void* mmx_mem_copy(void* destination, const void* source, size_t count);
void* mmx_mem_fill(void* destination, int value, size_t count);
void* sse2_mem_fill(void* destination, int value, size_t count);
/// Whether the processor's string stores move whole cache lines (CPUID leaf 7: enhanced REP
/// MOVSB/STOSB), so that long fills are fastest as one string store.
/// @return true when they do.
bool has_fast_strings();

// Vector instruction levels, each including the ones below it.
constexpr int32_t SIMD_NONE = 0;
constexpr int32_t SIMD_MMX = 1;
constexpr int32_t SIMD_SSE2 = 2;
constexpr int32_t SIMD_SSSE3 = 3;
constexpr int32_t SIMD_LEVELS = 4;

// The processor's level, found by CPUID on the first call and kept, lowered to
// simd_level_limit. select_primitives and select_blitter choose by it.
int32_t simd_level();
// The highest level that simd_level reports (SIMD_SSSE3 unless changed); tests lower it to run
// the members and primitives of each level on one processor.
extern int32_t simd_level_limit;
