#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

Each seed is laid out as its target reads its input (see the comment at the top of each
fuzz_*.cpp). The bitmaps are written here byte by byte, so the seeds do not depend on any
image tool's version. Run it again after changing a target's input layout.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


# --- fuzz_lzw: capacity (16 bits), then 12-bit codes, two to three bytes, ended by 4095.

def lzw_encode(data):
    table = {bytes([i]): i for i in range(256)}
    next_free = 256
    codes = []
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        codes.append(table[w])
        if next_free <= 4094:
            table[wc] = next_free
            next_free += 1
        w = bytes([byte])
    if w:
        codes.append(table[w])
    codes.append(4095)
    if len(codes) % 2:
        codes.append(0)  # fills the group; never read, the end code comes first
    out = bytearray()
    for a, b in zip(codes[0::2], codes[1::2]):
        out += bytes([a & 0xFF, (a >> 8) | ((b & 0xF) << 4), b >> 4])
    return out


def lzw_seeds():
    text = b"TOBEORNOTTOBEORTOBEORNOT#" * 3
    write("fuzz_lzw", "text", struct.pack("<H", 200) + lzw_encode(text))
    # A run of one byte: codes that stand for the string being defined.
    write("fuzz_lzw", "run", struct.pack("<H", 400) + lzw_encode(b"a" * 300))
    # Output longer than the room.
    write("fuzz_lzw", "short_room", struct.pack("<H", 10) + lzw_encode(text))
    write("fuzz_lzw", "all_bytes", struct.pack("<H", 1024) + lzw_encode(bytes(range(256)) * 2))
    # No end code: the stream just stops.
    write("fuzz_lzw", "no_end", struct.pack("<H", 100) + lzw_encode(b"abcabcabc")[:-3])


# --- fuzz_data: 0 = the parsers (base byte, text), 1 = the reader (start byte, records).

def data_seeds():
    for name, base, text in [
        ("hex", 16, b"   &H1F"),
        ("binary", 2, b"&b1011"),
        ("octal", 8, b"&O777"),
        ("float", 10, b"-2.5e3 apples"),
        ("huge", 16, b"1e400"),
        ("long", 16, b"0" * 200 + b"1.5"),
    ]:
        write("fuzz_data", "parse_" + name, bytes([0, base]) + text)

    def text(s):
        return bytes([0, len(s)]) + s

    def empty():
        return bytes([3])

    def integer(v):
        return bytes([4]) + struct.pack("<I", v)

    def link(ahead):
        return bytes([6, ahead])

    def bad_tag(v):
        return bytes([7]) + struct.pack("<H", v)

    write("fuzz_data", "rows", bytes([1, 0]) + text(b"12") + text(b"&H10") + link(1) + integer(7) + empty()
          + text(b" 3.5") + link(0) + text(b"unreached"))
    write("fuzz_data", "skip", bytes([1, 1]) + integer(1) + link(2) + text(b"skipped") + text(b"-4") + empty())
    write("fuzz_data", "bad_tag", bytes([1, 0]) + text(b"1") + bad_tag(0x8001) + text(b"2"))
    write("fuzz_data", "long_text", bytes([1, 0, 0x80]) + struct.pack("<H", 300) + b"9" * 300 + empty())


# --- fuzz_text: mode byte, then calls (op byte, arguments).

def arg8(v):
    return bytes([0, v & 0xFF])


def arg32(v):
    return bytes([3]) + struct.pack("<i", v)


def text_seeds():
    def color(fg, bg):
        return bytes([0]) + fg + bg

    def cursor(row, col):
        return bytes([1]) + row + col

    def size(cols, rows):
        return bytes([2]) + cols + rows

    def prints(s):
        return bytes([3, len(s)]) + s

    def cstr(s):
        return bytes([4, len(s)]) + s

    write("fuzz_text", "hello_8", bytes([0]) + color(arg8(15), arg8(1)) + prints(b"Hello\tworld\r\nnext line")
          + cursor(arg8(3), arg8(5)) + cstr(b"abc"))
    write("fuzz_text", "scroll_32", bytes([4]) + color(arg32(0xFF0000), arg32(0x0000FF))
          + prints(b"1\n2\n3\n4\n5\n6\n7\n8\n9\n") + bytes([5, 5, 5]) + prints(b"\x08\x07x"))
    # A 64 x 48 page as 8 x 3 cells of the 16-row font, then the far corner.
    write("fuzz_text", "text_size_16", bytes([2]) + size(arg8(8), arg8(3)) + cursor(arg8(3), arg8(8))
          + prints(b"wrap here") + bytes([7]) + arg8(1))
    write("fuzz_text", "mode_1bit", bytes([6]) + cursor(arg32(-5), arg32(1 << 30)) + prints(b"x" * 90)
          + bytes([6]) + arg32(0x1DB))
    write("fuzz_text", "mode_4bit_pages", bytes([8 + 9]) + color(arg8(14), arg8(2)) + size(arg8(80), arg8(25))
          + prints(b"\t" * 20) + bytes([7]) + arg8(0))


# --- fuzz_bmp: choice byte (depth index + 3 x entry), capacity (16 bits), then the file.

PALETTE = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 255, 255)]
# A 4 x 3 picture as palette indices, top row first.
PICTURE = [[0, 1, 2, 3], [1, 2, 3, 4], [5, 5, 0, 1]]


def rgb(index):
    return PALETTE[index % len(PALETTE)]


def pack_rows(rows, bits):
    out = []
    for row in rows:
        line = bytearray()
        acc, n = 0, 0
        for value in row:
            if bits >= 8:
                line += value if isinstance(value, bytes) else bytes([value])
                continue
            acc = (acc << bits) | value
            n += bits
            if n == 8:
                line.append(acc)
                acc, n = 0, 0
        if n:
            line.append(acc << (8 - n))
        while len(line) % 4:
            line.append(0)
        out.append(bytes(line))
    return out


def rle8(rows):
    out = bytearray()
    for row in rows:
        for value in row:
            out += bytes([1, value])
        out += bytes([0, 0])
    return out + bytes([0, 1])


def rle4(rows):
    out = bytearray()
    for row in rows:
        for i in range(0, len(row), 2):
            pair = row[i:i + 2]
            high = pair[0]
            low = pair[1] if len(pair) > 1 else 0
            out += bytes([len(pair), (high << 4) | low])
        out += bytes([0, 0])
    return out + bytes([0, 1])


def bmp(bits, header=40, compression=0, top_down=False, masks=None):
    width, height = 4, 3
    rows = PICTURE[::-1] if not top_down else PICTURE  # bottom row first unless top-down
    colors = 0
    if bits <= 8:
        colors = min(1 << bits, len(PALETTE))
        if bits == 1:
            rows = [[v & 1 for v in r] for r in rows]
        if bits == 2 or bits == 4:
            rows = [[v % colors for v in r] for r in rows]
    if compression == 1:
        pixels = rle8(rows)
    elif compression == 2:
        pixels = rle4(rows)
    elif bits <= 8:
        pixels = b"".join(pack_rows(rows, bits))
    elif bits == 16:
        def p16(i):
            r, g, b = rgb(i)
            return struct.pack("<H", ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
        pixels = b"".join(pack_rows([[p16(v) for v in r] for r in rows], 16))
    elif bits == 24:
        pixels = b"".join(pack_rows([[bytes(rgb(v)[::-1]) for v in r] for r in rows], 24))
    else:
        pixels = b"".join(pack_rows([[bytes(rgb(v)[::-1]) + b"\xff" for v in r] for r in rows], 32))

    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
        table = b"".join(bytes(rgb(i)[::-1]) for i in range(colors))
    else:
        h = -height if top_down else height
        info = struct.pack("<IiiHHIIiiII", header, width, h, 1, bits, compression, len(pixels), 2835, 2835,
                           colors, 0)
        if header >= 52 and masks:
            info += struct.pack("<III", *masks[:3])
        if header >= 56:
            info += struct.pack("<I", masks[3] if masks and len(masks) > 3 else 0)
        info = info.ljust(header, b"\0")
        table = b"".join(bytes(rgb(i)[::-1]) + b"\0" for i in range(colors))
    extra = b""
    if header == 40 and compression == 3 and masks:
        extra = struct.pack("<III", *masks[:3])
    offset = 14 + len(info) + len(extra) + len(table)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + info + extra + table + pixels


def with_size(data, width, height):
    return data[:18] + struct.pack("<ii", width, height) + data[26:]


def bmp_seeds():
    # name, file, entry (0 screen from a file, 1 bounded buffer, 2 header-sized buffer from a
    # stream, 3 screen from a stream), mode depth index (1, 2, 4 bytes per pixel).
    seeds = [
        ("bits1", bmp(1), 1, 0),
        ("bits4", bmp(4), 2, 1),
        ("bits8", bmp(8), 1, 2),
        ("bits24", bmp(24), 0, 1),
        ("rle8", bmp(8, compression=1), 1, 0),
        ("rle4", bmp(4, compression=2), 3, 2),
        ("os2", bmp(8, header=12), 2, 0),
        ("v5_24", bmp(24, header=124), 2, 2),
        ("bits16_565", bmp(16, header=40, compression=3, masks=(0xF800, 0x07E0, 0x001F)), 1, 1),
        ("bits32_fields", bmp(32, header=108, compression=3, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)), 2, 1),
        # Into a buffer the current loader states a negative height: onto the screen here.
        ("top_down", bmp(24, top_down=True), 3, 1),
        # Width and height of -2^31 each: sizing a buffer from them must not overflow.
        ("huge_header_stream", with_size(bmp(24), -2**31, -2**31), 2, 1),
    ]
    for name, data, entry, depth in seeds:
        write("fuzz_bmp", name, bytes([depth + 3 * entry]) + struct.pack("<H", 4 + 4 * 3 * 4) + data)


# --- fuzz_draw: mode byte, then calls (op byte, colour u32, flags u16, arguments).

def f8(v):
    return bytes([0, v & 0xFF])


def f16(v):
    return bytes([1]) + struct.pack("<h", v)


def fspecial(i):  # NaN, inf, -inf, 1e30, -1e30, 2^30, -2^30, 1e9, -1e9, 0.5, -0.5, 1e-30, 4095, 32767
    return bytes([2 | (i << 2)])


def fraw(x):
    return bytes([3]) + struct.pack("<f", x)


def call(op, color, flags, *args):
    return bytes([op]) + struct.pack("<IH", color, flags) + b"".join(args)


DRAW_FILL, DRAW_XOR, DRAW_TRANSPARENT, DRAW_PIE, FILL_OWN_COLOR = 0x400, 0x40, 0x50, 0x1800, 0x2000


def draw_seeds():
    shapes = (call(0, 7, 0, f8(3), f8(4)) + call(1, 9, 0, f8(-10), f8(5), f8(70), f8(40), struct.pack("<H", 0xF0F0))
              + call(3, 5, DRAW_FILL, f8(10), f8(10), f8(30), f8(20), struct.pack("<H", 0xFFFF))
              + call(4, 6, 0, f8(32), f8(24), f8(20), fraw(0.5))
              + call(5, 4, DRAW_PIE | DRAW_XOR, f8(32), f8(24), f8(15), fraw(1.0), fraw(0.3), fraw(4.0))
              + call(6, 11, DRAW_FILL, bytes([5]), f8(32), f8(0), f8(50), f8(47), f8(5), f8(15), f8(60), f8(15),
                     f8(14), f8(47), struct.pack("<H", 0xFFFF)))
    write("fuzz_draw", "shapes_8", bytes([0]) + shapes)
    walls = (call(1, 1, 0, f8(0), f8(20), f8(63), f8(30), struct.pack("<H", 0xFFFF))
             + call(4, 1, 0, f8(20), f8(20), f8(12), fraw(1.0)))
    tile = bytes([1, 3, 2, 1])  # a tile of 3 x 2 pixels
    write("fuzz_draw", "fill_tile_32", bytes([2]) + walls + call(7, 3, 0, f8(20), f8(20), struct.pack("<I", 1), tile)
          + call(7, 9, FILL_OWN_COLOR | DRAW_XOR, f8(1), f8(1), struct.pack("<I", 0), bytes([0])))
    capacity = struct.pack("<H", 4 + 10 * 8 * 2)
    write("fuzz_draw", "get_put_16", bytes([1]) + shapes + call(8, 0, 0, f8(5), f8(5), f8(14), f8(12), capacity)
          + call(9, 0, DRAW_XOR, bytes([0]), f8(-3), f8(40)) + call(9, 5, DRAW_TRANSPARENT, bytes([0]), f8(50), f8(44)))
    view = call(10, 1, 6, bytes([0, 10, 0, 8, 0, 50, 0, 40]), struct.pack("<I", 1))  # fill and border
    world = call(12, 0, 0, f8(-2), f8(-1), f8(2), f8(1))
    write("fuzz_draw", "view_world_1bit", bytes([4]) + view + world + shapes + call(14, 0, 0) + call(13, 0, 0)
          + call(11, 0, 0) + shapes)
    hostile = (call(1, 9, 0, fspecial(0), f8(1), f8(2), f8(3), struct.pack("<H", 0xFFFF))
               + call(1, 9, 0, fspecial(7), fspecial(8), fspecial(6), fspecial(5), struct.pack("<H", 0x1234))
               + call(4, 3, DRAW_FILL, f8(10), f8(10), fspecial(7), fspecial(11))
               + call(4, 3, 0, fspecial(1), f8(10), f8(5), f8(1))
               + call(5, 3, DRAW_PIE, f8(-40), f8(20), f16(30000), fraw(0.001), fspecial(2), fraw(1.0))
               + call(15, 1, 0, bytes([9, 200, 0]))  # an image target with a negative width
               + call(0, 1, 0, f8(1), f8(1)) + call(15, 1, 0, bytes([7, 5, 1])) + shapes
               + call(6, 1, 0, bytes([12]) + fspecial(3) * 24, struct.pack("<H", 0xFFFF)))
    write("fuzz_draw", "hostile_4bit", bytes([6]) + hostile)


if __name__ == "__main__":
    which = sys.argv[1:] or ["lzw", "data", "text", "bmp", "draw"]
    for part in which:
        globals()[part + "_seeds"]()
