// Palettes of the indexed modes and the compressed built-in fonts and palettes.
#pragma once

#include <cstdint>

#include "gfx/state.h"

// The built-in area: three fonts and three palettes, decoded once.
constexpr int32_t BUILTIN_DATA_SIZE = 10736;
constexpr int32_t BUILTIN_FONT8_OFFSET = 0;
constexpr int32_t BUILTIN_FONT14_OFFSET = 2048;
constexpr int32_t BUILTIN_FONT16_OFFSET = 5632;
constexpr int32_t BUILTIN_PALETTE16_OFFSET = 9728;
constexpr int32_t BUILTIN_PALETTE64_OFFSET = 9776;
constexpr int32_t BUILTIN_PALETTE256_OFFSET = 9968;

extern uint8_t builtin_data[BUILTIN_DATA_SIZE];
extern uint8_t builtin_data_ready;
extern const FontDesc font_8;
extern const FontDesc font_14;
extern const FontDesc font_16;
extern const PaletteDesc palette_16;
extern const PaletteDesc palette_64;
extern const PaletteDesc palette_256;

// The compressed block (12-bit LZW codes, ended by code 4095).
extern const uint8_t builtin_data_compressed[];
extern const int32_t builtin_data_compressed_size;

void decompress_builtin_data();
int32_t lzw_decode(const uint8_t* source, int32_t source_length, uint8_t* destination, int32_t* length);

void change_palette(int32_t index, int32_t color, int32_t g, int32_t b);
// Sets one entry without locking or marking rows; does nothing without a mode or for an index
// beyond the mode's palette (256 entries) or attribute map (16).
void store_palette_entry(int32_t index, int32_t color);
void change_palette_array(const int32_t* values);
void send_palette();
