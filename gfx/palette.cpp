// Placeholder until the built-in data and palette operations land: the area and descriptors.
#include "gfx/palette.h"

uint8_t builtin_data[BUILTIN_DATA_SIZE];
uint8_t builtin_data_ready = 0;

const FontDesc font_8 = {8, builtin_data + BUILTIN_FONT8_OFFSET};
const FontDesc font_14 = {14, builtin_data + BUILTIN_FONT14_OFFSET};
const FontDesc font_16 = {16, builtin_data + BUILTIN_FONT16_OFFSET};
const PaletteDesc palette_16 = {16, builtin_data + BUILTIN_PALETTE16_OFFSET};
const PaletteDesc palette_64 = {64, builtin_data + BUILTIN_PALETTE64_OFFSET};
const PaletteDesc palette_256 = {256, builtin_data + BUILTIN_PALETTE256_OFFSET};

void decompress_builtin_data() { builtin_data_ready = 1; }
void change_palette(int32_t, int32_t, int32_t, int32_t) {}
void send_palette() {}
