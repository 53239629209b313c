/// @file
/// Variable-length strings with a pool of temporaries.
///
/// String arguments cross interfaces as (pointer, size): size -1 (#STRING_DESC_SIZE) means the
/// pointer is a StringDesc, any other size a NUL-terminated char buffer (as a destination: its
/// size in bytes including the NUL, 0 = no size given). Operations that return strings hand out
/// temporaries from a pool of 256; an operation that receives a temporary releases it.
#pragma once

#include <cstdint>

/// A variable-length string that owns its buffer. A zero-filled record is the empty string.
struct StringDesc {
    char* data;        ///< The text followed by a NUL; null for an empty string without a buffer.
    int32_t length;    ///< Bits 0..30: the length in bytes without the NUL; bit 31: #TEMP_STRING_FLAG.
    int32_t capacity;  ///< Usable bytes; the buffer is capacity + 1 bytes.
};

/// Bit 31 of StringDesc::length: the descriptor is a temporary that owns its buffer.
constexpr int32_t TEMP_STRING_FLAG = INT32_MIN;  // 0x80000000
/// The bits of StringDesc::length that hold the length.
constexpr int32_t STRING_LENGTH_MASK = 0x7FFFFFFF;
/// The size argument that marks a StringDesc pointer (rather than a C string).
constexpr int32_t STRING_DESC_SIZE = -1;
/// The number of temporaries in the pool.
constexpr int32_t TEMP_STRING_POOL_SIZE = 256;

/// One descriptor of the temporary pool with its links.
struct TempStringEntry {
    StringDesc desc;        ///< The descriptor handed out.
    TempStringEntry* prev;  ///< The entry acquired before this one (in-use list).
    TempStringEntry* next;  ///< The entry acquired after this one, or the next free one.
};

/// The pool of temporaries: entries in use in a doubly linked list in order of acquisition, free
/// ones in a singly linked list (last released, first acquired).
struct TempStringPool {
    TempStringEntry entries[TEMP_STRING_POOL_SIZE];  ///< The descriptors.
    int32_t in_use;                                  ///< The number of entries in use.
    TempStringEntry* first;                          ///< Oldest entry in use.
    TempStringEntry* last;                           ///< Newest entry in use.
    TempStringEntry* free_list;                      ///< Head of the free entries, linked through next.
};

/// The shared empty string, returned where there is no text (no key, the pool exhausted). It
/// never gets a buffer.
extern StringDesc empty_string;
/// The process's pool of temporaries.
extern TempStringPool temp_string_pool;

/// Takes a descriptor from the pool of temporaries, all fields zero.
/// @return The descriptor, or null when all 256 are in use.
StringDesc* acquire_temp_string();
/// Releases a string received as an argument: frees its buffer when it is a temporary
/// (#TEMP_STRING_FLAG), and gives a pool descriptor back to the pool.
/// @param s The descriptor; may be null.
/// @return 0 when @p s is a descriptor of the pool (now free again), -1 for null or a string
///         variable (which is left as it is).
int32_t release_temp_string(StringDesc* s);
/// Sizes a string's buffer for @p length bytes and sets its length (the text is not kept when
/// the buffer is replaced). Capacity grows in steps of 32 plus an eighth; a string that shrinks
/// below seven eighths of its capacity gets a smaller buffer. When memory runs out the string is
/// left empty (data null); no error number is set.
/// @param s The string; null and #empty_string are left alone.
/// @param length The new length in bytes (negative counts as 0).
void alloc_string(StringDesc* s, int32_t length);
/// alloc_string(), then marks the string as a temporary that owns its buffer.
/// @param s The string; null and #empty_string are left alone.
/// @param length The new length in bytes.
void alloc_temp_string(StringDesc* s, int32_t length);
/// Frees a string's buffer and zeroes its fields.
/// @param s The string; nothing happens for null or a string without a buffer.
void delete_string(StringDesc* s);
/// Copies (or, from a temporary, moves) a string into a StringDesc or a char buffer.
/// @param dst The destination: a StringDesc when @p dst_size is -1, else a char buffer.
/// @param dst_size -1, or the buffer's size in bytes including the NUL (0: unlimited).
/// @param src The source: a StringDesc when @p src_size is -1, else a C string; may be null.
/// @param src_size -1 for a StringDesc source, anything else for a C string.
/// @param fill_rest Non-zero: zero the rest of a char buffer destination after the copy.
/// @return @p dst, or null when @p dst is null. A temporary source is released.
void* assign_string(void* dst, int32_t dst_size, void* src, int32_t src_size, int32_t fill_rest);
/// Compares two strings byte by byte as signed 8-bit values, then releases the temporaries
/// among them.
/// @param a First string (StringDesc when @p a_size is -1, else a C string); may be null.
/// @param a_size -1 or any other value, as for @p a.
/// @param b Second string, as @p a.
/// @param b_size -1 or any other value, as for @p b.
/// @return -1, 0 or 1 as @p a sorts below, equal to or above @p b; null sorts below everything
///         else and equals null.
int32_t compare_strings(void* a, int32_t a_size, void* b, int32_t b_size);
/// The byte comparison of compare_strings(): the common part as signed bytes, then the length.
/// @param a_data First bytes.
/// @param a_length Their count.
/// @param b_data Second bytes.
/// @param b_length Their count.
/// @return -1, 0 or 1.
int32_t compare_bytes(const char* a_data, int32_t a_length, const char* b_data, int32_t b_length);
/// Wraps a C string in a temporary descriptor that borrows the text (no copy; releasing the
/// descriptor does not free the text).
/// @param text The text; may be null.
/// @param size The text's size including the NUL, or 0 to measure it.
/// @return The temporary, or #empty_string when the pool is exhausted.
StringDesc* wrap_cstring(const char* text, int32_t size);
/// Builds a temporary string from character codes: `string_from_chars(2, 255, 72)`.
/// @param count The number of codes that follow; each gives one byte (its low 8 bits).
/// @return The temporary, or #empty_string for a count below 1, an exhausted pool or no memory.
StringDesc* string_from_chars(int32_t count, ...);
/// Copies @p n bytes and writes a NUL after them.
/// @param dst The destination, at least @p n + 1 bytes.
/// @param src The source; null or @p n below 1 writes only the NUL.
/// @param n The number of bytes.
void copy_bytes_nul(char* dst, const char* src, int32_t n);
