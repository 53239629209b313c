// Dynamic arrays: (re)allocation with run-time bounds, zero-filled, and release.
#include "runtime/arrays.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>

#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

// Elements in the storage of an allocated descriptor.
int64_t stored_element_count(const ArrayDesc* desc) {
    // Returns 0 when the dimension count is out of range, or when any running product is 0 or
    // negative or exceeds INT32_MAX, so a caller that loops over the count never runs on nonsense.
    int32_t dimensions = desc->dimension_count;
    if (dimensions < 1 || dimensions > ARRAY_MAX_DIMENSIONS) {
        return 0;
    }
    int64_t count = 1;
    for (int32_t k = 0; k < dimensions; k++) {
        count *= desc->dimensions[k].element_count;
        if (count <= 0 || count > INT32_MAX) {
            return 0;
        }
    }
    return count;
}

// Minus the linear index of the lower bounds, in pointer-wide wrapping arithmetic: the
// all-zero element may lie far outside the block, and only its address matters.
uintptr_t origin_offset_wide(int32_t count, const int32_t* lowers, const int32_t* uppers) {
    if (count < 1) {
        return 0;
    }
    auto wide = [](int32_t value) { return static_cast<uintptr_t>(static_cast<intptr_t>(value)); };
    uintptr_t a = 0;
    // Horner's rule over the lower bounds. For bounds 1..3 and 2..5, a becomes (0 + 1) * 4 = 4,
    // and the result is -4 - 2 = -6, minus the linear index of element (1, 2).
    for (int32_t k = 0; k + 1 < count; k++) {
        a = (a + wide(lowers[k])) * (wide(uppers[k + 1]) - wide(lowers[k + 1]) + 1);
    }
    return 0 - a - wide(lowers[count - 1]);
}

}  // namespace

int32_t array_element_total(int32_t count, const int32_t* lowers, const int32_t* uppers) {
    if (count < 1) {
        return 0;
    }
    int64_t total = 1;
    for (int32_t k = 0; k < count; k++) {
        // An empty dimension (upper below lower) gives 0 elements. Checking after each product
        // keeps the int64 from overflowing, since every factor is at most 2^32.
        int64_t elements = static_cast<int64_t>(uppers[k]) - lowers[k] + 1;
        if (elements <= 0) {
            return 0;
        }
        total *= elements;
        // For example, three dimensions of 2000 elements give 8,000,000,000 after the third
        // product, so the result is -1 and not a truncated count.
        if (total > INT32_MAX) {
            return -1;
        }
    }
    return static_cast<int32_t>(total);
}

int32_t array_origin_offset(int32_t count, const int32_t* lowers, const int32_t* uppers) {
    if (count < 1) {
        return 0;
    }
    uint32_t a = 0;
    // This is the same sum as origin_offset_wide but wraps at 32 bits. Unsigned types make that
    // wrap defined.
    for (int32_t k = 0; k + 1 < count; k++) {
        uint32_t next_count = static_cast<uint32_t>(uppers[k + 1]) - static_cast<uint32_t>(lowers[k + 1]) + 1;
        a = (a + static_cast<uint32_t>(lowers[k])) * next_count;
    }
    return static_cast<int32_t>(0 - a - static_cast<uint32_t>(lowers[count - 1]));
}

int32_t array_alloc(ArrayDesc* desc, int32_t element_size, int32_t has_strings, int32_t dimension_count, ...) {
    if (desc == nullptr || element_size < 1 || dimension_count < 1 || dimension_count > ARRAY_MAX_DIMENSIONS) {
        return set_error_number(ERROR_ILLEGAL_CALL);
    }
    // The old storage goes first, so every failure path below leaves the descriptor without
    // storage.
    if (desc->block != nullptr) {
        if (has_strings) {
            array_free_strings(desc);
        }
        std::free(desc->block);
        desc->block = nullptr;
        desc->data = nullptr;
    }

    int32_t lowers[ARRAY_MAX_DIMENSIONS];
    int32_t uppers[ARRAY_MAX_DIMENSIONS];
    va_list bounds;
    va_start(bounds, dimension_count);
    for (int32_t k = 0; k < dimension_count; k++) {
        lowers[k] = va_arg(bounds, int32_t);
        uppers[k] = va_arg(bounds, int32_t);
        if (lowers[k] > uppers[k]) {
            va_end(bounds);
            return set_error_number(ERROR_ILLEGAL_CALL);
        }
        ArrayDimension& dimension = desc->dimensions[k];
        // The subtraction is unsigned so that wide bounds do not overflow a signed int. A span too
        // large for the block is caught by the total check below.
        dimension.element_count =
            static_cast<int32_t>(static_cast<uint32_t>(uppers[k]) - static_cast<uint32_t>(lowers[k]) + 1);
        dimension.lower_bound = lowers[k];
        dimension.upper_bound = uppers[k];
    }
    va_end(bounds);

    // The element total and the byte size must both fit the descriptor's 32-bit fields; a
    // size that does not is out of memory, never a smaller block.
    int32_t total = array_element_total(dimension_count, lowers, uppers);
    if (total < 0) {
        return set_error_number(ERROR_OUT_OF_MEMORY);
    }
    int64_t size = static_cast<int64_t>(total) * element_size;
    if (size > INT32_MAX) {
        return set_error_number(ERROR_OUT_OF_MEMORY);
    }

    // calloc supplies the zero fill. Null string records then have null data, which
    // array_free_strings skips.
    void* block = std::calloc(static_cast<size_t>(size), 1);
    if (block == nullptr) {
        return set_error_number(ERROR_OUT_OF_MEMORY);
    }
    uintptr_t offset = origin_offset_wide(dimension_count, lowers, uppers);
    desc->block = block;
    // data is the element with all indices 0, at block + offset * element_size. For bounds 1..3
    // and 4-byte elements, the offset is -1, so data is block - 4 and element 1 lands at the
    // block's start.
    desc->data =
        reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(block) + offset * static_cast<uintptr_t>(element_size));
    desc->element_size = element_size;
    desc->total_size = static_cast<int32_t>(size);
    // The dimension count is stored only on success. This keeps stored_element_count in step with
    // the block that was actually allocated.
    desc->dimension_count = dimension_count;
    return set_error_number(ERROR_NONE);
}

void array_free(ArrayDesc* desc, int32_t has_strings) {
    if (desc == nullptr || desc->block == nullptr) {
        // Freeing an array with no storage sets error 1 and leaves the descriptor untouched.
        set_error_number(ERROR_ILLEGAL_CALL);
        return;
    }
    if (has_strings) {
        array_free_strings(desc);
    }
    std::free(desc->block);
    desc->block = nullptr;
    desc->data = nullptr;
    set_error_number(ERROR_NONE);
}

void array_free_strings(ArrayDesc* desc) {
    if (desc == nullptr || desc->block == nullptr) {
        return;
    }
    // Never walk past the block, whatever element size the caller gave.
    int64_t count = stored_element_count(desc);
    // The loop stops at the number of StringDesc records that fit in total_size bytes. The records
    // are read from the block's start, not from data.
    int64_t fits = desc->total_size / static_cast<int64_t>(sizeof(StringDesc));
    if (count > fits) {
        count = fits;
    }
    StringDesc* strings = static_cast<StringDesc*>(desc->block);
    for (int64_t i = 0; i < count; i++) {
        if (strings[i].data != nullptr) {
            delete_string(&strings[i]);
        }
    }
}
