// Windows and OS/2 bitmaps and raw memory images, loaded onto the work page or into an
// ImageBuffer in the current mode's pixel format.
//
// Bitmaps: info headers of 12 (OS/2 1.x), 16 and 64 (OS/2 2.x), 40, 52, 56, 108 and 124 bytes;
// 1, 2, 4, 8, 16, 24 and 32 bits per pixel; uncompressed rows, run-length encoded 8- and 4-bit
// pixels, and colour masks (any contiguous masks) for 16-, 24- and 32-bit pixels; rows stored
// bottom first or, with a negative height, top first.
#include "gfx/bmp.h"

#include <cstdlib>
#include <cstring>

#include "gfx/image.h"
#include "gfx/palette.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

constexpr uint32_t BMP_FILE_HEADER_SIZE = 14;
constexpr uint32_t BMP_FILE_TYPE = 0x4D42;  // "BM"
constexpr uint32_t BMP_CORE_HEADER_SIZE = 12;
constexpr uint32_t BMP_OS2_SHORT_HEADER_SIZE = 16;
constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
constexpr uint32_t BMP_RGB_MASKS_HEADER_SIZE = 52;   // the 40-byte header and three masks
constexpr uint32_t BMP_RGBA_MASKS_HEADER_SIZE = 56;  // and an alpha mask
constexpr uint32_t BMP_OS2_HEADER_SIZE = 64;
constexpr uint32_t BMP_V4_HEADER_SIZE = 108;
constexpr uint32_t BMP_V5_HEADER_SIZE = 124;  // the largest
constexpr uint32_t BMP_MAX_PALETTE_ENTRIES = 256;
constexpr uint32_t BMP_COMPRESSION_NONE = 0;
constexpr uint32_t BMP_COMPRESSION_RLE8 = 1;
constexpr uint32_t BMP_COMPRESSION_RLE4 = 2;
constexpr uint32_t BMP_COMPRESSION_BITFIELDS = 3;
constexpr uint32_t BMP_COMPRESSION_ALPHA_BITFIELDS = 6;
constexpr int32_t BMP_MAX_WIDTH = 1 << 24;  // keeps every row size well inside 32 bits
constexpr int32_t IMAGE_MAX_WIDTH = 4095;   // what an ImageBuffer header can hold
constexpr int32_t IMAGE_MAX_HEIGHT = 32767;
constexpr int32_t RAW_PALETTE_SIZE = 1024;
constexpr size_t SOURCE_BUFFER_SIZE = 64 * 1024;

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

// What the headers say, checked, and the palette that follows them.
struct BmpInfo {
    uint32_t data_offset;
    int32_t width;
    int32_t rows;  // the height's magnitude
    bool top_down;
    uint32_t bits;
    uint32_t compression;
    uint32_t masks[3];  // red, green, blue
    uint32_t palette_entries;
    uint32_t palette[BMP_MAX_PALETTE_ENTRIES];  // in the GfxState.palette packing
};

// A channel mask taken apart: the value (pixel and mask) shr shift lies in 0..max.
struct Channel {
    uint32_t mask;
    uint32_t shift;
    uint32_t max;
};

Channel channel_of(uint32_t mask) {
    Channel c{mask, 0, 0};
    if (mask) {
        while (!((mask >> c.shift) & 1)) {
            ++c.shift;
        }
        c.max = mask >> c.shift;
    }
    return c;
}

bool is_contiguous(uint32_t mask) {
    const uint32_t max = channel_of(mask).max;
    return (max & (max + 1)) == 0;
}

// Scales a channel value of 0..max to 0..255, rounding to the nearest (a 5-bit 31 is 255).
uint32_t scale_to_8_bits(uint32_t value, uint32_t max) {
    return max ? static_cast<uint32_t>((static_cast<uint64_t>(value) * 255 + max / 2) / max) : 0;
}

// Reads n bytes, skipping them when out is null; false at the end of the file.
bool read_or_skip(FILE* file, uint8_t* out, size_t n) {
    if (out) {
        return std::fread(out, 1, n, file) == n;
    }
    uint8_t scratch[256];
    while (n > 0) {
        const size_t step = n < sizeof scratch ? n : sizeof scratch;
        if (std::fread(scratch, 1, step, file) != step) {
            return false;
        }
        n -= step;
    }
    return true;
}

bool valid_depth_and_compression(const BmpInfo& info) {
    switch (info.compression) {
        case BMP_COMPRESSION_NONE:
            return info.bits == 1 || info.bits == 2 || info.bits == 4 || info.bits == 8 || info.bits == 16 ||
                   info.bits == 24 || info.bits == 32;
        case BMP_COMPRESSION_RLE8:
            return info.bits == 8 && !info.top_down;
        case BMP_COMPRESSION_RLE4:
            return info.bits == 4 && !info.top_down;
        case BMP_COMPRESSION_BITFIELDS:
            return info.bits == 16 || info.bits == 24 || info.bits == 32;
        default:
            return false;
    }
}

// Reads the file header, the info header, the colour masks and the palette, and leaves the file
// at the first byte of the pixels. Returns 0 or 3 (short read, not a bitmap, or a form this
// loader does not read: embedded JPEG or PNG, 64 bits per pixel, Huffman or 24-bit run-length
// coding, masks that are not contiguous).
int32_t read_bmp_info(FILE* file, BmpInfo* info) {
    uint8_t h[BMP_FILE_HEADER_SIZE + BMP_V5_HEADER_SIZE] = {};
    if (!read_or_skip(file, h, BMP_FILE_HEADER_SIZE + 4) || read_u16(h) != BMP_FILE_TYPE) {
        return ERROR_FILE_NOT_READ;
    }
    const uint32_t header_size = read_u32(h + BMP_FILE_HEADER_SIZE);
    switch (header_size) {
        case BMP_CORE_HEADER_SIZE:
        case BMP_OS2_SHORT_HEADER_SIZE:
        case BMP_INFO_HEADER_SIZE:
        case BMP_RGB_MASKS_HEADER_SIZE:
        case BMP_RGBA_MASKS_HEADER_SIZE:
        case BMP_OS2_HEADER_SIZE:
        case BMP_V4_HEADER_SIZE:
        case BMP_V5_HEADER_SIZE:
            break;
        default:
            return ERROR_FILE_NOT_READ;
    }
    uint8_t* ih = h + BMP_FILE_HEADER_SIZE;  // the info header, zero beyond its size
    if (!read_or_skip(file, ih + 4, header_size - 4)) {
        return ERROR_FILE_NOT_READ;
    }
    info->data_offset = read_u32(h + 10);
    int64_t height;
    uint32_t colours_used = 0;
    uint32_t entry_size = 4;
    if (header_size == BMP_CORE_HEADER_SIZE) {
        info->width = static_cast<int32_t>(read_u16(ih + 4));
        height = read_u16(ih + 6);
        info->bits = read_u16(ih + 10);
        info->compression = BMP_COMPRESSION_NONE;
        entry_size = 3;
    } else {
        info->width = static_cast<int32_t>(read_u32(ih + 4));
        height = static_cast<int32_t>(read_u32(ih + 8));
        info->bits = read_u16(ih + 14);
        info->compression = read_u32(ih + 16);
        colours_used = read_u32(ih + 32);
        // OS/2 2.x numbers its own codings 3 (Huffman) and 4 (24-bit run lengths) without masks.
        if (header_size == BMP_OS2_HEADER_SIZE && info->compression >= BMP_COMPRESSION_BITFIELDS) {
            return ERROR_FILE_NOT_READ;
        }
    }
    info->top_down = height < 0;
    if (height < -static_cast<int64_t>(INT32_MAX)) {
        return ERROR_FILE_NOT_READ;  // -2^31 rows has no magnitude in 32 bits
    }
    info->rows = static_cast<int32_t>(height < 0 ? -height : height);
    if (info->width <= 0 || info->width > BMP_MAX_WIDTH) {
        return ERROR_FILE_NOT_READ;
    }

    // Colour masks: inside headers of 52 bytes and more, after a 40-byte one. Alpha masks are
    // read past; the fourth byte of a pixel is never stored.
    uint32_t masks_after_header = 0;
    if (info->compression == BMP_COMPRESSION_ALPHA_BITFIELDS) {
        info->compression = BMP_COMPRESSION_BITFIELDS;
        masks_after_header = header_size == BMP_INFO_HEADER_SIZE ? 16 : 0;
    } else if (info->compression == BMP_COMPRESSION_BITFIELDS) {
        masks_after_header = header_size == BMP_INFO_HEADER_SIZE ? 12 : 0;
    }
    if (!valid_depth_and_compression(*info)) {
        return ERROR_FILE_NOT_READ;
    }
    uint8_t* masks = ih + BMP_INFO_HEADER_SIZE;  // where both forms keep them in h
    if (masks_after_header && !read_or_skip(file, masks, masks_after_header)) {
        return ERROR_FILE_NOT_READ;
    }
    if (info->compression == BMP_COMPRESSION_BITFIELDS) {
        for (int i = 0; i < 3; ++i) {
            info->masks[i] = read_u32(masks + 4 * i);
            if (!is_contiguous(info->masks[i]) || (info->bits < 32 && (info->masks[i] >> info->bits) != 0)) {
                return ERROR_FILE_NOT_READ;
            }
        }
    } else if (info->bits == 16) {
        info->masks[0] = 0x7C00;  // 5-5-5
        info->masks[1] = 0x03E0;
        info->masks[2] = 0x001F;
    } else {
        info->masks[0] = 0x00FF0000;
        info->masks[1] = 0x0000FF00;
        info->masks[2] = 0x000000FF;
    }

    // The palette follows, as many entries as the colours-used field says (none saying all for
    // 8 bits and fewer) and as fit before the pixel data. For more bits, a palette with no
    // count is whatever lies before the pixels. Entries beyond 256 are skipped.
    const uint64_t palette_start = BMP_FILE_HEADER_SIZE + header_size + masks_after_header;
    if (info->data_offset < BMP_FILE_HEADER_SIZE + header_size) {
        return ERROR_FILE_NOT_READ;
    }
    const uint64_t room = info->data_offset > palette_start ? (info->data_offset - palette_start) / entry_size : 0;
    uint64_t entries = colours_used;
    if (info->bits <= 8 && entries == 0) {
        entries = uint64_t{1} << info->bits;
    } else if (entries == 0) {
        entries = room;
    }
    if (entries > room) {
        entries = room;
    }
    info->palette_entries =
        entries < BMP_MAX_PALETTE_ENTRIES ? static_cast<uint32_t>(entries) : BMP_MAX_PALETTE_ENTRIES;
    for (uint32_t i = 0; i < info->palette_entries; ++i) {
        uint8_t entry[4];
        if (!read_or_skip(file, entry, entry_size)) {
            return ERROR_FILE_NOT_READ;
        }
        info->palette[i] = entry[2] | (entry[1] << 8) | (entry[0] << 16);
    }
    // Skip the entries beyond 256, then whatever lies between the palette and the pixels. A
    // data offset that points into the masks or the palette means the pixels follow them.
    const uint64_t pixels_start = palette_start + entries * entry_size;
    if (!read_or_skip(file, nullptr, (entries - info->palette_entries) * entry_size) ||
        (info->data_offset > pixels_start && !read_or_skip(file, nullptr, info->data_offset - pixels_start))) {
        return ERROR_FILE_NOT_READ;
    }
    return 0;
}

bool fits_image_header(const BmpInfo& info) {
    return info.width <= IMAGE_MAX_WIDTH && info.rows <= IMAGE_MAX_HEIGHT;
}

// Bytes of an ImageBuffer holding the bitmap in the current mode.
int64_t image_bytes(const BmpInfo& info) {
    return IMAGE_HEADER_SIZE + static_cast<int64_t>(info.width) * info.rows * gfx_state->bytes_per_pixel;
}

// The file's bytes, read in large blocks: one row of pixels at a time may be asked for, or a
// couple of bytes of run-length codes.
struct ByteSource {
    FILE* file;
    uint8_t* buffer;
    size_t size;
    size_t start;
    size_t end;
};

// Points *bytes at the next count bytes (count <= size) and returns how many there are: fewer
// than count only at the end of the file.
size_t take_bytes(ByteSource* source, size_t count, const uint8_t** bytes) {
    if (source->end - source->start < count) {
        const size_t kept = source->end - source->start;
        std::memmove(source->buffer, source->buffer + source->start, kept);
        source->start = 0;
        source->end = kept + std::fread(source->buffer + kept, 1, source->size - kept, source->file);
    }
    const size_t available = source->end - source->start;
    const size_t taken = available < count ? available : count;
    *bytes = source->buffer + source->start;
    source->start += taken;
    return taken;
}

// Converts a row of the file into the destination pixels. For files of 8 bits and fewer the
// source holds one palette index per byte; otherwise it is the file's row.
struct RowConverter {
    void (*convert)(const RowConverter* converter, const uint8_t* source, uint8_t* destination, int32_t count);
    uint32_t source_bytes;  // per pixel, for files with colour masks
    Channel channels[3];    // red, green, blue
    uint8_t scale[3][256];  // channel value to 8 bits, for channels of 8 bits or fewer
};

// The row conversions: palette indices or b, g, r triples into the mode's pixels. Indices are
// looked up in the active palette.

void indexed_to_8(const RowConverter*, const uint8_t* source, uint8_t* destination, int32_t count) {
    const uint8_t mask = static_cast<uint8_t>(gfx_state->color_mask);
    for (int32_t i = 0; i < count; ++i) {
        destination[i] = source[i] & mask;
    }
}

void indexed_to_16(const RowConverter*, const uint8_t* source, uint8_t* destination, int32_t count) {
    const uint32_t* palette = gfx_state->palette;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = palette[source[i]];
        store_u16(destination + i * 2, ((p >> 5) & 0x7E0) | ((p >> 19) & 0x1F) | ((p << 8) & 0xF800));
    }
}

void indexed_to_32(const RowConverter*, const uint8_t* source, uint8_t* destination, int32_t count) {
    const uint32_t* palette = gfx_state->palette;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = palette[source[i]];
        store_u32(destination + static_cast<size_t>(i) * 4, ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
    }
}

uint32_t rgb_to_565(uint32_t r, uint32_t g, uint32_t b) {
    return (b >> 3) | ((g << 3) & 0x7E0) | ((r >> 3) << 11);
}

void rgb24_to_16(const RowConverter*, const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* s = source + static_cast<size_t>(i) * 3;
        store_u16(destination + i * 2, rgb_to_565(s[2], s[1], s[0]));
    }
}

// Four pixels at a time from three little-endian words: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
void rgb24_to_32(const RowConverter*, const uint8_t* source, uint8_t* destination, int32_t count) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32_t w[3];
        std::memcpy(w, source + static_cast<size_t>(i) * 3, 12);
        const uint32_t p[4] = {w[0] & 0xFFFFFF, (w[0] >> 24) | ((w[1] & 0xFFFF) << 8),
                               (w[1] >> 16) | ((w[2] & 0xFF) << 16), w[2] >> 8};
        std::memcpy(destination + static_cast<size_t>(i) * 4, p, 16);
    }
    for (; i < count; ++i) {
        const uint8_t* s = source + static_cast<size_t>(i) * 3;
        store_u32(destination + static_cast<size_t>(i) * 4, s[0] | (s[1] << 8) | (s[2] << 16));
    }
}

void rgb24_to_32_ssse3(const RowConverter*, const uint8_t* source, uint8_t* destination, int32_t count) {
    ssse3_rgb24_to_32(source, destination, count);
}

// 32-bit files with the plain masks: b, g, r and an unused byte per pixel.
void rgb32_to_16(const RowConverter*, const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* s = source + static_cast<size_t>(i) * 4;
        store_u16(destination + i * 2, rgb_to_565(s[2], s[1], s[0]));
    }
}

void rgb32_to_32(const RowConverter*, const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t p;
        std::memcpy(&p, source + static_cast<size_t>(i) * 4, 4);
        store_u32(destination + static_cast<size_t>(i) * 4, p & 0xFFFFFF);
    }
}

// Any other masks: each channel scaled to 8 bits.
uint32_t channel_to_8_bits(const RowConverter* c, int i, uint32_t pixel) {
    const Channel& ch = c->channels[i];
    const uint32_t value = (pixel & ch.mask) >> ch.shift;
    return ch.max <= 0xFF ? c->scale[i][value] : scale_to_8_bits(value, ch.max);
}

// A 16-, 24- or 32-bit pixel, stored little-endian.
uint32_t masked_pixel(const RowConverter* c, const uint8_t* s) {
    uint32_t p = s[0] | (s[1] << 8);
    if (c->source_bytes > 2) {
        p |= s[2] << 16;
    }
    if (c->source_bytes > 3) {
        p |= static_cast<uint32_t>(s[3]) << 24;
    }
    return p;
}

void masked_to_16(const RowConverter* c, const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = masked_pixel(c, source + static_cast<size_t>(i) * c->source_bytes);
        store_u16(destination + i * 2,
                  rgb_to_565(channel_to_8_bits(c, 0, p), channel_to_8_bits(c, 1, p), channel_to_8_bits(c, 2, p)));
    }
}

void masked_to_32(const RowConverter* c, const uint8_t* source, uint8_t* destination, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = masked_pixel(c, source + static_cast<size_t>(i) * c->source_bytes);
        store_u32(destination + static_cast<size_t>(i) * 4,
                  channel_to_8_bits(c, 2, p) | (channel_to_8_bits(c, 1, p) << 8) | (channel_to_8_bits(c, 0, p) << 16));
    }
}

// Chooses the conversion for the file and the mode; false for a direct-colour file in a mode
// with one byte per pixel.
bool choose_conversion(const BmpInfo& info, int32_t bytes_per_pixel, RowConverter* c) {
    if (info.bits <= 8) {
        c->convert = bytes_per_pixel == 1 ? indexed_to_8 : bytes_per_pixel == 2 ? indexed_to_16 : indexed_to_32;
        return true;
    }
    if (bytes_per_pixel == 1) {
        return false;
    }
    const bool plain = info.masks[0] == 0x00FF0000 && info.masks[1] == 0x0000FF00 && info.masks[2] == 0x000000FF;
    if (plain && info.bits == 24) {
        c->convert = bytes_per_pixel == 2 ? rgb24_to_16 : simd_level() >= SIMD_SSSE3 ? rgb24_to_32_ssse3 : rgb24_to_32;
        return true;
    }
    if (plain && info.bits == 32) {
        c->convert = bytes_per_pixel == 2 ? rgb32_to_16 : rgb32_to_32;
        return true;
    }
    c->convert = bytes_per_pixel == 2 ? masked_to_16 : masked_to_32;
    c->source_bytes = info.bits / 8;
    for (int i = 0; i < 3; ++i) {
        c->channels[i] = channel_of(info.masks[i]);
        for (uint32_t v = 0; v <= c->channels[i].max && v <= 0xFF; ++v) {
            c->scale[i][v] = static_cast<uint8_t>(scale_to_8_bits(v, c->channels[i].max));
        }
    }
    return true;
}

// Where converted rows go: an ImageBuffer's rows, or the work page's rows that lie on the screen.
struct RowSink {
    const RowConverter* converter;
    uint8_t* image;  // the destination's pixels, or null for the screen
    int32_t width;
    int32_t bytes_per_pixel;
    int32_t visible_rows;     // rows that are stored (all of them for an image)
    int32_t visible_columns;  // pixels stored of each row
};

// Stores the image's row y (counted from the top); rows below the screen are dropped.
void store_row(const RowSink& sink, int64_t y, const uint8_t* source) {
    if (y < 0 || y >= sink.visible_rows) {
        return;
    }
    uint8_t* destination = sink.image ? sink.image + static_cast<size_t>(y) * static_cast<size_t>(sink.width) *
                                                         static_cast<size_t>(sink.bytes_per_pixel)
                                      : gfx_state->line_table[y];
    sink.converter->convert(sink.converter, source, destination, sink.visible_columns);
}

// Image row of the file's n-th row.
int64_t image_row(const BmpInfo& info, int64_t n) {
    return info.top_down ? n : info.rows - 1 - n;
}

// Uncompressed rows. A short read ends the load with 3; the rows read before it stay.
int32_t decode_rows(const BmpInfo& info, ByteSource* source, const RowSink& sink, uint8_t* indices) {
    const size_t row_bytes = ((static_cast<size_t>(info.width) * info.bits + 31) / 32) * 4;
    const size_t data_bytes = (static_cast<size_t>(info.width) * info.bits + 7) / 8;
    for (int64_t n = 0; n < info.rows; ++n) {
        const uint8_t* row;
        // The padding of the last row may be missing at the end of the file.
        if (take_bytes(source, row_bytes, &row) < data_bytes) {
            return ERROR_FILE_NOT_READ;
        }
        const int64_t y = image_row(info, n);
        if (y >= sink.visible_rows) {
            continue;
        }
        if (info.bits < 8) {
            const uint32_t bits = info.bits;
            const uint32_t per_byte = 8 / bits;
            const uint32_t low = (1u << bits) - 1;
            for (int32_t x = 0; x < sink.visible_columns; ++x) {
                const uint32_t byte = row[static_cast<uint32_t>(x) / per_byte];
                indices[x] = static_cast<uint8_t>((byte >> (8 - bits - (x % per_byte) * bits)) & low);
            }
            row = indices;
        }
        store_row(sink, y, row);
    }
    return 0;
}

// Rows that run-length codes never reach: every pixel palette index 0. Stores the file's rows
// first .. last - 1.
void store_blank_rows(const BmpInfo& info, const RowSink& sink, int64_t first, int64_t last, const uint8_t* zeros) {
    // Bottom-up: file row n is image row rows - 1 - n; only rows on the screen are visited.
    int64_t top = info.rows - last;
    int64_t bottom = info.rows - 1 - first;
    if (bottom >= sink.visible_rows) {
        bottom = sink.visible_rows - 1;
    }
    for (int64_t y = top < 0 ? 0 : top; y <= bottom; ++y) {
        store_row(sink, y, zeros);
    }
}

// Run-length encoded 8- and 4-bit pixels: pairs of a count and a colour (two alternating
// indices for 4 bits), or a zero and an escape: 0 end of line, 1 end of bitmap, 2 a move
// right and up by the next two bytes, 3 and more that many pixels as they stand, padded to
// a whole number of 16-bit words. Runs may reach into the row's padding (the width of an
// uncompressed row, as some encoders code whole padded rows); what falls there is dropped. A run
// or a move beyond that, or beyond the image, is malformed.
int32_t decode_run_lengths(const BmpInfo& info, ByteSource* source, const RowSink& sink, uint8_t* row,
                           const uint8_t* zeros) {
    const bool four = info.bits == 4;
    const int64_t width =
        static_cast<int64_t>((static_cast<uint64_t>(info.width) * info.bits + 31) / 32) * 32 / info.bits;
    const size_t row_size = static_cast<size_t>(sink.visible_columns);
    int64_t n = 0;  // the file's row
    int64_t x = 0;
    std::memset(row, 0, row_size);
    const auto put = [&](int64_t at, uint8_t index) {
        if (at < sink.visible_columns) {
            row[at] = index;
        }
    };
    const auto end_row = [&]() {
        if (n < info.rows) {
            store_row(sink, image_row(info, n), row);
            std::memset(row, 0, row_size);
        }
    };
    for (;;) {
        const uint8_t* code;
        if (take_bytes(source, 2, &code) < 2) {
            // The codes end without the end of the bitmap. The row under way keeps the pixels read
            // into it; a file whose codes covered the last row to its end lacks only the end
            // marks and is taken whole, any other is cut short.
            const bool complete = n >= info.rows || (n == info.rows - 1 && x >= info.width);
            if (x > 0) {
                end_row();
            }
            return complete ? 0 : ERROR_FILE_NOT_READ;
        }
        const uint32_t count = code[0];
        const uint32_t value = code[1];
        if (count > 0) {
            if (n >= info.rows || x + count > width) {
                return ERROR_FILE_NOT_READ;
            }
            for (uint32_t i = 0; i < count; ++i) {
                put(x + i, static_cast<uint8_t>(four ? (i & 1 ? value & 0x0F : value >> 4) : value));
            }
            x += count;
        } else if (value == 0) {  // end of line
            end_row();
            if (n < info.rows) {
                ++n;
            }
            x = 0;
        } else if (value == 1) {  // end of bitmap
            end_row();
            store_blank_rows(info, sink, n + 1, info.rows, zeros);
            return 0;
        } else if (value == 2) {  // move
            const uint8_t* move;
            if (take_bytes(source, 2, &move) < 2) {
                return ERROR_FILE_NOT_READ;
            }
            const int64_t dx = move[0];
            const int64_t dy = move[1];
            if (x + dx > width || n + dy > info.rows) {
                return ERROR_FILE_NOT_READ;
            }
            if (dy > 0) {
                end_row();
                store_blank_rows(info, sink, n + 1, n + dy, zeros);
                n += dy;
            }
            x += dx;
        } else {  // absolute run
            const size_t bytes = four ? (value + 1) / 2 : value;
            const uint8_t* pixels;
            if (take_bytes(source, (bytes + 1) & ~size_t{1}, &pixels) < bytes) {
                return ERROR_FILE_NOT_READ;
            }
            if (n >= info.rows || x + value > width) {
                return ERROR_FILE_NOT_READ;
            }
            for (uint32_t i = 0; i < value; ++i) {
                put(x + i,
                    static_cast<uint8_t>(four ? (i & 1 ? pixels[i / 2] & 0x0F : pixels[i / 2] >> 4) : pixels[i]));
            }
            x += value;
        }
    }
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
    BmpInfo info;
    int32_t result = read_bmp_info(file, &info);
    if (result != 0) {
        return result;
    }
    // A header is written only when it states the image exactly, and only into room for it.
    if (destination && (!fits_image_header(info) || (capacity >= 0 && image_bytes(info) > capacity))) {
        return ERROR_FILE_NOT_READ;
    }
    // A block of the file at least a row long, then room for one row of palette indices and a
    // row of index 0 for rows that run-length codes skip. Taken before anything is written, so
    // that a load without the memory for it leaves the destination as it was.
    const int32_t visible_columns = destination || s->width >= info.width ? info.width : s->width;
    const size_t row_bytes = ((static_cast<size_t>(info.width) * info.bits + 31) / 32) * 4;
    const size_t block = row_bytes > SOURCE_BUFFER_SIZE ? row_bytes : SOURCE_BUFFER_SIZE;
    const size_t columns = static_cast<size_t>(visible_columns);
    uint8_t* memory = static_cast<uint8_t*>(std::malloc(block + 2 * columns + 1));
    if (!memory) {
        return ERROR_OUT_OF_MEMORY;
    }

    if (!destination) {
        set_target(nullptr);
    }

    const int32_t bpp = s->bytes_per_pixel;
    RowConverter converter;
    if (!choose_conversion(info, bpp, &converter)) {
        std::free(memory);
        return ERROR_ILLEGAL_CALL;
    }
    RowSink sink{&converter, destination ? image_pixels(destination) : nullptr, info.width, bpp, info.rows, info.width};
    if (!destination) {
        sink.visible_rows = s->height < info.rows ? s->height : info.rows;
        sink.visible_columns = visible_columns;
    }
    // Only a load that goes ahead changes the destination: a refused one leaves it as it was.
    if (destination) {
        destination->width_x8 = static_cast<int16_t>(info.width << 3);
        destination->height = static_cast<int16_t>(info.rows);
    }
    ByteSource source{file, memory, block, 0, 0};
    uint8_t* indices = memory + block;
    uint8_t* zeros = indices + columns;
    std::memset(zeros, 0, columns);

    gfx_auto_lock();
    mem_copy(s->palette, info.palette, info.palette_entries * 4);
    send_palette();
    if (info.compression == BMP_COMPRESSION_RLE8 || info.compression == BMP_COMPRESSION_RLE4) {
        result = decode_run_lengths(info, &source, sink, indices, zeros);
    } else {
        result = decode_rows(info, &source, sink, indices);
    }
    if (s->line_table[0] == s->visible_page) {
        mark_all_rows_dirty();
    }
    gfx_auto_unlock();
    std::free(memory);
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
        // A file shorter than its length is cut short: the bytes read stay, and the load says so.
        return std::fread(destination, 1, length, file) == length ? 0 : ERROR_FILE_NOT_READ;
    }

    GfxState* s = gfx_state;
    int32_t result = 0;
    gfx_auto_lock();
    const uint64_t screen_bytes = static_cast<uint64_t>(s->height) * static_cast<uint64_t>(s->pitch);
    const size_t count = static_cast<size_t>(length < screen_bytes ? length : screen_bytes);
    if (std::fread(s->line_table[0], 1, count, file) != count) {
        result = ERROR_FILE_NOT_READ;  // cut short (or unreadable): the bytes read stay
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
        BmpInfo info;
        result = read_bmp_info(file, &info);
        if (result == 0 && !fits_image_header(info)) {
            result = ERROR_FILE_NOT_READ;
        }
        if (result == 0) {
            *width = info.width;
            *height = info.rows;
        }
        std::fclose(file);
    }
    release_temp_string(file_name);
    return set_error_number(result);
}
