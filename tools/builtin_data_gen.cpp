// Builds the graphics core's built-in data area (three fonts and three palettes, 10,736 bytes),
// compresses it with the 12-bit LZW code that the core's decoder reads, and writes the result
// as the C++ source gfx/builtin_data.cpp.
//
//   builtin_data_gen FONT_DIR OUTPUT.cpp          write the source
//   builtin_data_gen --check FONT_DIR FILE.cpp    exit 1 unless FILE.cpp is what would be written
//
// FONT_DIR holds font8x8.bin, font8x14.bin and font8x16.bin (256 glyphs each, one byte per row,
// bit 0 the leftmost pixel).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int AREA_SIZE = 10736;
constexpr int FONT8_OFFSET = 0;
constexpr int FONT14_OFFSET = 2048;
constexpr int FONT16_OFFSET = 5632;
constexpr int PALETTE16_OFFSET = 9728;
constexpr int PALETTE64_OFFSET = 9776;
constexpr int PALETTE256_OFFSET = 9968;

constexpr int FIRST_FREE_CODE = 256;
constexpr int LAST_ENTRY_CODE = 4094;
constexpr int END_CODE = 4095;

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    out.clear();
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        out.insert(out.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return true;
}

bool load_font(const std::string& dir, const char* name, size_t size, uint8_t* area) {
    std::vector<uint8_t> data;
    if (!read_file(dir + "/" + name, data) || data.size() != size) {
        std::fprintf(stderr, "builtin_data_gen: %s/%s missing or not %zu bytes\n", dir.c_str(), name, size);
        return false;
    }
    std::memcpy(area, data.data(), size);
    return true;
}

// A 6-bit colour level as an 8-bit one.
uint8_t level(int v) {
    return static_cast<uint8_t>(v * 255 / 63);
}

void put_rgb(uint8_t* p, int r, int g, int b) {
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
}

void build_palettes(uint8_t* area) {
    static const uint8_t colors16[16][3] = {
        {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
        {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
        {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
    };
    uint8_t* p16 = area + PALETTE16_OFFSET;
    for (int i = 0; i < 16; ++i) {
        put_rgb(p16 + i * 3, colors16[i][0], colors16[i][1], colors16[i][2]);
    }

    // 64 colours: two bits per component, the high one (weight 170) in bits 2, 1, 0 and the
    // low one (weight 85) in bits 5, 4, 3 for red, green, blue.
    uint8_t* p64 = area + PALETTE64_OFFSET;
    for (int i = 0; i < 64; ++i) {
        int r = 170 * ((i >> 2) & 1) + 85 * ((i >> 5) & 1);
        int g = 170 * ((i >> 1) & 1) + 85 * ((i >> 4) & 1);
        int b = 170 * (i & 1) + 85 * ((i >> 3) & 1);
        put_rgb(p64 + i * 3, r, g, b);
    }

    // 256 colours: the 16 colours, 16 greys, nine colour wheels of 24 entries, 8 black.
    uint8_t* p256 = area + PALETTE256_OFFSET;
    std::memcpy(p256, p16, 48);
    static const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) {
        int v = level(greys[i]);
        put_rgb(p256 + (16 + i) * 3, v, v, v);
    }
    static const int wheels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28}, {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    int entry = 32;
    for (const auto& levels : wheels) {
        int l[5];
        for (int k = 0; k < 5; ++k) {
            l[k] = level(levels[k]);
        }
        const int lo = l[0];
        const int hi = l[4];
        auto put = [&](int r, int g, int b) {
            put_rgb(p256 + entry * 3, r, g, b);
            ++entry;
        };
        for (int k = 0; k < 4; ++k)
            put(l[k], lo, hi);  // red rises, blue high
        for (int k = 4; k > 0; --k)
            put(hi, lo, l[k]);  // blue falls, red high
        for (int k = 0; k < 4; ++k)
            put(hi, l[k], lo);  // green rises, red high
        for (int k = 4; k > 0; --k)
            put(l[k], hi, lo);  // red falls, green high
        for (int k = 0; k < 4; ++k)
            put(lo, hi, l[k]);  // blue rises, green high
        for (int k = 4; k > 0; --k)
            put(lo, l[k], hi);  // green falls, blue high
    }
    // Entries 248..255 stay black (the area starts zeroed).
}

// LZW with 12-bit codes: literals 0..255, entries 256..4094 added one per code, 4095 ends the
// stream; no reset. The decoder adds the entry for a code only when it reads the next one, so
// an entry may be used by the code right after the one that created it.
std::vector<int> lzw_encode(const std::vector<uint8_t>& input) {
    std::vector<int16_t> child(4096 * 256, -1);  // child[prefix * 256 + byte] = code
    std::vector<int> codes;
    int next = FIRST_FREE_CODE;
    int w = input[0];
    for (size_t i = 1; i < input.size(); ++i) {
        const int c = input[i];
        const int found = child[static_cast<size_t>(w) * 256 + c];
        if (found >= 0) {
            w = found;
            continue;
        }
        codes.push_back(w);
        if (next <= LAST_ENTRY_CODE) {
            child[static_cast<size_t>(w) * 256 + c] = static_cast<int16_t>(next++);
        }
        w = c;
    }
    codes.push_back(w);
    codes.push_back(END_CODE);
    return codes;
}

// Two codes in three bytes: the first in byte 0 and the low half of byte 1, the second in the
// high half of byte 1 and byte 2. A lone last code takes two bytes.
std::vector<uint8_t> pack_codes(const std::vector<int>& codes) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < codes.size(); i += 2) {
        const int a = codes[i];
        out.push_back(static_cast<uint8_t>(a & 0xFF));
        if (i + 1 < codes.size()) {
            const int b = codes[i + 1];
            out.push_back(static_cast<uint8_t>(((a >> 8) & 0x0F) | ((b & 0x0F) << 4)));
            out.push_back(static_cast<uint8_t>(b >> 4));
        } else {
            out.push_back(static_cast<uint8_t>((a >> 8) & 0x0F));
        }
    }
    return out;
}

// An independent decoder of the packed stream, to refuse writing a block that does not decode
// back to the area.
bool round_trip(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& expected) {
    std::vector<int> codes;
    for (size_t i = 0; i + 1 < packed.size(); i += 3) {
        codes.push_back(packed[i] | ((packed[i + 1] & 0x0F) << 8));
        if (i + 2 < packed.size()) {
            codes.push_back((packed[i + 1] >> 4) | (packed[i + 2] << 4));
        }
    }
    std::vector<std::vector<uint8_t>> dict(4096);
    for (int c = 0; c < 256; ++c) {
        dict[c] = {static_cast<uint8_t>(c)};
    }
    std::vector<uint8_t> out;
    int next = FIRST_FREE_CODE;
    int prev = codes[0];
    out.push_back(static_cast<uint8_t>(prev));
    for (size_t i = 1; i < codes.size(); ++i) {
        const int code = codes[i];
        if (code == END_CODE) {
            return i + 1 == codes.size() && out == expected;
        }
        std::vector<uint8_t> s;
        if (code < next) {
            s = dict[code];
        } else {
            s = dict[prev];
            s.push_back(dict[prev][0]);
        }
        out.insert(out.end(), s.begin(), s.end());
        if (next <= LAST_ENTRY_CODE) {
            dict[next] = dict[prev];
            dict[next].push_back(s[0]);
            ++next;
        }
        prev = code;
    }
    return false;
}

std::string render_source(const std::vector<uint8_t>& packed) {
    std::string s;
    s += "// Generated by tools/builtin_data_gen from tools/fonts/ and the built-in palette rules; do not edit.\n";
    s += "// The built-in fonts and palettes as 12-bit LZW codes, two codes in three bytes, ended by code 4095.\n";
    s += "#include \"gfx/palette.h\"\n\n";
    s += "// clang-format off\n";
    s += "const uint8_t builtin_data_compressed[] = {\n";
    char item[8];
    for (size_t i = 0; i < packed.size(); ++i) {
        if (i % 16 == 0) {
            s += "   ";
        }
        std::snprintf(item, sizeof item, " 0x%02X,", packed[i]);
        s += item;
        if (i % 16 == 15 || i + 1 == packed.size()) {
            s += "\n";
        }
    }
    s += "};\n";
    s += "// clang-format on\n";
    s += "const int32_t builtin_data_compressed_size = static_cast<int32_t>(sizeof builtin_data_compressed);\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
    if (!check && argc != 3) {
        std::fprintf(stderr, "usage: builtin_data_gen [--check] FONT_DIR FILE.cpp\n");
        return 2;
    }
    const std::string font_dir = argv[check ? 2 : 1];
    const std::string path = argv[check ? 3 : 2];

    std::vector<uint8_t> area(AREA_SIZE, 0);
    if (!load_font(font_dir, "font8x8.bin", 2048, area.data() + FONT8_OFFSET) ||
        !load_font(font_dir, "font8x14.bin", 3584, area.data() + FONT14_OFFSET) ||
        !load_font(font_dir, "font8x16.bin", 4096, area.data() + FONT16_OFFSET)) {
        return 2;
    }
    build_palettes(area.data());

    const std::vector<uint8_t> packed = pack_codes(lzw_encode(area));
    if (!round_trip(packed, area)) {
        std::fprintf(stderr, "builtin_data_gen: the compressed block does not decode back to the area\n");
        return 2;
    }
    const std::string source = render_source(packed);

    if (check) {
        std::vector<uint8_t> committed;
        if (!read_file(path, committed) || std::string(committed.begin(), committed.end()) != source) {
            std::fprintf(stderr,
                         "builtin_data_gen: %s is out of date; regenerate it with\n"
                         "  builtin_data_gen %s %s\n",
                         path.c_str(), font_dir.c_str(), path.c_str());
            return 1;
        }
        return 0;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(source.data(), 1, source.size(), f) != source.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "builtin_data_gen: cannot write %s\n", path.c_str());
        return 2;
    }
    std::printf("builtin_data_gen: %zu bytes of codes for %d bytes of data\n", packed.size(), AREA_SIZE);
    return 0;
}
