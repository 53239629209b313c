/// @file
/// Palettes of the indexed modes and the compressed built-in fonts and palettes.
#pragma once

#include <cstdint>

#include "gfx/state.h"

/// Bytes of the built-in area: three fonts and three palettes, decoded once.
constexpr int32_t BUILTIN_DATA_SIZE = 10736;
/// Offset of the 8-row font in #builtin_data.
constexpr int32_t BUILTIN_FONT8_OFFSET = 0;
/// Offset of the 14-row font in #builtin_data.
constexpr int32_t BUILTIN_FONT14_OFFSET = 2048;
/// Offset of the 16-row font in #builtin_data.
constexpr int32_t BUILTIN_FONT16_OFFSET = 5632;
/// Offset of the 16-colour palette in #builtin_data.
constexpr int32_t BUILTIN_PALETTE16_OFFSET = 9728;
/// Offset of the 64-colour palette in #builtin_data.
constexpr int32_t BUILTIN_PALETTE64_OFFSET = 9776;
/// Offset of the 256-colour palette in #builtin_data.
constexpr int32_t BUILTIN_PALETTE256_OFFSET = 9968;

/// The built-in fonts and palettes, filled by decompress_builtin_data().
extern uint8_t builtin_data[BUILTIN_DATA_SIZE];
/// Non-zero once #builtin_data is filled.
extern uint8_t builtin_data_ready;
/// The 8-row font (modes set by size and the 200-row modes).
extern const FontDesc font_8;
/// The 14-row font (mode 9).
extern const FontDesc font_14;
/// The 16-row font (the 480-row modes and larger).
extern const FontDesc font_16;
/// The 16-colour palette.
extern const PaletteDesc palette_16;
/// The 64-colour palette.
extern const PaletteDesc palette_64;
/// The 256-colour palette: the 16 colours, 16 greys, nine colour wheels of 24 entries, 8 blacks.
extern const PaletteDesc palette_256;

/// The compressed block (12-bit LZW codes, ended by code 4095).
extern const uint8_t builtin_data_compressed[];
/// Bytes of #builtin_data_compressed.
extern const int32_t builtin_data_compressed_size;

/// Fills #builtin_data from the compressed block the first time it is called; every mode set
/// calls it.
void decompress_builtin_data();
/// Decodes 12-bit LZW codes (two codes in three bytes; 0..255 literal, from 256 dictionary
/// entries, 4095 the end).
/// @param source The codes.
/// @param source_length Bytes of @p source.
/// @param destination Receives the bytes.
/// @param length In: the capacity of @p destination; out: the bytes written.
/// @return 0 when the end code was reached; -1 for a full destination, a chain too long or codes
///         that end without the end code.
int32_t lzw_decode(const uint8_t* source, int32_t source_length, uint8_t* destination, int32_t* length);

/// Changes the palette of an indexed mode (8 bits per pixel and fewer); the screen shows the
/// new colours at once. Nothing happens without a mode or in a 16- or 32-bit mode.
/// @param index The entry, 0..255 (0..15 in the 16- and 64-colour modes; beyond is ignored); a
///        negative index resets the palette to the mode's default (in mode 1, -1 to -4 choose
///        one of its four colour sets).
/// @param color With @p g and @p b non-negative: red, 0..255. Otherwise, in the 256-colour
///        palette, a colour of 6-bit components: red | green << 8 | blue << 16 (each 0..63);
///        in the 16- and 64-colour modes, the number of a built-in colour.
/// @param g Green, 0..255, or negative.
/// @param b Blue, 0..255, or negative. 8-bit components are reduced to 6 bits (a 6-bit level v
///        shows as v x 255 / 63, truncated).
void change_palette(int32_t index, int32_t color, int32_t g, int32_t b);
/// Sets one entry without locking or marking rows (as change_palette() with a colour alone);
/// does nothing without a mode or for an index beyond the mode's palette (256 entries) or
/// attribute map (16).
/// @param index The entry.
/// @param color The colour, as change_palette() takes it alone.
void store_palette_entry(int32_t index, int32_t color);
/// Changes every entry of an indexed mode's palette at once (as change_palette() with a colour
/// alone); the screen shows the new colours. Nothing happens without a mode or in a 16- or 32-bit
/// mode.
/// @param values 2^depth colours (256 in an 8-bit mode); negative ones leave their entry.
void change_palette_array(const int32_t* values);
/// Passes all 256 palette entries to the driver (the caller holds the lock).
void send_palette();
