#!/usr/bin/env python3
"""Writes the GIF pictures of the decoder tests (tests/data/gif/).

A plain GIF89a encoder, kept apart from the program's decoder: variable-length
LZW from the standard (clear code first, code size growing to 12 bits, a new
clear code whenever the table is full), global colour table, a comment, an
application and a graphic control extension before the image.

    python3 tools/gif_fixture.py tests/data/gif
"""
import os
import struct
import sys


def lcg_indices(count, seed=42):
    """Colour indices 0..255 of the noise picture; the tests rebuild them."""
    x = seed
    out = []
    for _ in range(count):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return out


class BitWriter:
    def __init__(self):
        self.bytes = bytearray()
        self.bits = 0
        self.count = 0

    def write(self, code, size):
        self.bits |= code << self.count
        self.count += size
        while self.count >= 8:
            self.bytes.append(self.bits & 0xFF)
            self.bits >>= 8
            self.count -= 8

    def flush(self):
        if self.count > 0:
            self.bytes.append(self.bits & 0xFF)
        return bytes(self.bytes)


def lzw(pixels, min_size):
    clear = 1 << min_size
    end = clear + 1
    out = BitWriter()
    clears = 0

    def reset():
        return {}, clear + 2, min_size + 1

    table, next_code, size = reset()
    out.write(clear, size)
    prefix = None
    for p in pixels:
        if prefix is None:
            prefix = p
            continue
        key = (prefix, p)
        if key in table:
            prefix = table[key]
            continue
        out.write(prefix, size)
        table[key] = next_code
        next_code += 1
        if next_code > (1 << size) and size < 12:
            size += 1
        if next_code == 4096:
            out.write(clear, size)
            clears += 1
            table, next_code, size = reset()
        prefix = p
    out.write(prefix, size)
    # The decoder adds one more entry on this code; the end code follows in
    # the size it then reads.
    if next_code < 4096:
        next_code += 1
        if next_code > (1 << size) and size < 12:
            size += 1
    out.write(end, size)
    return out.flush(), clears


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def gif(width, height, pixels, min_size=8):
    table_bits = max(min_size, 2)
    entries = 1 << table_bits
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (table_bits - 1), 0, 0)
    for i in range(entries):
        g = i * 255 // (entries - 1)
        out += bytes((g, g, g))
    out += b"\x21\xFE" + sub_blocks(b"test picture of colour indices")
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    out += b"\x21\xF9\x04\x00\x00\x00\x00\x00"
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    data, clears = lzw(pixels, min_size)
    out.append(min_size)
    out += sub_blocks(data)
    out += b"\x3B"
    return bytes(out), clears


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else "tests/data/gif"
    os.makedirs(target, exist_ok=True)
    noise, clears = gif(128, 96, lcg_indices(128 * 96))
    assert clears >= 2, "the noise picture must refill the code table"
    pictures = {
        "noise_128x96.gif": noise,
        "zeros_4x3.gif": gif(4, 3, [0] * 12, min_size=2)[0],
        "nodata_4x3.gif": gif(4, 3, [255] * 12)[0],
        "ramp_4x3.gif": gif(4, 3, [0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110])[0],
        # Broken pictures: data that end after 6 of 12 pixels, and a screen
        # of 65535 x 65535 declared over the data of 2400 pixels.
        "short_4x3.gif": gif(4, 3, [7] * 6)[0],
        "huge_screen.gif": gif(65535, 65535, [1] * 2400)[0],
    }
    for name, content in pictures.items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(content)
        print(name, len(content), "bytes")
    print("table refills in the noise picture:", clears)


if __name__ == "__main__":
    main()
