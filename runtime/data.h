// The embedded data table and its sequential reader.
//
// A DataTable is a chain of records, each starting with a 16-bit little-endian tag:
// 1..32767 text item (that many bytes, then a NUL), 0 empty item, 0xFFFF link to the next
// record (0 = end of table), 0xFFFE 32-bit unsigned integer item. Records are unaligned.
// A link holds an absolute address as wide as a pointer: 32 bits in the Windows program.
#pragma once

#include <cstdint>

constexpr int16_t DATA_TAG_LINK = -1;
constexpr int16_t DATA_TAG_INTEGER = -2;
constexpr int32_t DATA_LINK_SIZE = sizeof(void*);  // bytes of the address after a link tag

// The first byte of a table; tables are laid down as byte records.
using DataTable = uint8_t;

// The 60 x 60 tile map that the viewer carries.
constexpr int32_t MAP_TABLE_ROWS = 60;
constexpr int32_t MAP_TABLE_COLUMNS = 60;
extern const DataTable* const map_data_table;
extern const int32_t map_data_table_size;  // bytes from the first to the last record

extern const uint8_t* data_position;

void set_data_position(const void* position);
int32_t read_data_length();
void read_data_float(float* out);
double parse_number_text(const char* text, int32_t length);
int32_t parse_radix_digits(const char* text, int32_t length, int32_t base);
