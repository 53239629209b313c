/// @file
/// The embedded data table and its sequential reader.
///
/// A DataTable is a chain of records, each starting with a 16-bit little-endian tag:
/// 1..32767 text item (that many bytes, then a NUL), 0 empty item, 0xFFFF link to the next
/// record (0 = end of table), 0xFFFE 32-bit unsigned integer item. Records are unaligned.
/// A link holds an absolute address as wide as a pointer: 32 bits in the Windows program.
#pragma once

#include <cstdint>

/// The tag of a link record (0xFFFF), read as a signed 16-bit value.
constexpr int16_t DATA_TAG_LINK = -1;
/// The tag of a 32-bit unsigned integer item (0xFFFE), read as a signed 16-bit value.
constexpr int16_t DATA_TAG_INTEGER = -2;
/// Bytes of the address after a link tag.
constexpr int32_t DATA_LINK_SIZE = sizeof(void*);

/// The first byte of a table; tables are laid down as byte records.
using DataTable = uint8_t;

/// Rows of the tile map that the viewer carries.
constexpr int32_t MAP_TABLE_ROWS = 60;
/// Items per row of the tile map.
constexpr int32_t MAP_TABLE_COLUMNS = 60;
/// The tile map that the viewer carries: 60 rows of 60 text items "0" or "1".
extern const DataTable* const map_data_table;
/// Bytes of the tile map table, from the first to the last record.
extern const int32_t map_data_table_size;

/// The read position: the tag of the next record to read, or null when no table is selected or
/// its end has been passed.
extern const uint8_t* data_position;

/// Makes a record (normally the start of a table) the read position; the pointer is not checked.
/// Setting it to a table's start again restarts the reading.
/// @param position The record, or null.
void set_data_position(const void* position);
/// Reads the next tag, following links, and advances the read position past it.
/// @return The tag, sign-extended (a text length, 0 for an empty item, -2 for an integer item);
///         0 at the end of the table or with no position set (the position is then null).
int32_t read_data_length();
/// Reads the next item as a number and advances past it: a text item through
/// parse_number_text(), an integer item as an unsigned 32-bit value. An empty item, the end of
/// the table or an unset position give 0.0; nothing sets the error number.
/// @param out Receives the value, rounded to single precision; may be null.
void read_data_float(float* out);
/// Converts text to a number: leading spaces skipped, "&B", "&O" or "&H" (any case) select
/// binary, octal or hexadecimal digits (a signed 32-bit result), anything else is read as a
/// decimal floating number as `atof` reads it.
/// @param text The text; need not end with a NUL; null gives 0.
/// @param length Its length in bytes.
/// @return The value; 0.0 when the text holds no number.
double parse_number_text(const char* text, int32_t length);
/// Converts digits in base 2, 8 or 16 to a 32-bit integer with wrap-around; characters outside
/// the base are not rejected but add the value the digit rule gives them.
/// @param text The digits.
/// @param length Their count.
/// @param base 2, 8 or 16.
/// @return The value; 0 for another base, a length below 1 or null text.
int32_t parse_radix_digits(const char* text, int32_t length, int32_t base);
