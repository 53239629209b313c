/*
 * Tests the runtime's string layer: descriptors holding data, length and capacity, a global pool
 * of temporary descriptors, and assign_string, which copies or moves text into a descriptor or
 * into a plain char buffer. A descriptor source is passed with size -1 and a C string with size 0.
 * A temporary marks itself by TEMP_STRING_FLAG in its length. Calls that take a pool temporary as
 * a source give it back to the pool, so most tests end by checking that in_use is zero. The
 * fixture resets the pool before each test and checks afterwards that the shared empty_string was
 * never written.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/strings.h"

namespace {

// Every test starts from a pool that has never been used and must give back every
// temporary it took.
class Strings : public ::testing::Test {
  protected:
    // The pool is a global, so value-initialising it keeps one test's leftovers from shifting
    // another test's pool order or counts.
    void SetUp() override { temp_string_pool = TempStringPool{}; }
    // The pool count and the empty descriptor are checked here so that every test, not only the
    // ones about them, proves it gave back its temporaries and left empty_string alone.
    void TearDown() override {
        EXPECT_EQ(temp_string_pool.in_use, 0) << "temporaries left in use";
        EXPECT_EQ(empty_string.data, nullptr);
        EXPECT_EQ(empty_string.length, 0);
        EXPECT_EQ(empty_string.capacity, 0);
    }
};

// The mask strips TEMP_STRING_FLAG from a temporary's length; without it a temporary's text would
// read as a huge length. A null buffer reads as empty text.
std::string text_of(const StringDesc& s) {
    return s.data == nullptr ? std::string() : std::string(s.data, s.length & STRING_LENGTH_MASK);
}

// Builds a pool temporary holding the given text. The copy takes size + 1 bytes so the terminating
// NUL that alloc_temp_string leaves room for is written too.
StringDesc* temp_of(const std::string& text) {
    StringDesc* t = acquire_temp_string();
    alloc_temp_string(t, static_cast<int32_t>(text.size()));
    std::memcpy(t->data, text.c_str(), text.size() + 1);
    return t;
}

// Capacity grows in steps of 36 for every started 32 bytes of length: 33 bytes need two steps, so
// 72, and 100 bytes need four, so 144. A length of 0 gets no buffer step at all.
TEST_F(Strings, CapacityRule) {
    struct Case {
        int32_t length;
        int32_t capacity;
    };
    const Case cases[] = {{0, 0}, {1, 36}, {13, 36}, {32, 36}, {33, 72}, {64, 72}, {65, 108}, {100, 144}};
    for (const Case& c : cases) {
        StringDesc s = {};
        alloc_string(&s, c.length);
        ASSERT_NE(s.data, nullptr);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.capacity, c.capacity) << "length " << c.length;
        // Writing capacity + 1 bytes shows the allocation holds one byte beyond the capacity, the
        // room for the NUL.
        std::memset(s.data, 'x', static_cast<size_t>(s.capacity) + 1);  // the whole buffer is there
        delete_string(&s);
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.capacity, 0);
    }
}

// Size -1 marks the destination as a descriptor, and source size 0 marks the source as a
// NUL-terminated C string whose length is measured.
TEST_F(Strings, AssignCStringToEmptyVariable) {
    StringDesc s = {};
    char text[] = "thirteen char";
    EXPECT_EQ(assign_string(&s, -1, text, 0, 0), &s);
    EXPECT_EQ(s.length, 13);
    EXPECT_EQ(s.capacity, 36);
    EXPECT_EQ(text_of(s), "thirteen char");
    EXPECT_EQ(s.data[13], '\0');
    EXPECT_NE(s.data, text);
    delete_string(&s);
}

// A buffer is replaced only when the capacity the new length wants falls below seven eighths of
// the current one. For 144 that threshold is 126.
TEST_F(Strings, BufferShrinksOnlyWellBelowSevenEighths) {
    std::string hundred(100, 'h');
    StringDesc s = {};
    assign_string(&s, -1, hundred.data(), 0, 0);
    ASSERT_EQ(s.capacity, 144);
    char* buffer = s.data;

    std::string ninety_nine(99, 'n');  // wanted 144, not below 126: the buffer stays
    assign_string(&s, -1, ninety_nine.data(), 0, 0);
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.capacity, 144);
    EXPECT_EQ(text_of(s), ninety_nine);

    std::string ten(10, 't');  // wanted 36: a new, smaller buffer
    assign_string(&s, -1, ten.data(), 0, 0);
    EXPECT_EQ(s.capacity, 36);
    EXPECT_EQ(s.length, 10);
    EXPECT_EQ(text_of(s), ten);
    delete_string(&s);
}

// Three bytes want 36, the same capacity as before, so the existing buffer is reused.
TEST_F(Strings, SameLengthAssignmentKeepsTheBuffer) {
    StringDesc s = {};
    char first[] = "abc";
    char second[] = "xyz";
    assign_string(&s, -1, first, 0, 0);
    char* buffer = s.data;
    assign_string(&s, -1, second, 0, 0);
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(text_of(s), "xyz");
    delete_string(&s);
}

// Each case starts from 100 letters in a 144-byte buffer and assigns part of that buffer back to
// the same descriptor.
TEST_F(Strings, AssignPartOfAStringToItself) {
    // The source bytes lie in the destination's own buffer; whether the buffer is kept or
    // replaced, the text must be read before its buffer goes.
    struct Case {
        int32_t offset;
        int32_t length;  // 0: up to the end
        bool wrapped;    // through a wrap_cstring descriptor instead of a plain pointer
        int32_t capacity;
    };
    // Expected capacities follow the rule above. 80 bytes want 108, which is below 126, so the
    // buffer is replaced. 98 and 99 bytes want 144, so it is kept.
    const Case cases[] = {
        {90, 0, false, 36},   // a short tail: a new, smaller buffer
        {90, 0, true, 36},    // the same through a borrowed descriptor
        {0, 10, true, 36},    // a short head
        {1, 0, false, 144},   // 99 bytes: the buffer stays, the text moves down
        {10, 80, true, 108},  // a middle part
        {1, 98, true, 144},   // a middle part that keeps the buffer
        {0, 0, false, 144},   // the whole string: nothing changes
    };
    std::string original;
    for (int32_t i = 0; i < 100; i++) {
        original += static_cast<char>('A' + i % 26);
    }
    for (const Case& c : cases) {
        StringDesc s = {};
        assign_string(&s, -1, original.data(), 0, 0);
        ASSERT_EQ(s.capacity, 144);
        // A length of 0 means up to the end, that is 100 - offset bytes. Offset 90 gives the
        // 10-byte tail.
        int32_t length = c.length != 0 ? c.length : 100 - c.offset;
        std::string expected = original.substr(static_cast<size_t>(c.offset), static_cast<size_t>(length));
        if (c.wrapped) {
            // wrap_cstring takes a size that counts the NUL slot, so length + 1 yields a
            // descriptor of exactly length bytes. This lets a middle part be taken without a NUL
            // after it.
            assign_string(&s, -1, wrap_cstring(s.data + c.offset, length + 1), -1, 0);
        } else {
            assign_string(&s, -1, s.data + c.offset, 0, 0);
        }
        EXPECT_EQ(text_of(s), expected) << "offset " << c.offset << " length " << length;
        EXPECT_EQ(s.length, length);
        EXPECT_EQ(s.capacity, c.capacity) << "offset " << c.offset << " length " << length;
        EXPECT_EQ(s.data[length], '\0');
        delete_string(&s);
    }
}

// A pool temporary passed as a source gives its buffer to the variable instead of being copied.
// The variable's old buffer is not reused.
TEST_F(Strings, AssignTemporaryMovesItsBuffer) {
    StringDesc variable = {};
    char old_text[] = "old";
    assign_string(&variable, -1, old_text, 0, 0);

    StringDesc* t = string_from_chars(3, 'a', 'b', 'c');
    char* moved = t->data;
    int32_t capacity = t->capacity;
    assign_string(&variable, -1, t, -1, 0);
    EXPECT_EQ(variable.data, moved);
    // The length compares equal to 3 only if the temporary's flag bit was cleared in the move.
    EXPECT_EQ(variable.length, 3);  // without the temporary flag
    EXPECT_EQ(variable.capacity, capacity);
    EXPECT_EQ(text_of(variable), "abc");
    // The temporary is back in the pool, zeroed, and is the next one handed out.
    EXPECT_EQ(t->data, nullptr);
    EXPECT_EQ(t->length, 0);
    EXPECT_EQ(t->capacity, 0);
    EXPECT_EQ(temp_string_pool.in_use, 0);
    // The pool hands back the most recently released descriptor first, so the consumed temporary
    // comes out again.
    StringDesc* again = acquire_temp_string();
    EXPECT_EQ(again, t);
    release_temp_string(again);
    delete_string(&variable);
}

TEST_F(Strings, AssignVariableCopiesAndLeavesTheSource) {
    StringDesc source = {};
    StringDesc target = {};
    char text[] = "shared";
    assign_string(&source, -1, text, 0, 0);
    assign_string(&target, -1, &source, -1, 0);
    EXPECT_NE(target.data, source.data);
    EXPECT_EQ(text_of(target), "shared");
    EXPECT_EQ(text_of(source), "shared");
    delete_string(&source);
    delete_string(&target);
}

// Four kinds of empty source are tried: an empty C string, a null pointer, the shared empty
// descriptor and an empty pool temporary. Each frees the variable's buffer and zeroes all three
// fields.
TEST_F(Strings, AssignEmptyFreesTheVariable) {
    char text[] = "something";
    char nothing[] = "";
    StringDesc* empty_temp = acquire_temp_string();
    struct Case {
        void* src;
        int32_t size;
    };
    const Case sources[] = {{nothing, 0}, {nullptr, 0}, {&empty_string, -1}, {empty_temp, -1}};
    for (const Case& c : sources) {
        StringDesc s = {};
        assign_string(&s, -1, text, 0, 0);
        assign_string(&s, -1, c.src, c.size, 0);
        EXPECT_EQ(s.data, nullptr);
        EXPECT_EQ(s.length, 0);
        EXPECT_EQ(s.capacity, 0);
    }
    // The empty temporary was released by the assignment that consumed it.
    EXPECT_EQ(temp_string_pool.in_use, 0);
}

// A positive destination size marks a plain char buffer of that many bytes, NUL included. With 4,
// "hello" is cut to "hel". fill_rest pads the remainder with zeros.
TEST_F(Strings, AssignIntoPlainBuffer) {
    struct Case {
        const char* source;
        int32_t dst_size;
        int32_t fill_rest;
        const char* expected;  // text before the NUL
        int32_t zeroed_to;     // bytes from the copy's end that must be zero
    };
    const Case cases[] = {
        {"hello", 0, 0, "hello", 6},  // no size given: the whole source
        {"hello", 4, 0, "hel", 4},
        {"hello", 10, 0, "hello", 6},
        {"hello", 10, 1, "hello", 9},  // fill up to size - 1
        {"hello", 1, 1, "", 1},
        {"", 8, 1, "", 8},  // an empty source fills the whole size
        {"", 8, 0, "", 1},
    };
    // The buffer is pre-filled with '#', so the byte at zeroed_to shows exactly where writing
    // stopped.
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        std::string source = c.source;
        EXPECT_EQ(assign_string(buffer, c.dst_size, source.data(), 0, c.fill_rest), buffer);
        EXPECT_STREQ(buffer, c.expected) << c.source << " into " << c.dst_size;
        // Checks every byte from the end of the copied text up to zeroed_to - 1.
        for (int32_t i = static_cast<int32_t>(std::strlen(c.expected)); i < c.zeroed_to; i++) {
            EXPECT_EQ(buffer[i], '\0') << "byte " << i;
        }
        EXPECT_EQ(buffer[c.zeroed_to], '#') << "nothing is written past the limit";
    }
}

TEST_F(Strings, AssignTemporaryIntoPlainBufferReleasesIt) {
    char buffer[8];
    StringDesc* t = temp_of("key");
    assign_string(buffer, sizeof buffer, t, -1, 0);
    EXPECT_STREQ(buffer, "key");
    EXPECT_EQ(temp_string_pool.in_use, 0);
}

// Even with no destination, a temporary source is still consumed and returned to the pool.
TEST_F(Strings, AssignToNullReleasesTheSource) {
    StringDesc* t = temp_of("lost");
    EXPECT_EQ(assign_string(nullptr, -1, t, -1, 0), nullptr);
    EXPECT_EQ(temp_string_pool.in_use, 0);
}

TEST_F(Strings, TheSharedEmptyStringReceivesNothing) {
    // empty_string is handed out in place of a temporary (no key, an exhausted pool), so a
    // caller may pass it on as a destination; every later empty result depends on it staying
    // empty.
    static char text[] = "text";
    // Four writers are tried: plain and temporary allocation, a C-string assignment and a
    // temporary move. Each must leave empty_string empty, and the C-string assignment still
    // returns the descriptor.
    void (*const writers[])() = {
        [] { alloc_string(&empty_string, 5); }, [] { alloc_temp_string(&empty_string, 5); },
        [] { EXPECT_EQ(assign_string(&empty_string, -1, text, 0, 0), &empty_string); },
        [] { assign_string(&empty_string, -1, temp_of("moved"), -1, 0); },  // the temporary is consumed
    };
    for (size_t i = 0; i < std::size(writers); i++) {
        writers[i]();
        EXPECT_EQ(empty_string.data, nullptr) << "writer " << i;
        EXPECT_EQ(empty_string.length, 0) << "writer " << i;
        EXPECT_EQ(empty_string.capacity, 0) << "writer " << i;
        // Freeing and resetting after each writer keeps one writer's result from hiding or causing
        // another's failure.
        std::free(empty_string.data);
        empty_string = {};
    }
}

// Ordering is byte-wise and case-sensitive, with bytes read as signed. 0xFF counts as -1 and sorts
// below 'q'. A null string sorts below an empty one, and two nulls are equal.
TEST_F(Strings, CompareStrings) {
    char q[] = "q";
    char upper_q[] = "Q";
    char ab[] = "ab";
    char abc[] = "abc";
    char empty[] = "";
    char key[] = "\xFF\x4B";
    struct Case {
        void* a;
        void* b;
        int32_t expected;
    };
    const Case cases[] = {
        {q, q, 0},   {q, upper_q, 1},      {upper_q, q, -1},    {ab, abc, -1},         {abc, ab, 1},      {key, q, -1},
        {q, key, 1}, {nullptr, empty, -1}, {empty, nullptr, 1}, {nullptr, nullptr, 0}, {empty, empty, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_strings(c.a, 0, c.b, 0), c.expected)
            << (c.a ? static_cast<char*>(c.a) : "null") << " vs " << (c.b ? static_cast<char*>(c.b) : "null");
    }
}

// compare_strings releases any pool temporary among its arguments. When the same temporary is
// passed on both sides it must be released only once, or the pool would list it twice.
TEST_F(Strings, CompareStringsReleasesItsTemporaries) {
    char q[] = "q";
    StringDesc variable = {};
    assign_string(&variable, -1, q, 0, 0);

    EXPECT_EQ(compare_strings(temp_of("q"), -1, q, 0), 0);
    EXPECT_EQ(compare_strings(string_from_chars(2, 255, 0x4B), -1, q, 0), -1);
    EXPECT_EQ(compare_strings(temp_of("a"), -1, temp_of("b"), -1), -1);
    StringDesc* same = temp_of("x");
    EXPECT_EQ(compare_strings(same, -1, same, -1), 0);  // released once, not twice
    EXPECT_EQ(compare_strings(&variable, -1, temp_of("q"), -1), 0);
    EXPECT_EQ(temp_string_pool.in_use, 0);
    EXPECT_EQ(text_of(variable), "q");  // a variable is not released
    delete_string(&variable);
}

// Bytes compare as signed chars, so 0x80 (-128) is below 0x7F and 0xFF (-1) is below 0x00.
TEST_F(Strings, CompareBytesIsSigned) {
    EXPECT_EQ(compare_bytes("\x80", 1, "\x7F", 1), -1);
    EXPECT_EQ(compare_bytes("\x7F", 1, "\x00", 1), 1);
    EXPECT_EQ(compare_bytes("\xFF", 1, "\x00", 1), -1);
    EXPECT_EQ(compare_bytes("abX", 2, "abY", 2), 0);  // only the given lengths count
    EXPECT_EQ(compare_bytes(nullptr, 0, "a", 1), -1);
}

// Draws the whole pool. Descriptors come out in the order of the entries array, each with no
// buffer.
TEST_F(Strings, PoolHandsOutInStorageOrderAndRunsOut) {
    std::vector<StringDesc*> taken;
    for (int32_t i = 0; i < TEMP_STRING_POOL_SIZE; i++) {
        StringDesc* s = acquire_temp_string();
        ASSERT_EQ(s, &temp_string_pool.entries[i].desc);
        EXPECT_EQ(s->data, nullptr);
        taken.push_back(s);
    }
    EXPECT_EQ(temp_string_pool.in_use, TEMP_STRING_POOL_SIZE);
    EXPECT_EQ(acquire_temp_string(), nullptr);  // the 257th
    // Once the pool is exhausted, calls that produce temporaries fall back to the shared
    // empty_string instead of returning null.
    EXPECT_EQ(wrap_cstring("text", 0), &empty_string);
    EXPECT_EQ(string_from_chars(1, 'a'), &empty_string);

    // Last released, first acquired.
    EXPECT_EQ(release_temp_string(taken[100]), 0);
    EXPECT_EQ(release_temp_string(taken[7]), 0);
    EXPECT_EQ(acquire_temp_string(), taken[7]);
    EXPECT_EQ(acquire_temp_string(), taken[100]);
    EXPECT_EQ(acquire_temp_string(), nullptr);

    for (StringDesc* s : taken) {
        EXPECT_EQ(release_temp_string(s), 0);
    }
    // first and last are both null once every descriptor has been released.
    EXPECT_EQ(temp_string_pool.first, nullptr);
    EXPECT_EQ(temp_string_pool.last, nullptr);
}

// release_temp_string returns 0 only for a descriptor that belongs to the pool. It returns -1 for
// null, for empty_string and for a variable, and a variable's text is left untouched.
TEST_F(Strings, ReleaseTellsPoolTemporariesFromVariables) {
    EXPECT_EQ(release_temp_string(nullptr), -1);
    EXPECT_EQ(release_temp_string(&empty_string), -1);

    StringDesc variable = {};
    char text[] = "kept";
    assign_string(&variable, -1, text, 0, 0);
    EXPECT_EQ(release_temp_string(&variable), -1);
    EXPECT_EQ(text_of(variable), "kept");
    delete_string(&variable);

    // A temporary outside the pool still has its buffer freed.
    StringDesc loose = {};
    // A flagged descriptor that lives on the stack is not taken into the pool, but its flag still
    // has its buffer freed.
    alloc_temp_string(&loose, 5);
    EXPECT_EQ(release_temp_string(&loose), -1);
    EXPECT_EQ(loose.data, nullptr);
}

// Releasing a second time still returns 0, but it must not list the descriptor twice. Two
// following acquires would otherwise both get the same descriptor.
TEST_F(Strings, ReleasingTwiceDoesNotDuplicateTheDescriptor) {
    StringDesc* s = acquire_temp_string();
    EXPECT_EQ(release_temp_string(s), 0);
    EXPECT_EQ(release_temp_string(s), 0);
    EXPECT_EQ(temp_string_pool.in_use, 0);
    StringDesc* a = acquire_temp_string();
    StringDesc* b = acquire_temp_string();
    EXPECT_NE(a, b);
    release_temp_string(a);
    release_temp_string(b);
}

TEST_F(Strings, StringFromChars) {
    // The first argument is a count and the rest are byte values. The result is a pool temporary
    // whose length carries TEMP_STRING_FLAG and whose buffer follows the usual capacity rule.
    StringDesc* s = string_from_chars(2, 255, 72);
    ASSERT_NE(s, &empty_string);
    EXPECT_EQ(s->length, 2 | TEMP_STRING_FLAG);
    EXPECT_EQ(s->capacity, 36);
    EXPECT_EQ(static_cast<uint8_t>(s->data[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(s->data[1]), 0x48);
    EXPECT_EQ(s->data[2], '\0');
    EXPECT_EQ(release_temp_string(s), 0);

    // The argument is truncated to its low byte, so 0x141 becomes 0x41, 'A'.
    s = string_from_chars(1, 0x141);  // only the low byte counts
    EXPECT_EQ(text_of(*s), "A");
    release_temp_string(s);

    // A count of zero or below gives the shared empty string and takes nothing from the pool.
    EXPECT_EQ(string_from_chars(0), &empty_string);
    EXPECT_EQ(string_from_chars(-3, 'a'), &empty_string);
    EXPECT_EQ(temp_string_pool.in_use, 0);
}

TEST_F(Strings, WrapCStringBorrowsTheText) {
    static const char text[] = "borrowed";
    struct Case {
        const char* text;
        int32_t size;
        int32_t length;
    };
    // Size 0 or below measures the text. A positive size n counts the NUL slot, so 4 gives length
    // 3 and 1 gives 0. A null text always has length 0. The capacity equals the length.
    const Case cases[] = {{text, 0, 8}, {text, 4, 3}, {text, 1, 0}, {nullptr, 0, 0}, {nullptr, 5, 0}, {text, -7, 8}};
    for (const Case& c : cases) {
        StringDesc* s = wrap_cstring(c.text, c.size);
        EXPECT_EQ(s->data, c.text);
        EXPECT_EQ(s->length, c.length) << "size " << c.size;
        EXPECT_EQ(s->capacity, c.length);
        EXPECT_EQ(release_temp_string(s), 0);  // back to the pool; the text is not freed
    }
    EXPECT_STREQ(text, "borrowed");

    // Assigning a wrapped text copies it: the buffer is borrowed, not owned.
    StringDesc variable = {};
    assign_string(&variable, -1, wrap_cstring(text, 0), -1, 0);
    EXPECT_NE(variable.data, text);
    EXPECT_EQ(text_of(variable), "borrowed");
    delete_string(&variable);
}

// Copies exactly n bytes and puts a NUL at index n. Here that is index 3, and index 4 stays '#'.
TEST_F(Strings, CopyBytesNul) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    copy_bytes_nul(buffer, "abcdef", 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');

    std::memset(buffer, '#', sizeof buffer);
    // A null source writes only the NUL, leaving the rest of the buffer alone.
    copy_bytes_nul(buffer, nullptr, 3);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');

    std::memset(buffer, '#', sizeof buffer);
    copy_bytes_nul(buffer, "abc", 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
    copy_bytes_nul(nullptr, "abc", 3);  // nothing to write into
}

TEST_F(Strings, DeleteString) {
    StringDesc s = {};
    delete_string(&s);  // nothing to free
    delete_string(nullptr);
    alloc_string(&s, 40);
    delete_string(&s);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.capacity, 0);
}

// alloc_temp_string ORs TEMP_STRING_FLAG into the length. A later alloc_string on the same
// descriptor sets the plain length, clearing the flag.
TEST_F(Strings, AllocTempStringSetsTheFlag) {
    StringDesc s = {};
    alloc_temp_string(&s, 5);
    EXPECT_EQ(s.length, 5 | TEMP_STRING_FLAG);
    alloc_string(&s, 6);  // a plain allocation clears it again
    EXPECT_EQ(s.length, 6);
    delete_string(&s);
}

}  // namespace
