// Variable-length strings with a pool of temporaries.
//
// String arguments cross interfaces as (pointer, size): size -1 means the pointer is a
// StringDesc, any other size a NUL-terminated char buffer (as a destination: its size in
// bytes including the NUL, 0 = no size given). An operation that receives a temporary
// releases it.
#pragma once

#include <cstdint>

struct StringDesc {
    char* data;        // text followed by a NUL; null for an empty string without a buffer
    int32_t length;    // bits 0..30 length, bit 31 TEMP_STRING_FLAG
    int32_t capacity;  // usable bytes; the buffer is capacity + 1 bytes
};

constexpr int32_t TEMP_STRING_FLAG = INT32_MIN;  // 0x80000000
constexpr int32_t STRING_LENGTH_MASK = 0x7FFFFFFF;
constexpr int32_t STRING_DESC_SIZE = -1;  // the size that marks a StringDesc argument
constexpr int32_t TEMP_STRING_POOL_SIZE = 256;

struct TempStringEntry {
    StringDesc desc;
    TempStringEntry* prev;
    TempStringEntry* next;
};

struct TempStringPool {
    TempStringEntry entries[TEMP_STRING_POOL_SIZE];
    int32_t in_use;
    TempStringEntry* first;      // oldest entry in use
    TempStringEntry* last;       // newest entry in use
    TempStringEntry* free_list;  // singly linked through next
};

extern StringDesc empty_string;
extern TempStringPool temp_string_pool;

StringDesc* acquire_temp_string();
int32_t release_temp_string(StringDesc* s);
void alloc_string(StringDesc* s, int32_t length);
void alloc_temp_string(StringDesc* s, int32_t length);
void delete_string(StringDesc* s);
void* assign_string(void* dst, int32_t dst_size, void* src, int32_t src_size, int32_t fill_rest);
int32_t compare_strings(void* a, int32_t a_size, void* b, int32_t b_size);
int32_t compare_bytes(const char* a_data, int32_t a_length, const char* b_data, int32_t b_length);
StringDesc* wrap_cstring(const char* text, int32_t size);
StringDesc* string_from_chars(int32_t count, ...);
void copy_bytes_nul(char* dst, const char* src, int32_t n);
