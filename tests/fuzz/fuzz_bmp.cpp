// Fuzzes the bitmap loader. The first byte chooses the mode's pixel size (1, 2 or 4 bytes, in a
// 64 x 48 mode) and where the image goes:
//   0 onto the screen, from a named file (which also goes through bmp_file_size);
//   1 into an ImageBuffer of a capacity that the next two bytes give, by load_bmp_bounded;
//   2 into an ImageBuffer sized from the file's own header, by load_bmp_stream;
//   3 onto the screen, from a stream.
// The rest of the input is the file. Buffers are heap blocks of exactly the size the loader may
// fill, so a write past them is caught; a successful load must state a width and height whose
// pixels fit in the buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/bmp.h"
#include "gfx/state.h"
#include "runtime/strings.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/gfx/recording_driver.h"

namespace {

constexpr int32_t MODE_DEPTHS[] = {8, 16, 32};
constexpr int32_t MODE_WIDTH = 64;
constexpr int32_t MODE_HEIGHT = 48;
// Header-sized buffers larger than this are not tried: the loader is run, not the allocator.
constexpr int64_t MAX_STREAM_BUFFER = 1 << 22;

// The file of the named-file entries: one per process, so that parallel runs do not meet;
// removed after each input.
const std::string& file_path() {
    static const std::string path = "/tmp/tileview-fuzz-bmp-" + std::to_string(getpid()) + ".bmp";
    return path;
}

void remove_file() {
    std::remove(file_path().c_str());
}

bool write_file(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(file_path().c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

int32_t header_s32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The buffer size that the header states: 4 + width x |height| x bytes per pixel (anything
// above MAX_STREAM_BUFFER when larger), or -1 when the file is too short to say.
int64_t header_buffer_size(const uint8_t* file, size_t size, int32_t bytes_per_pixel) {
    if (size < 26) {
        return -1;
    }
    int64_t width;
    int64_t height;
    if (header_s32(file + 14) == 12) {
        // The short header: 16-bit unsigned width and height.
        width = file[18] | (file[19] << 8);
        height = file[20] | (file[21] << 8);
    } else {
        width = header_s32(file + 18);
        height = header_s32(file + 22);
    }
    width = width < 0 ? -width : width;
    height = height < 0 ? -height : height;
    if (width > MAX_STREAM_BUFFER || height > MAX_STREAM_BUFFER) {
        return MAX_STREAM_BUFFER + 1;  // too large to try, and the product could overflow
    }
    return IMAGE_HEADER_SIZE + width * height * bytes_per_pixel;
}

void check_image(const ImageBuffer* image, int64_t capacity, int32_t bytes_per_pixel) {
    const int64_t width = image->width_x8 / 8;
    const int64_t height = image->height;
    if (image->width_x8 < 0 || height < 0 || IMAGE_HEADER_SIZE + width * height * bytes_per_pixel > capacity) {
        std::abort();
    }
}

FILE* open_stream(const uint8_t* data, size_t size) {
    // An empty buffer cannot back a memory stream; an empty file can.
    if (size == 0) {
        return write_file(data, 0) ? std::fopen(file_path().c_str(), "rb") : nullptr;
    }
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The recording driver stands in for the display, once for the whole run.
    static RecordingDrivers* drivers = new RecordingDrivers();
    (void)drivers;

    FuzzInput in = fuzz_input(data, size);
    const uint8_t choice = fuzz_byte(&in);
    const int32_t depth = MODE_DEPTHS[choice % 3];
    const int32_t entry = (choice / 3) % 4;
    const int32_t capacity = fuzz_u16(&in);
    const uint8_t* file = data + in.at;
    const size_t file_size = fuzz_take(&in, size);

    if (set_screen_size(MODE_WIDTH, MODE_HEIGHT, depth, 1, 0, 0) != 0) {
        std::abort();
    }
    const int32_t bytes_per_pixel = gfx_state->bytes_per_pixel;

    switch (entry) {
        case 0:
            if (write_file(file, file_size)) {
                int32_t width = -1;
                int32_t height = -1;
                if (bmp_file_size(wrap_cstring(file_path().c_str(), 0), &width, &height) == 0 &&
                    (width < 1 || width > 4095 || height < 0 || height > 32767)) {
                    std::abort();
                }
                load_bmp(wrap_cstring(file_path().c_str(), 0), nullptr);
            }
            break;
        case 1:
            if (write_file(file, file_size)) {
                // Zeroed: a raw image writes only its own bytes, header included, and what it
                // states is its own (the data as it stands); a bitmap's header is the loader's.
                ImageBuffer* image = static_cast<ImageBuffer*>(std::calloc(capacity > 0 ? capacity : 1, 1));
                if (load_bmp_bounded(wrap_cstring(file_path().c_str(), 0), image, capacity) == 0 && file_size > 0 &&
                    file[0] == 'B') {
                    check_image(image, capacity, bytes_per_pixel);
                }
                std::free(image);
            }
            break;
        case 2: {
            const int64_t buffer_size = header_buffer_size(file, file_size, bytes_per_pixel);
            if (buffer_size < IMAGE_HEADER_SIZE || buffer_size > MAX_STREAM_BUFFER) {
                break;
            }
            FILE* stream = open_stream(file, file_size);
            if (stream) {
                ImageBuffer* image = static_cast<ImageBuffer*>(std::malloc(static_cast<size_t>(buffer_size)));
                if (load_bmp_stream(stream, image) == 0) {
                    check_image(image, buffer_size, bytes_per_pixel);
                }
                std::free(image);
                std::fclose(stream);
            }
            break;
        }
        default: {
            FILE* stream = open_stream(file, file_size);
            if (stream) {
                load_bmp_stream(stream, nullptr);
                std::fclose(stream);
            }
            break;
        }
    }
    // Reset: the next input starts from a fresh mode; the driver log is not needed, and no file
    // is left behind should a later input end the process.
    remove_file();
    set_screen_mode(0, 0, 0, 0, 0);
    driver_calls.clear();
    return 0;
}
