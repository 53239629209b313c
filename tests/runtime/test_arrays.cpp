/*
 * Tests the runtime's array descriptors. array_alloc lays out zeroed storage for bounded
 * dimensions and points data at the element whose indices are all 0, which can lie before or after
 * the block. array_free and array_free_strings release that storage. Each test checks the result
 * code and the error number together, because a call sets both. The Arrays fixture owns one
 * descriptor and frees whatever a test leaves behind. The shape helpers array_element_total and
 * array_origin_offset are checked on their own at the end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/arrays.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"
#include "tests/sanitizer_only.h"

namespace {

// Walks total_size bytes from block, not from data, because data can point outside the block; a
// zero-size block counts as zeroed.
bool all_zero(const ArrayDesc& d) {
    const uint8_t* bytes = static_cast<const uint8_t*>(d.block);
    for (int32_t i = 0; i < d.total_size; i++) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// Signed byte distance from block to data, negative when lower bounds are above 0: bounds 1 to 3
// and 2 to 5 of 4-byte elements give rows of 4, so element (0,0) sits (1*4+2)*4 = 24 bytes before
// the block.
intptr_t origin_distance(const ArrayDesc& d) {
    return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(d.data) - reinterpret_cast<uintptr_t>(d.block));
}

class Arrays : public ::testing::Test {
  protected:
    // Zeroed so the first array_alloc sees a descriptor without storage.
    ArrayDesc d = {};
    void TearDown() override {
        // Only storage left by a test that stopped early is freed here; array_free on an empty
        // descriptor would set error 1.
        if (d.block != nullptr) {
            array_free(&d, 0);
        }
    }
};

TEST_F(Arrays, AllocatesZeroedStorageWithItsOrigin) {
    struct Case {
        const char* name;
        int32_t element_size;
        int32_t dimensions;
        int32_t bounds[6];
        int32_t total_size;
        intptr_t origin;  // bytes from the block to the element with all indices 0
    };
    // In "3-D from 1" the rows hold 3 by 4 elements, so the strides are 12, 4 and 1 and element
    // (0,0,0) lies 17 two-byte elements before the block; "-5 to 5" puts index 0 five bytes in.
    const Case cases[] = {
        {"one element", 4, 1, {0, 0}, 4, 0},
        {"4613 shorts", 2, 1, {0, 4612}, 9226, 0},
        {"1 to 3, 2 to 5", 4, 2, {1, 3, 2, 5}, 48, -24},
        {"-5 to 5", 1, 1, {-5, 5}, 11, 5},
        {"3-D from 0", 8, 3, {0, 1, 0, 2, 0, 3}, 192, 0},
        {"3-D from 1", 2, 3, {1, 2, 1, 3, 1, 4}, 48, -2 * (1 * 12 + 1 * 4 + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A leftover error number proves that a successful call resets it to 0.
        set_error_number(ERROR_FILE_NOT_READ);
        const int32_t* b = c.bounds;
        // array_alloc takes the bounds as variable arguments, so the call is picked by dimension
        // count.
        int32_t result = c.dimensions == 1 ? array_alloc(&d, c.element_size, 0, 1, b[0], b[1])
                         : c.dimensions == 2
                             ? array_alloc(&d, c.element_size, 0, 2, b[0], b[1], b[2], b[3])
                             : array_alloc(&d, c.element_size, 0, 3, b[0], b[1], b[2], b[3], b[4], b[5]);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(get_error_number(), 0);
        ASSERT_NE(d.block, nullptr);
        EXPECT_EQ(d.total_size, c.total_size);
        EXPECT_EQ(d.element_size, c.element_size);
        EXPECT_EQ(d.dimension_count, c.dimensions);
        EXPECT_EQ(origin_distance(d), c.origin);
        for (int32_t k = 0; k < c.dimensions; k++) {
            EXPECT_EQ(d.dimensions[k].lower_bound, b[2 * k]);
            EXPECT_EQ(d.dimensions[k].upper_bound, b[2 * k + 1]);
            EXPECT_EQ(d.dimensions[k].element_count, b[2 * k + 1] - b[2 * k] + 1);
        }
        EXPECT_TRUE(all_zero(d));
        // Freed inside the loop so the next case starts without storage.
        array_free(&d, 0);
        EXPECT_EQ(get_error_number(), 0);
    }
}

TEST_F(Arrays, ElementsAreAddressedFromTheOrigin) {
    ASSERT_EQ(array_alloc(&d, 4, 0, 2, 1, 3, 2, 5), 0);
    int32_t* origin = static_cast<int32_t*>(d.data);
    // j runs 2 to 5, which is 4 elements per row, so element (i, j) is (i*4+j)*4 bytes past the
    // origin: (1,2) is 24 bytes in, at the block, and (3,5) is 68, the block plus 44, the last
    // element of 48 bytes.
    auto at = [&](int32_t i, int32_t j) { return reinterpret_cast<uintptr_t>(origin) + (i * 4 + j) * 4u; };
    EXPECT_EQ(at(1, 2), reinterpret_cast<uintptr_t>(d.block));       // the first element
    EXPECT_EQ(at(3, 5), reinterpret_cast<uintptr_t>(d.block) + 44);  // the last one
}

TEST_F(Arrays, BadBoundsLeaveNoStorage) {
    EXPECT_EQ(array_alloc(&d, 4, 0, 1, 5, 4), 1);
    EXPECT_EQ(get_error_number(), 1);
    EXPECT_EQ(d.block, nullptr);
    EXPECT_EQ(d.data, nullptr);

    // Even an array that had storage loses it; the dimensions before the bad one are stored.
    ASSERT_EQ(array_alloc(&d, 4, 0, 1, 0, 9), 0);
    // The second dimension runs 3 down to 1, so it is the bad one.
    EXPECT_EQ(array_alloc(&d, 4, 0, 2, 2, 7, 3, 1), 1);
    EXPECT_EQ(d.block, nullptr);
    EXPECT_EQ(d.data, nullptr);
    EXPECT_EQ(d.dimensions[0].lower_bound, 2);
    EXPECT_EQ(d.dimensions[0].upper_bound, 7);
    EXPECT_EQ(d.dimensions[0].element_count, 6);
}

TEST_F(Arrays, RejectsBadShapesAndKeepsTheArray) {
    ASSERT_EQ(array_alloc(&d, 4, 0, 1, 0, 3), 0);
    void* block = d.block;
    static_cast<int32_t*>(block)[2] = 42;
    struct Case {
        int32_t element_size;
        int32_t dimensions;
    };
    // Zero, negative and too many dimensions, and zero or negative element sizes, are refused
    // before the old storage is touched, so block and its value 42 survive.
    const Case cases[] = {{4, 0}, {4, -1}, {4, ARRAY_MAX_DIMENSIONS + 1}, {0, 1}, {-4, 1}};
    for (const Case& c : cases) {
        set_error_number(0);
        EXPECT_EQ(array_alloc(&d, c.element_size, 0, c.dimensions, 0, 1), 1)
            << c.element_size << " bytes, " << c.dimensions << " dimensions";
        EXPECT_EQ(get_error_number(), 1);
        EXPECT_EQ(d.block, block);
        EXPECT_EQ(static_cast<int32_t*>(block)[2], 42);
    }
    // A null descriptor is refused with the same code.
    EXPECT_EQ(array_alloc(nullptr, 4, 0, 1, 0, 1), 1);
}

TEST_F(Arrays, SixteenDimensionsAreAllowed) {
    // Fifteen dimensions 0 to 1 and a last one 1 to 2.
    EXPECT_EQ(array_alloc(&d, 1, 0, 16,                  //
                          0, 1, 0, 1, 0, 1, 0, 1, 0, 1,  //
                          0, 1, 0, 1, 0, 1, 0, 1, 0, 1,  //
                          0, 1, 0, 1, 0, 1, 0, 1, 0, 1,  //
                          1, 2),
              0);
    EXPECT_EQ(d.dimension_count, 16);
    // Sixteen dimensions of 2 elements give 2^16 one-byte elements; only the last lower bound is
    // 1, with stride 1, so the origin is one byte before the block.
    EXPECT_EQ(d.total_size, 65536);
    EXPECT_EQ(origin_distance(d), -1);
    EXPECT_EQ(d.dimensions[15].lower_bound, 1);
}

TEST_F(Arrays, OverflowingSizesFailWithoutStorage) {
    struct Case {
        const char* name;
        int32_t element_size;
        int32_t dimensions;
        int32_t bounds[4];
    };
    // 0x20000001 four-byte elements exceed 2^31; 0x40000001 of them is 2^32 + 4; 65536 squared and
    // the full int32 range are each 2^32 elements; 0x7FFFFFFF two-byte elements pass 2^32; 0x10000
    // by 0x10001 passes 2^32. Each must give code 4 rather than a wrapped small size.
    const Case cases[] = {
        {"size over 2 GiB", 4, 1, {0, 0x20000000}},
        {"size wraps to a small block", 4, 1, {0, 0x40000000}},  // 4 x 2^30 + 4 = 4 in 32 bits
        {"element total wraps", 1, 2, {0, 65535, 0, 65535}},     // 2^32 elements
        {"element count over 32 bits", 1, 1, {INT32_MIN, INT32_MAX}},
        {"element size times total", 2, 1, {0, 0x7FFFFFFE}},
        {"total over 32 bits, tiny elements", 1, 2, {1, 0x10000, 1, 0x10001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh one-element storage per case shows that the failing call drops what the descriptor
        // held.
        ASSERT_EQ(array_alloc(&d, 4, 0, 1, 0, 0), 0);  // storage that the failed call must drop
        const int32_t* b = c.bounds;
        int32_t result = c.dimensions == 1 ? array_alloc(&d, c.element_size, 0, 1, b[0], b[1])
                                           : array_alloc(&d, c.element_size, 0, 2, b[0], b[1], b[2], b[3]);
        EXPECT_EQ(result, 4);
        EXPECT_EQ(get_error_number(), 4);
        EXPECT_EQ(d.block, nullptr);
        EXPECT_EQ(d.data, nullptr);
    }
}

TEST_F(Arrays, FreeTwice) {
    // The descriptor has no storage yet, which is the error 1 case.
    array_free(&d, 0);
    EXPECT_EQ(get_error_number(), 1);

    ASSERT_EQ(array_alloc(&d, 2, 0, 1, 3, 8), 0);
    // A stale error proves that a good free resets it to 0.
    set_error_number(ERROR_FILE_NOT_OPENED);
    array_free(&d, 0);
    EXPECT_EQ(get_error_number(), 0);
    EXPECT_EQ(d.block, nullptr);
    EXPECT_EQ(d.data, nullptr);
    // The shape stays.
    EXPECT_EQ(d.total_size, 12);
    EXPECT_EQ(d.element_size, 2);
    EXPECT_EQ(d.dimension_count, 1);
    EXPECT_EQ(d.dimensions[0].lower_bound, 3);

    // Freeing an already freed descriptor, or a null one, gives error 1 again.
    array_free(&d, 0);
    EXPECT_EQ(get_error_number(), 1);
    array_free(nullptr, 0);
    EXPECT_EQ(get_error_number(), 1);
}

TEST_F(Arrays, ReallocationZeroesAgain) {
    ASSERT_EQ(array_alloc(&d, 4, 0, 1, 0, 15), 0);
    // Filling with 0xAB shows that a second allocation of the same shape still hands back zeroed
    // bytes.
    std::memset(d.block, 0xAB, static_cast<size_t>(d.total_size));
    ASSERT_EQ(array_alloc(&d, 4, 0, 1, 0, 15), 0);
    EXPECT_TRUE(all_zero(d));
    ASSERT_EQ(array_alloc(&d, 1, 0, 1, 10, 20), 0);  // new bounds, new origin
    EXPECT_EQ(d.total_size, 11);
    // 1-byte elements starting at 10 put index 0 ten bytes before the block.
    EXPECT_EQ(origin_distance(d), -10);
    EXPECT_TRUE(all_zero(d));
}

TEST_F(Arrays, StringElementsAreFreedWithTheArray) {
    char text[] = "element text";
    // A third argument of 1 marks the elements as strings, so freeing and reallocating also
    // release each element's text; elements 0 to 4 here.
    ASSERT_EQ(array_alloc(&d, sizeof(StringDesc), 1, 1, 0, 4), 0);
    StringDesc* strings = static_cast<StringDesc*>(d.block);
    assign_string(&strings[0], -1, text, 0, 0);
    assign_string(&strings[3], -1, text, 0, 0);

    // Reallocation frees them too (the leak checker of the host build notices if not).
    ASSERT_EQ(array_alloc(&d, sizeof(StringDesc), 1, 1, 1, 3), 0);
    strings = static_cast<StringDesc*>(d.block);
    assign_string(&strings[2], -1, text, 0, 0);
    array_free_strings(&d);
    // array_free_strings clears each element's data but keeps the block, so element 1 can be
    // assigned again before the final free with 1.
    EXPECT_EQ(strings[2].data, nullptr);
    assign_string(&strings[1], -1, text, 0, 0);
    array_free(&d, 1);
    EXPECT_EQ(get_error_number(), 0);

    // After the free the block is null, so the walk has nothing to visit.
    array_free_strings(&d);  // no storage: nothing happens
    array_free_strings(nullptr);
}

TEST_F(Arrays, StringWalkStaysInsideTheBlock) {
    SKIP_WITHOUT_ADDRESS_SANITIZER();
    // Elements too small for a StringDesc: the walk must not run past the block.
    ASSERT_EQ(array_alloc(&d, 1, 1, 1, 0, 2), 0);
    array_free(&d, 1);
    EXPECT_EQ(get_error_number(), 0);
}

TEST(ArrayShape, ElementTotalAndOriginOffset) {
    // Per dimension: 1 to 3 is 3 elements, 2 to 5 is 4, and -3 to 3 is 7.
    const int32_t lowers[] = {1, 2, -3};
    const int32_t uppers[] = {3, 5, 3};
    EXPECT_EQ(array_element_total(2, lowers, uppers), 12);
    // Offsets are in elements: -(1*4+2) = -6 for two dimensions; adding the third gives -(6*7 - 3)
    // = -39 against 3*4*7 = 84 elements.
    EXPECT_EQ(array_origin_offset(2, lowers, uppers), -6);
    EXPECT_EQ(array_element_total(3, lowers, uppers), 84);
    EXPECT_EQ(array_origin_offset(3, lowers, uppers), -((1 * 4 + 2) * 7 - 3));
    EXPECT_EQ(array_element_total(1, lowers, uppers), 3);
    EXPECT_EQ(array_origin_offset(1, lowers, uppers), -1);
    // Zero dimensions give an empty total and offset 0.
    EXPECT_EQ(array_element_total(0, lowers, uppers), 0);
    EXPECT_EQ(array_origin_offset(0, lowers, uppers), 0);

    const int32_t big_lowers[] = {0, 0};
    const int32_t big_uppers[] = {65535, 65535};
    // 65536 squared is 2^32, which the total reports as -1.
    EXPECT_EQ(array_element_total(2, big_lowers, big_uppers), -1);  // does not fit in 32 bits
}

TEST(ErrorNumberOfArrays, FollowsTheLastAllocation) {
    ArrayDesc d = {};
    // No fixture here: the failing second call leaves no storage, so nothing needs freeing.
    array_alloc(&d, 4, 0, 1, 0, 9);
    EXPECT_EQ(get_error_number(), 0);
    array_alloc(&d, 4, 0, 1, 9, 0);
    EXPECT_EQ(get_error_number(), 1);
    EXPECT_EQ(d.block, nullptr);
}

}  // namespace
