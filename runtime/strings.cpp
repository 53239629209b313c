// Variable-length strings, the pool of temporary descriptors and the string operations.
#include "runtime/strings.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

StringDesc empty_string = {nullptr, 0, 0};
TempStringPool temp_string_pool = {};

namespace {

void zero_desc(StringDesc* s) {
    s->data = nullptr;
    s->length = 0;
    s->capacity = 0;
}

// The pool entry whose descriptor is `s`, or null when `s` is not a pool descriptor.
TempStringEntry* pool_entry(const StringDesc* s) {
    uintptr_t first = reinterpret_cast<uintptr_t>(&temp_string_pool.entries[0].desc);
    uintptr_t last = reinterpret_cast<uintptr_t>(&temp_string_pool.entries[TEMP_STRING_POOL_SIZE - 1].desc);
    uintptr_t at = reinterpret_cast<uintptr_t>(s);
    if (at < first || at > last || (at - first) % sizeof(TempStringEntry) != 0) {
        return nullptr;
    }
    return &temp_string_pool.entries[(at - first) / sizeof(TempStringEntry)];
}

bool entry_in_use(const TempStringEntry* entry) {
    return entry == temp_string_pool.first || entry->prev != nullptr;
}

void return_to_pool(TempStringEntry* entry) {
    TempStringPool& pool = temp_string_pool;
    if (entry->prev != nullptr) {
        entry->prev->next = entry->next;
    } else {
        pool.first = entry->next;
    }
    if (entry->next != nullptr) {
        entry->next->prev = entry->prev;
    } else {
        pool.last = entry->prev;
    }
    pool.in_use--;
    entry->prev = nullptr;
    entry->next = pool.free_list;
    pool.free_list = entry;
    zero_desc(&entry->desc);
}

// Bytes and length of a string argument under the (pointer, size) convention.
int32_t source_length(const void* src, int32_t src_size, const char** bytes) {
    if (src == nullptr) {
        *bytes = nullptr;
        return 0;
    }
    if (src_size == STRING_DESC_SIZE) {
        const StringDesc* s = static_cast<const StringDesc*>(src);
        *bytes = s->data;
        return s->data != nullptr ? (s->length & STRING_LENGTH_MASK) : 0;
    }
    *bytes = static_cast<const char*>(src);
    return static_cast<int32_t>(std::strlen(*bytes));
}

// Wanted capacity: the length rounded up to 32, plus an eighth. Lengths so large that this
// does not fit take exactly what they need.
int32_t wanted_capacity(int32_t length) {
    int64_t rounded = (static_cast<int64_t>(length) + 31) / 32 * 32;
    int64_t wanted = rounded + rounded / 8;
    return wanted > INT32_MAX - 1 ? length : static_cast<int32_t>(wanted);
}

// Whether the buffer of `s` serves `length` bytes: it is big enough, and the wanted capacity
// is not below seven eighths of it (a string that shrinks a lot gives memory back).
bool keeps_buffer(const StringDesc* s, int32_t length, int32_t wanted) {
    return s->data != nullptr && length <= s->capacity && wanted >= s->capacity - s->capacity / 8;
}

// Whether `bytes` point into the buffer of `s`.
bool lies_in_buffer(const char* bytes, const StringDesc* s) {
    if (bytes == nullptr || s->data == nullptr) {
        return false;
    }
    uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
    uintptr_t start = reinterpret_cast<uintptr_t>(s->data);
    return at >= start && at <= start + static_cast<uintptr_t>(s->capacity);
}

void release_if_desc(void* s, int32_t size) {
    if (size == STRING_DESC_SIZE) {
        release_temp_string(static_cast<StringDesc*>(s));
    }
}

}  // namespace

StringDesc* acquire_temp_string() {
    TempStringPool& pool = temp_string_pool;
    if (pool.free_list == nullptr && pool.first == nullptr) {
        // First use: chain every entry into the free list in storage order.
        for (int32_t i = 0; i < TEMP_STRING_POOL_SIZE; i++) {
            TempStringEntry& entry = pool.entries[i];
            entry.prev = nullptr;
            entry.next = i + 1 < TEMP_STRING_POOL_SIZE ? &pool.entries[i + 1] : nullptr;
            zero_desc(&entry.desc);
        }
        pool.free_list = &pool.entries[0];
        pool.last = nullptr;
        pool.in_use = 0;
    }
    TempStringEntry* entry = pool.free_list;
    if (entry == nullptr) {
        return nullptr;
    }
    pool.free_list = entry->next;
    entry->prev = pool.last;
    entry->next = nullptr;
    if (pool.last != nullptr) {
        pool.last->next = entry;
    } else {
        pool.first = entry;
    }
    pool.last = entry;
    pool.in_use++;
    zero_desc(&entry->desc);
    return &entry->desc;
}

int32_t release_temp_string(StringDesc* s) {
    if (s == nullptr) {
        return -1;
    }
    if (s->length & TEMP_STRING_FLAG) {
        delete_string(s);
    }
    TempStringEntry* entry = pool_entry(s);
    if (entry == nullptr) {
        return -1;
    }
    // A descriptor that is already free stays where it is: linking it in twice would hand
    // the same descriptor out to two owners.
    if (entry_in_use(entry)) {
        return_to_pool(entry);
    }
    return 0;
}

void alloc_string(StringDesc* s, int32_t length) {
    // The shared empty string stands for "nothing" wherever it is handed out; it never gets
    // a buffer, or every later empty result would carry that text.
    if (s == nullptr || s == &empty_string) {
        return;
    }
    if (length < 0) {
        length = 0;
    }
    int32_t n = wanted_capacity(length);
    if (keeps_buffer(s, length, n)) {
        s->length = length;
        return;
    }
    delete_string(s);
    s->data = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (s->data == nullptr) {
        n = length;
        s->data = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (s->data == nullptr) {
            s->length = 0;
            s->capacity = 0;
            return;
        }
    }
    s->capacity = n;
    s->length = length;
}

void alloc_temp_string(StringDesc* s, int32_t length) {
    if (s == nullptr || s == &empty_string) {
        return;
    }
    alloc_string(s, length);
    s->length |= TEMP_STRING_FLAG;
}

void delete_string(StringDesc* s) {
    if (s == nullptr || s->data == nullptr) {
        return;
    }
    std::free(s->data);
    zero_desc(s);
}

void* assign_string(void* dst, int32_t dst_size, void* src, int32_t src_size, int32_t fill_rest) {
    if (dst == nullptr) {
        release_if_desc(src, src_size);
        return nullptr;
    }
    const char* bytes;
    int32_t length = source_length(src, src_size, &bytes);

    if (dst_size != STRING_DESC_SIZE) {
        char* buffer = static_cast<char*>(dst);
        int32_t copied = 0;
        int32_t fill_limit;
        if (length == 0) {
            buffer[0] = '\0';
            fill_limit = dst_size;
        } else {
            if (dst_size == 0) {
                copied = length;
                fill_limit = length;
            } else {
                copied = length < dst_size - 1 ? length : dst_size - 1;
                if (copied < 0) {
                    copied = 0;  // a negative size gives no room beyond the NUL
                }
                fill_limit = dst_size - 1;
            }
            std::memmove(buffer, bytes, static_cast<size_t>(copied));
            buffer[copied] = '\0';
        }
        if (fill_rest != 0 && fill_limit > copied) {
            std::memset(buffer + copied, 0, static_cast<size_t>(fill_limit - copied));
        }
        release_if_desc(src, src_size);
        return dst;
    }

    StringDesc* target = static_cast<StringDesc*>(dst);
    if (target == &empty_string) {
        // The shared empty string receives nothing; a temporary source is still consumed.
        release_if_desc(src, src_size);
        return dst;
    }
    if (length == 0) {
        delete_string(target);
        release_if_desc(src, src_size);
        return dst;
    }
    if (src_size == STRING_DESC_SIZE && (static_cast<StringDesc*>(src)->length & TEMP_STRING_FLAG)) {
        StringDesc* source = static_cast<StringDesc*>(src);
        if (source == target) {
            return dst;
        }
        // A temporary gives its buffer away instead of being copied.
        delete_string(target);
        target->data = source->data;
        target->length = length;
        target->capacity = source->capacity;
        zero_desc(source);
        release_temp_string(source);
        return dst;
    }
    if ((target->length & STRING_LENGTH_MASK) != length || target->data == nullptr) {
        if (lies_in_buffer(bytes, target) && !keeps_buffer(target, length, wanted_capacity(length))) {
            // A part of the string assigned to itself, into a smaller buffer: the new buffer
            // is filled before the old one, which still holds the bytes, is freed.
            StringDesc fresh = {nullptr, 0, 0};
            alloc_string(&fresh, length);
            copy_bytes_nul(fresh.data, bytes, length);
            delete_string(target);
            *target = fresh;
            release_if_desc(src, src_size);
            return dst;
        }
        alloc_string(target, length);
    }
    if (target->data != nullptr) {
        copy_bytes_nul(target->data, bytes, length);
    }
    release_if_desc(src, src_size);
    return dst;
}

int32_t compare_strings(void* a, int32_t a_size, void* b, int32_t b_size) {
    int32_t result;
    if (a == nullptr) {
        result = b == nullptr ? 0 : -1;
    } else if (b == nullptr) {
        result = 1;
    } else {
        const char* a_bytes;
        const char* b_bytes;
        int32_t a_length = source_length(a, a_size, &a_bytes);
        int32_t b_length = source_length(b, b_size, &b_bytes);
        result = compare_bytes(a_bytes, a_length, b_bytes, b_length);
    }
    release_if_desc(a, a_size);
    release_if_desc(b, b_size);
    return result;
}

int32_t compare_bytes(const char* a_data, int32_t a_length, const char* b_data, int32_t b_length) {
    if (a_data == nullptr || a_length < 0) {
        a_length = 0;
    }
    if (b_data == nullptr || b_length < 0) {
        b_length = 0;
    }
    int32_t common = a_length < b_length ? a_length : b_length;
    for (int32_t i = 0; i < common; i++) {
        int8_t x = static_cast<int8_t>(a_data[i]);
        int8_t y = static_cast<int8_t>(b_data[i]);
        if (x != y) {
            return x > y ? 1 : -1;
        }
    }
    if (a_length == b_length) {
        return 0;
    }
    return a_length > b_length ? 1 : -1;
}

StringDesc* wrap_cstring(const char* text, int32_t size) {
    StringDesc* s = acquire_temp_string();
    if (s == nullptr) {
        return &empty_string;
    }
    int32_t length = 0;
    if (text != nullptr) {
        length = size > 0 ? size - 1 : static_cast<int32_t>(std::strlen(text));
    }
    s->data = const_cast<char*>(text);
    s->length = length;
    s->capacity = length;
    return s;
}

StringDesc* string_from_chars(int32_t count, ...) {
    if (count <= 0) {
        return &empty_string;
    }
    StringDesc* s = acquire_temp_string();
    if (s == nullptr) {
        return &empty_string;
    }
    alloc_temp_string(s, count);
    if (s->data == nullptr) {
        release_temp_string(s);
        return &empty_string;
    }
    va_list codes;
    va_start(codes, count);
    for (int32_t i = 0; i < count; i++) {
        s->data[i] = static_cast<char>(va_arg(codes, int));
    }
    va_end(codes);
    s->data[count] = '\0';
    return s;
}

void copy_bytes_nul(char* dst, const char* src, int32_t n) {
    if (dst == nullptr) {
        return;
    }
    if (src == nullptr || n <= 0) {
        dst[0] = '\0';
        return;
    }
    std::memmove(dst, src, static_cast<size_t>(n));
    dst[n] = '\0';
}
