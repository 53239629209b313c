// Dynamic arrays with run-time bounds, zero-filled, row-major.
#pragma once

#include <cstdint>

constexpr int32_t ARRAY_MAX_DIMENSIONS = 16;

struct ArrayDimension {
    int32_t element_count;
    int32_t lower_bound;
    int32_t upper_bound;
};

struct ArrayDesc {
    void* data;   // element with all indices 0 (may lie outside the block); null when unallocated
    void* block;  // the storage, null when unallocated
    int32_t total_size;
    int32_t element_size;
    int32_t dimension_count;
    ArrayDimension dimensions[ARRAY_MAX_DIMENSIONS];
};

// array_alloc(desc, element_size, has_strings, dimension_count, lower_1, upper_1, ...)
int32_t array_alloc(ArrayDesc* desc, int32_t element_size, int32_t has_strings, int32_t dimension_count, ...);
void array_free(ArrayDesc* desc, int32_t has_strings);
int32_t array_element_total(int32_t count, const int32_t* lowers, const int32_t* uppers);
int32_t array_origin_offset(int32_t count, const int32_t* lowers, const int32_t* uppers);
void array_free_strings(ArrayDesc* desc);
