// Windows bitmaps (1, 2, 4, 8, 24 and 32 bits per pixel, uncompressed or, for 24 and 32 bits,
// with the colour masks of plain rows) and raw memory images, loaded onto the work page or into
// an ImageBuffer in the current mode's pixel format.
#include "gfx/bmp.h"

#include <cstdlib>
#include <cstring>

#include "gfx/image.h"
#include "gfx/palette.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

constexpr int32_t BMP_HEADER_SIZE = 54;
constexpr uint32_t BMP_FILE_TYPE = 0x4D42;  // "BM"
constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
constexpr uint32_t BMP_MAX_PALETTE_ENTRIES = 256;
constexpr uint32_t BMP_COMPRESSION_NONE = 0;
constexpr uint32_t BMP_COMPRESSION_BITFIELDS = 3;
constexpr uint32_t BMP_BITFIELDS_SIZE = 12;  // red, green and blue masks after the header
constexpr uint32_t BMP_BITFIELDS_RED_MASK = 0x00FF0000;
constexpr uint32_t BMP_BITFIELDS_GREEN_MASK = 0x0000FF00;
constexpr uint32_t BMP_BITFIELDS_BLUE_MASK = 0x000000FF;
constexpr int32_t BMP_MAX_WIDTH = 1 << 24;  // keeps every row size well inside 32 bits
constexpr int32_t IMAGE_MAX_WIDTH = 4095;   // what an ImageBuffer header can hold
constexpr int32_t IMAGE_MAX_HEIGHT = 32767;
constexpr int32_t RAW_PALETTE_SIZE = 1024;

using RowConversion = void (*)(const uint8_t* source, uint8_t* destination, int32_t count);

uint32_t read_u16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}
uint32_t read_u32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void store_u16(uint8_t* p, uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}
void store_u32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// The row conversions: palette indices (one per source byte) or b, g, r triples into the
// mode's pixels. Indices are looked up in the active palette.

void indexed_to_8(const uint8_t* source, uint8_t* destination, int32_t count) {
    const uint8_t mask = static_cast<uint8_t>(gfx_state->color_mask);
    for (int32_t i = 0; i < count; ++i) {
        destination[i] = source[i] & mask;
    }
}

void indexed_to_16(const uint8_t* source, uint8_t* destination, int32_t count) {
    const uint32_t* palette = gfx_state->palette;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = palette[source[i]];
        store_u16(destination + i * 2, ((p >> 5) & 0x7E0) | ((p >> 19) & 0x1F) | ((p << 8) & 0xF800));
    }
}

void indexed_to_32(const uint8_t* source, uint8_t* destination, int32_t count) {
    const uint32_t* palette = gfx_state->palette;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = palette[source[i]];
        store_u32(destination + static_cast<size_t>(i) * 4, ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
    }
}

void rgb24_to_16(const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t b = source[i * 3];
        const uint32_t g = source[i * 3 + 1];
        const uint32_t r = source[i * 3 + 2];
        store_u16(destination + i * 2, (b >> 3) | ((g << 3) & 0x7E0) | ((r >> 3) << 11));
    }
}

void rgb24_to_32(const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* s = source + static_cast<size_t>(i) * 3;
        store_u32(destination + static_cast<size_t>(i) * 4, s[0] | (s[1] << 8) | (s[2] << 16));
    }
}

// 32-bit files: b, g, r and an unused byte per pixel.
void rgb32_to_16(const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* s = source + static_cast<size_t>(i) * 4;
        store_u16(destination + i * 2, (s[0] >> 3) | ((s[1] << 3) & 0x7E0) | ((s[2] >> 3) << 11));
    }
}

void rgb32_to_32(const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* s = source + static_cast<size_t>(i) * 4;
        store_u32(destination + static_cast<size_t>(i) * 4, s[0] | (s[1] << 8) | (s[2] << 16));
    }
}

struct BmpHeader {
    uint32_t data_offset;
    int32_t width;
    int32_t height;
    uint32_t bits;
    uint32_t compression;
    uint32_t palette_entries;
};

// Reads and checks the 54-byte header. Returns 0, 1 (15- or 16-bit file) or 3 (short read, not
// a bitmap with a 40-byte info header, or one this loader cannot read safely).
int32_t read_bmp_header(FILE* file, BmpHeader* header) {
    uint8_t h[BMP_HEADER_SIZE];
    if (std::fread(h, 1, sizeof h, file) != sizeof h) {
        return ERROR_FILE_NOT_READ;
    }
    if (read_u16(h) != BMP_FILE_TYPE || read_u32(h + 14) != BMP_INFO_HEADER_SIZE) {
        return ERROR_FILE_NOT_READ;
    }
    header->data_offset = read_u32(h + 10);
    header->width = static_cast<int32_t>(read_u32(h + 18));
    header->height = static_cast<int32_t>(read_u32(h + 22));
    header->bits = read_u16(h + 28);
    header->compression = read_u32(h + 30);
    if (header->bits == 15 || header->bits == 16) {
        return ERROR_ILLEGAL_CALL;
    }
    // The palette lies between the header (and the colour masks, below) and the pixels and
    // holds at most 256 entries.
    if (header->data_offset < BMP_HEADER_SIZE) {
        return ERROR_FILE_NOT_READ;
    }
    uint32_t palette_bytes = header->data_offset - BMP_HEADER_SIZE;
    if (header->compression == BMP_COMPRESSION_BITFIELDS) {
        // Colour masks follow the header, within the span up to the pixel data when the data
        // offset counts them.
        palette_bytes = palette_bytes >= BMP_BITFIELDS_SIZE ? palette_bytes - BMP_BITFIELDS_SIZE : 0;
    }
    header->palette_entries = palette_bytes / 4;
    if (header->palette_entries > BMP_MAX_PALETTE_ENTRIES) {
        return ERROR_FILE_NOT_READ;
    }
    if (header->width <= 0 || header->width > BMP_MAX_WIDTH) {
        return ERROR_FILE_NOT_READ;
    }
    switch (header->bits) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 24:
        case 32:
            break;
        default:
            return ERROR_FILE_NOT_READ;
    }
    // Run-length encoded and other compressed pixels are not read (they are not rows of pixels).
    if (header->compression != BMP_COMPRESSION_NONE && header->compression != BMP_COMPRESSION_BITFIELDS) {
        return ERROR_FILE_NOT_READ;
    }
    // Colour masks describe pixels of 24 or 32 bits only.
    if (header->compression == BMP_COMPRESSION_BITFIELDS && header->bits < 24) {
        return ERROR_FILE_NOT_READ;
    }
    return 0;
}

bool fits_image_header(const BmpHeader& header) {
    return header.width <= IMAGE_MAX_WIDTH && header.height <= IMAGE_MAX_HEIGHT;
}

// Bytes of an ImageBuffer holding the bitmap in the current mode (no rows for a negative height).
int64_t image_bytes(const BmpHeader& header) {
    const int64_t rows = header.height > 0 ? header.height : 0;
    return IMAGE_HEADER_SIZE + static_cast<int64_t>(header.width) * rows * gfx_state->bytes_per_pixel;
}

void mark_all_rows_dirty() {
    if (gfx_state->height > 0) {
        std::memset(gfx_state->dirty_lines, 0xFF, static_cast<size_t>(gfx_state->height));
    }
}

// The bitmap decoder; capacity is the destination's size in bytes, or -1 when not known.
int32_t decode_bmp(FILE* file, ImageBuffer* destination, int64_t capacity) {
    GfxState* s = gfx_state;
    if (!s) {
        return ERROR_ILLEGAL_CALL;
    }
    BmpHeader header;
    int32_t result = read_bmp_header(file, &header);
    if (result != 0) {
        return result;
    }
    if (destination && (!fits_image_header(header) || (capacity >= 0 && image_bytes(header) > capacity))) {
        return ERROR_FILE_NOT_READ;
    }

    if (header.compression == BMP_COMPRESSION_BITFIELDS) {
        // Only the masks of plain rows are taken (red, green and blue in bytes 2, 1 and 0 of a
        // pixel), so the rows are read like uncompressed ones.
        uint8_t masks[BMP_BITFIELDS_SIZE];
        if (std::fread(masks, 1, sizeof masks, file) != sizeof masks || read_u32(masks) != BMP_BITFIELDS_RED_MASK ||
            read_u32(masks + 4) != BMP_BITFIELDS_GREEN_MASK || read_u32(masks + 8) != BMP_BITFIELDS_BLUE_MASK) {
            return ERROR_FILE_NOT_READ;
        }
    }
    uint32_t file_palette[BMP_MAX_PALETTE_ENTRIES];
    for (uint32_t i = 0; i < header.palette_entries; ++i) {
        uint8_t entry[4];
        if (std::fread(entry, 1, 4, file) != 4) {
            return ERROR_FILE_NOT_READ;
        }
        file_palette[i] = entry[2] | (entry[1] << 8) | (entry[0] << 16);
    }
    const uint32_t bits = header.bits;

    const int32_t width = header.width;
    const int32_t height = header.height;
    if (destination) {
        destination->width_x8 = static_cast<int16_t>(width << 3);
        destination->height = static_cast<int16_t>(height);
    } else {
        set_target(nullptr);
    }

    const int32_t bpp = s->bytes_per_pixel;
    RowConversion convert;
    if (bits <= 8) {
        convert = bpp == 1 ? indexed_to_8 : bpp == 2 ? indexed_to_16 : indexed_to_32;
    } else if (bpp == 1) {
        return ERROR_ILLEGAL_CALL;
    } else if (bits == 24) {
        convert = bpp == 2 ? rgb24_to_16 : rgb24_to_32;
    } else {
        convert = bpp == 2 ? rgb32_to_16 : rgb32_to_32;
    }

    // One unpacked row (one byte per index, or the file's whole padded row), then room for
    // the packed row of a 1-, 2- or 4-bit file.
    const size_t row_bytes = ((static_cast<size_t>((bits + 7) / 8) * static_cast<size_t>(width)) + 3) & ~size_t{3};
    const size_t packed_bytes = bits < 8 ? (static_cast<size_t>(width) * bits + 7) / 8 : 0;
    const size_t padding = (4 - packed_bytes % 4) % 4;
    uint8_t* row = static_cast<uint8_t*>(std::malloc(row_bytes + packed_bytes + padding));
    if (!row) {
        return ERROR_OUT_OF_MEMORY;
    }
    uint8_t* packed = row + row_bytes;

    gfx_auto_lock();
    mem_copy(s->palette, file_palette, header.palette_entries * 4);
    send_palette();

    for (int32_t y = height - 1; y >= 0; --y) {
        if (bits < 8) {
            if (std::fread(packed, 1, packed_bytes, file) != packed_bytes) {
                result = ERROR_FILE_NOT_READ;
                break;
            }
            const int32_t per_byte = static_cast<int32_t>(8 / bits);
            uint32_t byte = 0;
            for (int32_t x = 0; x < width; ++x) {
                if (x % per_byte == 0) {
                    byte = packed[x / per_byte];
                }
                row[x] = static_cast<uint8_t>(byte >> (8 - bits));
                byte = (byte << bits) & 0xFF;
            }
            if (padding) {
                // The padding of the last row may be missing at the end of the file.
                (void)!std::fread(packed + packed_bytes, 1, padding, file);
            }
        } else if (std::fread(row, 1, row_bytes, file) != row_bytes) {
            result = ERROR_FILE_NOT_READ;
            break;
        }
        if (destination) {
            convert(row, image_pixels(destination) + static_cast<size_t>(y) * static_cast<size_t>(width) * bpp, width);
        } else if (y < s->height) {
            const uint32_t count = static_cast<uint32_t>(width) < static_cast<uint32_t>(s->width)
                                       ? static_cast<uint32_t>(width)
                                       : static_cast<uint32_t>(s->width);
            convert(row, s->line_table[y], static_cast<int32_t>(count));
        }
    }

    if (s->line_table[0] == s->visible_page) {
        mark_all_rows_dirty();
    }
    gfx_auto_unlock();
    std::free(row);
    return result;
}

// Raw memory image: the header after the first byte, then the data.
int32_t load_raw(FILE* file, int first_byte, ImageBuffer* destination, int64_t capacity) {
    uint8_t h[6];
    uint32_t length;
    if (first_byte == 0xFD) {
        if (std::fread(h, 1, 6, file) != 6) {
            return ERROR_FILE_NOT_READ;
        }
        length = read_u16(h + 4);
    } else {
        if (std::fread(h, 1, 4, file) != 4) {
            return ERROR_FILE_NOT_READ;
        }
        length = read_u32(h);
    }

    if (destination) {
        if (capacity >= 0 && length > capacity) {
            return ERROR_FILE_NOT_READ;
        }
        if (std::fread(destination, 1, length, file) != length && !std::feof(file)) {
            return ERROR_FILE_NOT_READ;
        }
        return 0;
    }

    GfxState* s = gfx_state;
    int32_t result = 0;
    gfx_auto_lock();
    const uint64_t screen_bytes = static_cast<uint64_t>(s->height) * static_cast<uint64_t>(s->pitch);
    const size_t count = static_cast<size_t>(length < screen_bytes ? length : screen_bytes);
    if (std::fread(s->line_table[0], 1, count, file) != count && !std::feof(file)) {
        result = ERROR_FILE_NOT_READ;
    }
    if (s->line_table[0] == s->visible_page) {
        mark_all_rows_dirty();
    }
    if (!std::feof(file)) {
        (void)!std::fread(s->palette, 1, RAW_PALETTE_SIZE, file);
        send_palette();
    }
    gfx_auto_unlock();
    return result;
}

// A NUL-terminated copy of a string's text for fopen; null when out of memory.
char* file_name_copy(const StringDesc* name) {
    int32_t length = name && name->data ? name->length & STRING_LENGTH_MASK : 0;
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (copy) {
        if (length > 0) {
            std::memcpy(copy, name->data, static_cast<size_t>(length));
        }
        copy[length] = '\0';
    }
    return copy;
}

// Opens the named file for reading; sets *result to 2 (or 4) when that fails.
FILE* open_file(const StringDesc* name, int32_t* result) {
    char* path = file_name_copy(name);
    if (!path) {
        *result = ERROR_OUT_OF_MEMORY;
        return nullptr;
    }
    FILE* file = std::fopen(path, "rb");
    std::free(path);
    *result = file ? 0 : ERROR_FILE_NOT_OPENED;
    return file;
}

int32_t load_file(StringDesc* file_name, ImageBuffer* destination, int64_t capacity) {
    int32_t result;
    FILE* file = nullptr;
    if (!destination && !gfx_state) {
        result = ERROR_ILLEGAL_CALL;
    } else if ((file = open_file(file_name, &result)) != nullptr) {
        set_target(nullptr);
        const int first = std::fgetc(file);
        if (first == 'B') {
            std::rewind(file);
            result = decode_bmp(file, destination, capacity);
        } else if (first == 0xFD || first == 0xFE) {
            result = load_raw(file, first, destination, capacity);
        } else {
            result = ERROR_FILE_NOT_READ;
        }
    }
    if (file) {
        std::fclose(file);
    }
    release_temp_string(file_name);
    return set_error_number(result);
}

}  // namespace

int32_t load_bmp_stream(FILE* file, ImageBuffer* destination) {
    return decode_bmp(file, destination, -1);
}

int32_t load_bmp(StringDesc* file_name, ImageBuffer* destination) {
    return load_file(file_name, destination, -1);
}

int32_t load_bmp_bounded(StringDesc* file_name, ImageBuffer* destination, int32_t capacity) {
    return load_file(file_name, destination, capacity < 0 ? 0 : capacity);
}

int32_t bmp_file_size(StringDesc* file_name, int32_t* width, int32_t* height) {
    int32_t result;
    FILE* file = open_file(file_name, &result);
    if (file) {
        BmpHeader header;
        result = read_bmp_header(file, &header);
        if (result == 0 && (!fits_image_header(header) || header.height < 0)) {
            result = ERROR_FILE_NOT_READ;
        }
        if (result == 0) {
            *width = header.width;
            *height = header.height;
        }
        std::fclose(file);
    }
    return set_error_number(result);
}
