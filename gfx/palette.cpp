// The built-in fonts and palettes (decoded once from their compressed block) and the palette
// operations of the indexed modes.
#include "gfx/palette.h"

#include <cstring>

uint8_t builtin_data[BUILTIN_DATA_SIZE];
uint8_t builtin_data_ready = 0;

const FontDesc font_8 = {8, builtin_data + BUILTIN_FONT8_OFFSET};
const FontDesc font_14 = {14, builtin_data + BUILTIN_FONT14_OFFSET};
const FontDesc font_16 = {16, builtin_data + BUILTIN_FONT16_OFFSET};
const PaletteDesc palette_16 = {16, builtin_data + BUILTIN_PALETTE16_OFFSET};
const PaletteDesc palette_64 = {64, builtin_data + BUILTIN_PALETTE64_OFFSET};
const PaletteDesc palette_256 = {256, builtin_data + BUILTIN_PALETTE256_OFFSET};

namespace {

constexpr int32_t LZW_FIRST_FREE = 256;
constexpr int32_t LZW_LAST_ENTRY = 4094;
constexpr int32_t LZW_END = 4095;
constexpr int32_t LZW_MAX_CHAIN = 4094;
constexpr int32_t LZW_STACK_SIZE = 4096;

struct LzwEntry {
    uint16_t prefix;
    uint8_t last;
};
LzwEntry lzw_dictionary[4096];
uint8_t lzw_stack[LZW_STACK_SIZE];

// Expands code into lzw_stack, last byte at the bottom, and returns the number of bytes pushed
// (the string is lzw_stack[count - 1] down to lzw_stack[0]), or -1 for a chain that is too long.
int32_t lzw_expand(int32_t code) {
    int32_t count = 0;
    int32_t steps = 0;
    while (code >= LZW_FIRST_FREE) {
        if (++steps > LZW_MAX_CHAIN) {
            return -1;
        }
        lzw_stack[count++] = lzw_dictionary[code].last;
        code = lzw_dictionary[code].prefix;
    }
    lzw_stack[count++] = static_cast<uint8_t>(code);
    return count;
}

// Slot i of the palette shows entry map[i] of the mode's built-in palette.
const uint8_t map_mode1[4][4] = {{0, 11, 13, 15}, {0, 10, 12, 14}, {0, 3, 5, 7}, {0, 2, 4, 6}};
const uint8_t map_mode2[2] = {0, 15};
const uint8_t map_identity[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t map_mode9[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

uint32_t pack_rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | (g << 8) | (b << 16);
}

// A 6-bit level times the double nearest 255 / 63 (just below it), formed with a 64-bit
// significand and truncated: 21, 42 and 63 give 84, 169 and 254.
uint32_t widen_level(uint32_t v) {
    const long double product = static_cast<long double>(v) * static_cast<long double>(4.0476190476190474);
    return static_cast<uint32_t>(product);
}

void mark_all_rows_dirty() {
    if (gfx_state->dirty_lines && gfx_state->height > 0) {
        std::memset(gfx_state->dirty_lines, 0xFF, static_cast<size_t>(gfx_state->height));
    }
}

void driver_set_palette(int32_t index, uint32_t color) {
    const DisplayDriver* driver = gfx_state->driver;
    if (driver && driver->set_palette) {
        driver->set_palette(index, static_cast<int32_t>(color & 0xFF), static_cast<int32_t>((color >> 8) & 0xFF),
                            static_cast<int32_t>((color >> 16) & 0xFF));
    }
}

// The entries store_palette_entry may write in this mode: all 256 of palette, or the 16 of
// attribute_map when the mode picks its colours from a smaller built-in palette.
int32_t entry_limit() {
    return gfx_state->default_palette == &palette_256 ? 256 : 16;
}

}  // namespace

int32_t lzw_decode(const uint8_t* source, int32_t source_length, uint8_t* destination, int32_t* length) {
    const int32_t capacity = *length;
    int32_t written = 0;
    *length = 0;
    std::memset(lzw_dictionary, 0, sizeof lzw_dictionary);
    if (source_length < 2 || capacity < 1) {
        return -1;
    }
    int32_t prev = source[0] | ((source[1] & 0x0F) << 8);
    destination[written++] = static_cast<uint8_t>(prev);
    int32_t next_free = LZW_FIRST_FREE;
    int32_t group = 0;        // offset of the current three-byte group
    bool second_code = true;  // the next code is the second of its group
    for (;;) {
        int32_t code;
        if (second_code) {
            if (group + 2 >= source_length) {
                break;
            }
            code = (source[group + 1] >> 4) | (source[group + 2] << 4);
            group += 3;
        } else {
            if (group + 1 >= source_length) {
                break;
            }
            code = source[group] | ((source[group + 1] & 0x0F) << 8);
        }
        second_code = !second_code;
        if (code == LZW_END) {
            *length = written;
            return 0;
        }

        // The string of the code; a code not yet in the dictionary stands for the previous
        // string followed by its own first byte.
        int32_t count = lzw_expand(code < next_free ? code : prev);
        if (count < 0) {
            *length = written;
            return -1;
        }
        const uint8_t first = lzw_stack[count - 1];
        if (code >= next_free) {
            // Append the first byte at the end of the string: shift the stack up by one.
            std::memmove(lzw_stack + 1, lzw_stack, static_cast<size_t>(count));
            lzw_stack[0] = first;
            ++count;
        }
        while (count > 0) {
            if (written >= capacity) {
                *length = written;
                return -1;
            }
            destination[written++] = lzw_stack[--count];
        }
        if (next_free <= LZW_LAST_ENTRY) {
            lzw_dictionary[next_free].prefix = static_cast<uint16_t>(prev);
            lzw_dictionary[next_free].last = first;
            ++next_free;
        }
        prev = code;
    }
    *length = written;
    return -1;
}

void decompress_builtin_data() {
    if (builtin_data_ready) {
        return;
    }
    int32_t length = BUILTIN_DATA_SIZE;
    lzw_decode(builtin_data_compressed, builtin_data_compressed_size, builtin_data, &length);
    builtin_data_ready = 1;
}

void change_palette(int32_t index, int32_t color, int32_t g, int32_t b) {
    GfxState* s = gfx_state;
    if (!s || s->depth > 8) {
        return;
    }
    // The palette has 256 entries and the attribute map 16: an index beyond them is ignored.
    if (index >= 0 && index >= entry_limit()) {
        return;
    }
    gfx_auto_lock();
    if (index < 0) {
        const PaletteDesc* desc = s->default_palette;
        const uint8_t* map = nullptr;
        int32_t map_size = 0;
        switch (s->mode_number) {
            case 1: {
                int32_t k = -(index + 1);
                if (k > 3) {
                    k = 3;
                }
                map = map_mode1[k];
                map_size = 4;
                break;
            }
            case 2:
                map = map_mode2;
                map_size = 2;
                break;
            case 7:
            case 8:
                map = map_identity;
                map_size = 16;
                break;
            case 9:
                map = map_mode9;
                map_size = 16;
                break;
            default:
                break;
        }
        const int32_t slots = 1 << s->depth;
        const int32_t count = desc ? desc->count : 0;
        for (int32_t i = 0; i < count && i < 256; ++i) {
            const uint8_t* c = desc->colors + i * 3;
            s->color_table[i] = pack_rgb(c[0], c[1], c[2]);
            if (i < slots) {
                if (map) {
                    if (i >= map_size || map[i] >= count) {
                        continue;
                    }
                    s->attribute_map[i] = map[i];
                    c = desc->colors + map[i] * 3;
                }
                s->palette[i] = pack_rgb(c[0], c[1], c[2]);
                driver_set_palette(i, s->palette[i]);
            }
        }
    } else {
        if (g >= 0 && b >= 0) {
            // 8-bit components reduced to the 6-bit form.
            color = static_cast<int32_t>((static_cast<uint32_t>(color) >> 2) | ((static_cast<uint32_t>(g) >> 2) << 8) |
                                         ((static_cast<uint32_t>(b) >> 2) << 16));
        }
        store_palette_entry(index, color);
    }
    mark_all_rows_dirty();
    gfx_auto_unlock();
}

void store_palette_entry(int32_t index, int32_t color) {
    GfxState* s = gfx_state;
    // Without a mode there is no palette; an index beyond the palette or the attribute map
    // would write past them.
    if (!s || index < 0 || index >= entry_limit()) {
        return;
    }
    const uint32_t c = static_cast<uint32_t>(color);
    uint32_t packed;
    if (s->default_palette == &palette_256) {
        packed = pack_rgb(widen_level(c & 0x3F), widen_level((c >> 8) & 0x3F), widen_level((c >> 16) & 0x3F));
    } else {
        const uint32_t k = c & static_cast<uint32_t>(s->default_palette->count - 1);
        packed = s->color_table[k];
        s->attribute_map[index] = static_cast<uint8_t>(k);
    }
    s->palette[index] = packed;
    driver_set_palette(index, packed);
}

void change_palette_array(const int32_t* values) {
    GfxState* s = gfx_state;
    if (!s || s->depth > 8) {
        return;
    }
    gfx_auto_lock();
    const int32_t slots = 1 << s->depth;
    const int32_t limit = entry_limit();
    for (int32_t i = 0; i < slots && i < limit; ++i) {
        if (values[i] >= 0) {
            store_palette_entry(i, values[i]);
        }
    }
    mark_all_rows_dirty();
    gfx_auto_unlock();
}

void send_palette() {
    if (!gfx_state) {
        return;
    }
    for (int32_t i = 0; i < 256; ++i) {
        driver_set_palette(i, gfx_state->palette[i]);
    }
}
