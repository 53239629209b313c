#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/data.h"

namespace {

constexpr int32_t ITEM_SIZE = 4;
constexpr int32_t ROW_SIZE = MAP_TABLE_COLUMNS * ITEM_SIZE + 2 + DATA_LINK_SIZE;

// The items that hold "1", by row; every other item holds "0".
struct OnesRow {
    int32_t row;
    std::vector<int32_t> items;
};
const OnesRow map_ones[] = {
    {0, {1}},
    {1, {4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18}},
    {2, {5, 8, 12, 17}},
    {3, {5, 8, 9, 12, 13, 14, 17}},
    {4, {5, 8, 14, 17}},
    {5, {5, 8, 9, 10, 12, 13, 14, 17}},
    {7, {7}},
    {8, {8}},
    {11, {18}},
    {12, {14}},
    {15, {8}},
    {17, {19}},
    {25, {13, 14, 15, 16, 17}},
};

float read_one() {
    float value = -99.0f;
    read_data_float(&value);
    return value;
}

TEST(MapTable, HoldsTheMapRowByRow) {
    float expected[MAP_TABLE_ROWS][MAP_TABLE_COLUMNS] = {};
    int32_t ones = 0;
    for (const OnesRow& row : map_ones) {
        for (int32_t item : row.items) {
            expected[row.row][item] = 1.0f;
            ones++;
        }
    }
    ASSERT_EQ(ones, 47);

    set_data_position(map_data_table);
    for (int32_t row = 0; row < MAP_TABLE_ROWS; row++) {
        for (int32_t column = 0; column < MAP_TABLE_COLUMNS; column++) {
            ASSERT_EQ(read_one(), expected[row][column]) << "row " << row << " item " << column;
        }
    }
}

TEST(MapTable, ReadsCrossRowsThroughLinksAndStopAtTheEnd) {
    set_data_position(map_data_table);
    EXPECT_EQ(read_one(), 0.0f);  // row 0, item 0
    EXPECT_EQ(data_position, map_data_table + ITEM_SIZE);
    EXPECT_EQ(read_one(), 1.0f);  // row 0, item 1
    for (int32_t i = 3; i <= 60; i++) {
        read_one();
    }
    // The 61st read takes the first item of row 1, reached through row 0's link.
    EXPECT_EQ(read_one(), 0.0f);
    EXPECT_EQ(data_position, map_data_table + ROW_SIZE + ITEM_SIZE);
    for (int32_t i = 62; i < 3600; i++) {
        read_one();
    }
    EXPECT_EQ(read_one(), 0.0f);  // 3600th: row 59, item 59
    EXPECT_EQ(data_position, map_data_table + 59 * ROW_SIZE + MAP_TABLE_COLUMNS * ITEM_SIZE);
    EXPECT_EQ(read_one(), 0.0f);  // 3601st: the end link
    EXPECT_EQ(data_position, nullptr);
    EXPECT_EQ(read_one(), 0.0f);  // 3602nd
    EXPECT_EQ(data_position, nullptr);
}

TEST(MapTable, RecordLayout) {
    EXPECT_EQ(map_data_table_size, MAP_TABLE_ROWS * ROW_SIZE);
    if constexpr (sizeof(void*) == 4) {
        EXPECT_EQ(ROW_SIZE, 246);
        EXPECT_EQ(map_data_table_size, 14760);
    }
    for (int32_t row = 0; row < MAP_TABLE_ROWS; row++) {
        const uint8_t* at = map_data_table + row * ROW_SIZE;
        for (int32_t item = 0; item < MAP_TABLE_COLUMNS; item++, at += ITEM_SIZE) {
            ASSERT_EQ(at[0], 1);
            ASSERT_EQ(at[1], 0);
            ASSERT_TRUE(at[2] == '0' || at[2] == '1');
            ASSERT_EQ(at[3], 0);
        }
        ASSERT_EQ(at[0], 0xFF);
        ASSERT_EQ(at[1], 0xFF);
        uintptr_t link;
        std::memcpy(&link, at + 2, sizeof link);
        // The link points at the byte just behind it: the next row; the last one is 0.
        uintptr_t next = row + 1 < MAP_TABLE_ROWS ? reinterpret_cast<uintptr_t>(at + 2 + DATA_LINK_SIZE) : 0;
        ASSERT_EQ(link, next) << "row " << row;
    }
}

}  // namespace
