// Fuzzes the number-text parser and the data reader.
//
// The first byte chooses the part: the parsers on the rest of the input as text, or the reader
// over a data table laid down from the rest of the input. A table's records are what a table
// may hold - text items of any bytes, empty and integer items, links - plus tags that no table
// holds (the reader must stop at those); links point forward to later records or end the
// table, so every table ends. The table lives in a block of exactly its size, and the reader
// is run well past its last item.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/data.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr size_t MAX_RECORDS = 512;

void fuzz_parsers(FuzzInput* in) {
    const int32_t base = static_cast<int32_t>(fuzz_byte(in) % 20);
    const int32_t length = static_cast<int32_t>(fuzz_take(in, in->size));
    char* text = static_cast<char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (length > 0) {
        std::memcpy(text, in->data + in->at, static_cast<size_t>(length));
    }
    // Every prefix length of the text, and a length that claims nothing.
    for (int32_t n = length; n >= 0; n -= 1 + n / 8) {
        (void)parse_number_text(text, n);
        (void)parse_radix_digits(text, n, base);
    }
    (void)parse_number_text(text, -1);
    (void)parse_radix_digits(text, -1, 16);
    (void)parse_number_text(nullptr, length);
    std::free(text);
}

struct Record {
    int32_t kind;  // 0 text, 1 empty, 2 integer, 3 link, 4 a tag that no table holds
    size_t text_at;
    int32_t text_length;
    uint32_t value;  // integer value, link distance in records, or the stray tag
    size_t offset;   // where the record lies in the table
};

void put_tag(std::vector<uint8_t>& bytes, int16_t tag) {
    const uint16_t word = static_cast<uint16_t>(tag);
    bytes.push_back(static_cast<uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
}

void fuzz_reader(FuzzInput* in) {
    const uint8_t start_choice = fuzz_byte(in);
    std::vector<Record> records;
    while (!fuzz_done(in) && records.size() < MAX_RECORDS) {
        const uint8_t op = fuzz_byte(in);
        Record r = {};
        switch (op % 8) {
            case 0:
            case 1:
            case 2: {
                // A text item: up to 32767 bytes, as many as the input holds.
                int32_t wanted = op < 128 ? fuzz_byte(in) % 24 : fuzz_u16(in) & 0x7FFF;
                r.kind = 0;
                r.text_length = static_cast<int32_t>(fuzz_take(in, static_cast<size_t>(wanted)));
                r.text_at = in->at;
                in->at += static_cast<size_t>(r.text_length);
                break;
            }
            case 3:
                r.kind = 1;
                break;
            case 4:
            case 5:
                r.kind = 2;
                r.value = fuzz_u32(in);
                break;
            case 6:
                r.kind = 3;
                r.value = fuzz_byte(in) % 8;  // 0 = end of table, else that many records ahead
                break;
            default:
                r.kind = 4;
                r.value = fuzz_u16(in) | 0x8000u;  // a negative tag
                if (r.value == 0xFFFFu || r.value == 0xFFFEu) {
                    r.value = 0x8000u;
                }
                break;
        }
        records.push_back(r);
    }

    std::vector<uint8_t> bytes;
    for (Record& r : records) {
        r.offset = bytes.size();
        switch (r.kind) {
            case 0:
                // A text of no bytes is an empty item: a tag of 0 and nothing after it.
                put_tag(bytes, static_cast<int16_t>(r.text_length));
                if (r.text_length > 0) {
                    bytes.insert(bytes.end(), in->data + r.text_at, in->data + r.text_at + r.text_length);
                    bytes.push_back(0);
                }
                break;
            case 1:
                put_tag(bytes, 0);
                break;
            case 2:
                put_tag(bytes, DATA_TAG_INTEGER);
                for (int i = 0; i < 4; ++i) {
                    bytes.push_back(static_cast<uint8_t>(r.value >> (8 * i)));
                }
                break;
            case 3:
                put_tag(bytes, DATA_TAG_LINK);
                bytes.insert(bytes.end(), DATA_LINK_SIZE, 0);  // patched below
                break;
            default:
                put_tag(bytes, static_cast<int16_t>(static_cast<uint16_t>(r.value)));
                break;
        }
    }
    const size_t end_link = bytes.size();
    put_tag(bytes, DATA_TAG_LINK);
    bytes.insert(bytes.end(), DATA_LINK_SIZE, 0);

    // The table in a block of its exact size, links made absolute.
    uint8_t* table = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(table, bytes.data(), bytes.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.kind != 3) {
            continue;
        }
        uintptr_t address = 0;
        if (r.value != 0) {
            const size_t target = i + r.value;
            address =
                reinterpret_cast<uintptr_t>(table + (target < records.size() ? records[target].offset : end_link));
        }
        std::memcpy(table + r.offset + 2, &address, sizeof address);
    }

    const size_t start_record = records.empty() ? 0 : start_choice % records.size();
    set_data_position(records.empty() ? table : table + records[start_record].offset);
    for (size_t i = 0; i < records.size() + 4; ++i) {
        float value = 0.0f;
        read_data_float(i % 5 == 4 ? nullptr : &value);
        if (data_position != nullptr && (data_position < table || data_position > table + bytes.size())) {
            std::abort();
        }
    }
    set_data_position(nullptr);
    std::free(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = fuzz_input(data, size);
    if (fuzz_byte(&in) & 1) {
        fuzz_reader(&in);
    } else {
        fuzz_parsers(&in);
    }
    return 0;
}
