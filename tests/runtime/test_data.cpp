#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/data.h"

namespace {

// Lays down a data table byte by byte; links are patched with absolute addresses once the
// bytes no longer move.
struct TableBuilder {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, long>> links;  // link field offset, target offset or -1

    void tag(int16_t value) {
        uint16_t word = static_cast<uint16_t>(value);
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    void text(const std::string& s) {
        tag(static_cast<int16_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    void empty() { tag(0); }
    void integer(uint32_t value) {
        tag(DATA_TAG_INTEGER);
        for (int i = 0; i < 4; i++) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    // A link to the record at `target` bytes from the start, or the end link for -1.
    void link(long target) {
        tag(DATA_TAG_LINK);
        links.emplace_back(bytes.size(), target);
        bytes.insert(bytes.end(), DATA_LINK_SIZE, 0);
    }
    size_t here() const { return bytes.size(); }
    const uint8_t* finish() {
        for (auto [at, target] : links) {
            uintptr_t address = target < 0 ? 0 : reinterpret_cast<uintptr_t>(bytes.data() + target);
            std::memcpy(bytes.data() + at, &address, sizeof address);
        }
        return bytes.data();
    }
};

float read_one() {
    float value = -99.0f;
    read_data_float(&value);
    return value;
}

TEST(ParseNumberText, ConvertsTextItems) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {" 12", 12.0},        {"&H1f", 31.0},    {"&hFF", 255.0}, {"&O17", 15.0},
        {"&o17", 15.0},       {"&B101", 5.0},    {"&b101", 5.0},  {"&", 0.0},  // a lone & goes to atof
        {"&HFFFFFFFF", -1.0},                                                  // the 32-bit result is signed
        {"&H100000001", 1.0},                                                  // wraps around at 32 bits
        {"1e3", 1000.0},      {"-2.5", -2.5},    {"&X1", 0.0},    {"", 0.0},
        {"   ", 0.0},         {"abc", 0.0},      {"\t&H10", 0.0},  // tabs are not skipped, so & is not a prefix here
        {"   &H10", 16.0},    {"7 apples", 7.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_number_text(c.text, static_cast<int32_t>(std::strlen(c.text))), c.expected) << c.text;
    }
}

TEST(ParseNumberText, ReadsNoFurtherThanTheLength) {
    EXPECT_EQ(parse_number_text("4299", 2), 42.0);
    EXPECT_EQ(parse_number_text("  7", 2), 0.0);  // only spaces within the length
    EXPECT_EQ(parse_number_text("&H1FF", 3), 1.0);
    EXPECT_EQ(parse_number_text("5", 0), 0.0);
    EXPECT_EQ(parse_number_text("5", -3), 0.0);
    EXPECT_EQ(parse_number_text(nullptr, 4), 0.0);

    // A number text longer than any short buffer, followed by more digits outside the length.
    std::string long_text(300, '0');
    long_text[199] = '3';
    long_text[200] = '9';
    EXPECT_EQ(parse_number_text(long_text.c_str(), 200), 3.0);
}

TEST(ParseRadixDigits, AddsEachDigitWithoutChecks) {
    struct Case {
        const char* text;
        int32_t base;
        int32_t expected;
    };
    const Case cases[] = {
        {"101", 2, 5},        {"12", 2, 4},  // 2 is not a binary digit but adds its value
        {"777", 8, 511},      {"19", 8, 17},        {"1f", 16, 31},
        {"1F", 16, 31},       {"a", 16, 10},        {"G", 16, 16},
        {"g", 16, 16},        {"FFFFFFFF", 16, -1}, {"7FFFFFFF", 16, INT32_MAX},
        {"100000000", 16, 0},  // wraps around
        {"123", 10, 0},        // no other base
        {"1", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_radix_digits(c.text, static_cast<int32_t>(std::strlen(c.text)), c.base), c.expected)
            << c.text << " base " << c.base;
    }
    EXPECT_EQ(parse_radix_digits("11", 0, 2), 0);
    EXPECT_EQ(parse_radix_digits("11", -1, 2), 0);
    EXPECT_EQ(parse_radix_digits(nullptr, 3, 16), 0);
}

TEST(ReadDataFloat, WalksItemsAndLinksUntilTheEnd) {
    TableBuilder table;
    table.text(" 12");
    table.empty();
    table.integer(0xFFFFFFFF);
    table.text("&HFFFFFFFF");
    table.link(0);  // patched below to the second row
    table.text("garbage the reader never sees");
    long row2 = static_cast<long>(table.here());
    table.text("&H1f");
    table.integer(7);
    table.link(-1);
    table.links[0].second = row2;
    set_data_position(table.finish());

    const float expected[] = {12.0f, 0.0f, 4294967296.0f, -1.0f, 31.0f, 7.0f};
    for (float value : expected) {
        EXPECT_EQ(read_one(), value);
        EXPECT_NE(data_position, nullptr);
    }
    // Past the end link: 0.0 and no position, for every further read.
    EXPECT_EQ(read_one(), 0.0f);
    EXPECT_EQ(data_position, nullptr);
    EXPECT_EQ(read_one(), 0.0f);
    EXPECT_EQ(data_position, nullptr);

    // Setting the position again restarts the reading.
    set_data_position(table.bytes.data());
    EXPECT_EQ(read_one(), 12.0f);
}

TEST(ReadDataFloat, MovesPastEachRecordExactly) {
    TableBuilder table;
    table.empty();
    table.text("25");
    table.integer(3);
    table.link(-1);
    const uint8_t* start = table.finish();
    set_data_position(start);

    EXPECT_EQ(read_one(), 0.0f);
    EXPECT_EQ(data_position, start + 2);  // an empty item is its two tag bytes alone
    EXPECT_EQ(read_one(), 25.0f);
    EXPECT_EQ(data_position, start + 2 + 2 + 3);  // tag, text and NUL
    EXPECT_EQ(read_one(), 3.0f);
    EXPECT_EQ(data_position, start + 2 + 5 + 6);
}

TEST(ReadDataFloat, FollowsLinkAfterLink) {
    TableBuilder table;
    table.link(0);  // to the second link
    long second = static_cast<long>(table.here());
    table.link(0);  // to the item
    long item = static_cast<long>(table.here());
    table.text("5");
    table.link(-1);
    table.links[0].second = second;
    table.links[1].second = item;
    set_data_position(table.finish());
    EXPECT_EQ(read_data_length(), 1);
    set_data_position(table.bytes.data());
    EXPECT_EQ(read_one(), 5.0f);
    EXPECT_EQ(read_one(), 0.0f);
    EXPECT_EQ(data_position, nullptr);
}

TEST(ReadDataFloat, UnsetPositionGivesZero) {
    set_data_position(nullptr);
    EXPECT_EQ(read_data_length(), 0);
    EXPECT_EQ(read_one(), 0.0f);
    EXPECT_EQ(data_position, nullptr);
}

TEST(ReadDataFloat, UnknownTagStopsTheReading) {
    // A tag in 0x8000..0xFFFD belongs to no record: the table is damaged, and the reader must
    // not step backwards by the negative "length".
    TableBuilder table;
    table.text("4");
    table.tag(static_cast<int16_t>(0x8000));
    table.text("6");
    table.link(-1);
    set_data_position(table.finish());
    EXPECT_EQ(read_one(), 4.0f);
    EXPECT_EQ(read_one(), 0.0f);
    EXPECT_EQ(data_position, nullptr);
    EXPECT_EQ(read_one(), 0.0f);
}

TEST(ReadDataFloat, RoundsToSinglePrecision) {
    TableBuilder table;
    table.text("0.1");
    table.integer(16777217);  // 2^24 + 1 is not a float: rounds to even, 2^24
    table.link(-1);
    set_data_position(table.finish());
    EXPECT_EQ(read_one(), 0.1f);
    EXPECT_EQ(read_one(), 16777216.0f);
}

}  // namespace
