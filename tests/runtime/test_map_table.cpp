// The tile map the viewer carries, read through the data reader: every item in order, across
// the rows' links, up to the end of the table.
#include <gtest/gtest.h>

#include <string>

#include "runtime/data.h"
#include "tests/failure_tally.h"
#include "tests/map_cells.h"

namespace {

constexpr int32_t ITEM_SIZE = 4;
constexpr int32_t ROW_SIZE = MAP_TABLE_COLUMNS * ITEM_SIZE + 2 + DATA_LINK_SIZE;

float read_one() {
    float value = -99.0f;
    read_data_float(&value);
    return value;
}

TEST(MapTable, HoldsTheMapRowByRow) {
    set_data_position(map_data_table);
    FailureTally tally;
    for (int32_t row = 0; row < MAP_TABLE_ROWS; row++) {
        for (int32_t column = 0; column < MAP_TABLE_COLUMNS; column++) {
            const float value = read_one();
            tally.check(
                value == static_cast<float>(map_tile_at(row, column)),
                "row " + std::to_string(row) + " item " + std::to_string(column) + " reads " + std::to_string(value));
        }
    }
    EXPECT_TRUE(tally.none_failed());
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
    // The last row's link closes the table.
    EXPECT_EQ(data_position + 2 + DATA_LINK_SIZE, map_data_table + map_data_table_size);
    EXPECT_EQ(read_one(), 0.0f);  // 3601st: the end link
    EXPECT_EQ(data_position, nullptr);
    EXPECT_EQ(read_one(), 0.0f);  // 3602nd
    EXPECT_EQ(data_position, nullptr);
}

}  // namespace
