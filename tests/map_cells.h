// The tile map that the viewer carries, as the tests expect to find it: 60 rows of 60 cells, of
// which the ones listed hold tile number 1 and every other holds 0. Written down once from the
// picture the map draws, apart from the table in the program.
#pragma once

struct MapCell {
    int row;
    int column;
};

constexpr int MAP_CELLS_SIDE = 60;

constexpr MapCell MAP_ONES[] = {
    {0, 1},  {1, 4}, {1, 5},   {1, 6},   {1, 8},  {1, 9},   {1, 10},  {1, 12},  {1, 13},  {1, 14},  {1, 16},  {1, 17},
    {1, 18}, {2, 5}, {2, 8},   {2, 12},  {2, 17}, {3, 5},   {3, 8},   {3, 9},   {3, 12},  {3, 13},  {3, 14},  {3, 17},
    {4, 5},  {4, 8}, {4, 14},  {4, 17},  {5, 5},  {5, 8},   {5, 9},   {5, 10},  {5, 12},  {5, 13},  {5, 14},  {5, 17},
    {7, 7},  {8, 8}, {11, 18}, {12, 14}, {15, 8}, {17, 19}, {25, 13}, {25, 14}, {25, 15}, {25, 16}, {25, 17},
};

// The tile number of a cell: 1 for the listed cells, 0 for every other.
constexpr int map_tile_at(int row, int column) {
    for (const MapCell& one : MAP_ONES) {
        if (one.row == row && one.column == column) {
            return 1;
        }
    }
    return 0;
}
