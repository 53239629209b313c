// The sequential reader of data tables: one global read position that each read moves past
// the next item, following link records from row to row.
#include "runtime/data.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

const uint8_t* data_position = nullptr;

namespace {

int16_t load_tag(const uint8_t* at) {
    uint16_t tag;
    std::memcpy(&tag, at, sizeof tag);
    return static_cast<int16_t>(tag);
}

// atof of `length` bytes of text that need not be followed by a NUL: the text is copied into
// a NUL-terminated buffer first. Text items carry their own NUL, and atof stops at the first
// NUL anyway, so the result is the same as atof on the item itself.
double atof_bounded(const char* text, int32_t length) {
    char local[128];
    char* copy = local;
    if (length >= static_cast<int32_t>(sizeof local)) {
        copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (copy == nullptr) {
            // No room for a long copy: a number never needs more than the local buffer holds
            // short of thousands of leading zeros.
            copy = local;
            length = static_cast<int32_t>(sizeof local) - 1;
        }
    }
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    double value = std::atof(copy);
    if (copy != local) {
        std::free(copy);
    }
    return value;
}

}  // namespace

void set_data_position(const void* position) {
    data_position = static_cast<const uint8_t*>(position);
}

int32_t read_data_length() {
    if (data_position == nullptr) {
        return 0;
    }
    int16_t tag = load_tag(data_position);
    data_position += 2;
    while (tag == DATA_TAG_LINK) {
        uintptr_t link;
        std::memcpy(&link, data_position, sizeof link);
        data_position = reinterpret_cast<const uint8_t*>(link);
        if (data_position == nullptr) {
            return 0;
        }
        tag = load_tag(data_position);
        data_position += 2;
    }
    return tag;
}

void read_data_float(float* out) {
    float value = 0.0f;
    int32_t length = read_data_length();
    if (length == DATA_TAG_INTEGER) {
        uint32_t integer;
        std::memcpy(&integer, data_position, sizeof integer);
        data_position += sizeof integer;
        value = static_cast<float>(integer);
    } else if (length > 0) {
        value = static_cast<float>(parse_number_text(reinterpret_cast<const char*>(data_position), length));
        data_position += length + 1;
    } else if (length < 0) {
        // A tag that no table holds: the table is damaged, so the reading stops here rather
        // than stepping backwards through memory.
        data_position = nullptr;
    }
    if (out != nullptr) {
        *out = value;
    }
}

double parse_number_text(const char* text, int32_t length) {
    if (text == nullptr) {
        return 0.0;
    }
    int32_t skipped = 0;
    while (skipped < length && text[skipped] == ' ') {
        skipped++;
    }
    const char* start = text + skipped;
    int32_t rest = length - skipped;
    if (rest <= 0) {
        return 0.0;
    }
    if (rest > 1 && start[0] == '&') {
        int32_t base = 0;
        switch (start[1]) {
            case 'B':
            case 'b':
                base = 2;
                break;
            case 'H':
            case 'h':
                base = 16;
                break;
            case 'O':
            case 'o':
                base = 8;
                break;
            default:
                break;
        }
        if (base != 0) {
            return static_cast<double>(parse_radix_digits(start + 2, rest - 2, base));
        }
    }
    return atof_bounded(start, rest);
}

int32_t parse_radix_digits(const char* text, int32_t length, int32_t base) {
    if (text == nullptr || length <= 0 || (base != 2 && base != 8 && base != 16)) {
        return 0;
    }
    // Unsigned arithmetic: the value wraps around at 32 bits. Digits are not checked; a
    // character outside the base adds whatever value the rule below gives it.
    uint32_t value = 0;
    for (int32_t i = 0; i < length; i++) {
        int32_t c = static_cast<unsigned char>(text[i]);
        int32_t digit = c - '0';
        if (base == 16 && digit > 9) {
            digit = c - 55;
            if (digit > 16) {
                digit -= 32;
            }
        }
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}
