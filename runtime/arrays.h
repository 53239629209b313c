/// @file
/// Dynamic arrays with run-time bounds, zero-filled, row-major.
#pragma once

#include <cstdint>

/// The most dimensions an array may have.
constexpr int32_t ARRAY_MAX_DIMENSIONS = 16;

/// The bounds of one dimension of an ArrayDesc.
struct ArrayDimension {
    int32_t element_count;  ///< upper_bound - lower_bound + 1.
    int32_t lower_bound;    ///< The lowest index.
    int32_t upper_bound;    ///< The highest index.
};

/// An array whose bounds are known at run time. An element's address is `data` plus its
/// row-major linear index (the last index varies fastest) times `element_size`, without
/// subtracting the lower bounds. A descriptor that was never allocated is all zero.
struct ArrayDesc {
    void* data;               ///< The element with all indices 0 (may lie outside the block); null when unallocated.
    void* block;              ///< The storage; null when unallocated.
    int32_t total_size;       ///< Bytes in the block.
    int32_t element_size;     ///< Bytes per element.
    int32_t dimension_count;  ///< The number of dimensions in use.
    ArrayDimension dimensions[ARRAY_MAX_DIMENSIONS];  ///< The bounds of each dimension, first first.
};

/// (Re)allocates an array with new bounds, zero-filled; the old contents go. Called as
/// `array_alloc(desc, element_size, has_strings, dimension_count, lower_1, upper_1, ...)`.
/// The total size must stay below 2 GiB.
/// @param desc The descriptor.
/// @param element_size Bytes per element.
/// @param has_strings Non-zero when the elements are StringDesc records, whose buffers are freed
///        with the old storage.
/// @param dimension_count The number of (lower, upper) bound pairs that follow, 1 to 16.
/// @return The error number it sets: 0 allocated; 1 a lower bound above its upper bound (no
///         storage afterwards); 4 out of memory (no storage).
int32_t array_alloc(ArrayDesc* desc, int32_t element_size, int32_t has_strings, int32_t dimension_count, ...);
/// Releases an array's storage; the descriptor keeps its shape. Sets the error number: 0 released,
/// 1 the array had no storage.
/// @param desc The descriptor.
/// @param has_strings Non-zero when the elements are StringDesc records whose buffers go too.
void array_free(ArrayDesc* desc, int32_t has_strings);
/// The number of elements of an array with these bounds.
/// @param count The number of dimensions.
/// @param lowers The lower bounds.
/// @param uppers The upper bounds.
/// @return The product of (upper - lower + 1) over the dimensions.
int32_t array_element_total(int32_t count, const int32_t* lowers, const int32_t* uppers);
/// The element offset of the element with all indices 0 from the first element.
/// @param count The number of dimensions.
/// @param lowers The lower bounds.
/// @param uppers The upper bounds.
/// @return Minus the linear index of the lower bounds; 0 when @p count is below 1.
int32_t array_origin_offset(int32_t count, const int32_t* lowers, const int32_t* uppers);
/// Frees the buffer of every StringDesc element of an array; nothing for an array without storage.
/// @param desc The descriptor.
void array_free_strings(ArrayDesc* desc);
