#!/usr/bin/env python3
"""Writes task/halvenor-fix-task.ico: the task program's icon, a white "H"
on a dark blue card with a bright edge, at the sizes of a small icon at
each DPI Windows offers (16 at 100 %, 20, 24, 32 at 200 %, 40, 48 at
300 %), so that LoadIconMetric finds each exactly and scales none.
16 and 32 are bitmaps, as every reader of icons takes them, of 4 bits a
pixel with a mask: the icon has four colours and no part-transparent
pixel, so nothing is lost, and they take a sixth of the room of 32 bits.
The others are PNG, which icons may hold since Windows Vista.
Run it again only to change the icon; the build takes the file as it is."""
import struct
import sys
import zlib


def pixels_of(size):
    scale = size / 16
    pixels = []
    for y in range(size - 1, -1, -1):  # bottom-up rows
        for x in range(size):
            u, v = x / scale, y / scale
            inside = 1 <= u < 15 and 2 <= v < 14
            edge = inside and (u < 2 or u >= 14 or v < 3 or v >= 13)
            letter = (4 <= u < 6 or 10 <= u < 12) and 4 <= v < 12 or (6 <= u < 10 and 7 <= v < 9)
            if not inside:
                pixels.append((0, 0, 0, 0))
            elif letter:
                pixels.append((255, 255, 255, 255))
            elif edge:
                pixels.append((230, 160, 40, 255))  # BGRA
            else:
                pixels.append((110, 50, 20, 255))
    return pixels


PALETTE = [(0, 0, 0, 0), (255, 255, 255, 255), (230, 160, 40, 255), (110, 50, 20, 255)]


def bitmap(size):
    # BITMAPINFOHEADER with twice the height (colour, then mask), 16 palette
    # entries, bottom-up rows of 4-bit indexes, then the AND mask: 1 where
    # the pixel is transparent. Each row is padded to 4 bytes.
    pixels = pixels_of(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for b, g, r, _ in PALETTE) + b"\0" * 4 * (16 - len(PALETTE))
    colour_row = ((size * 4 + 31) // 32) * 4
    mask_row = ((size + 31) // 32) * 4
    colour = b""
    mask = b""
    for y in range(size):
        row = [PALETTE.index(p) for p in pixels[y * size:(y + 1) * size]]
        packed = bytes((row[x] << 4) | (row[x + 1] if x + 1 < size else 0) for x in range(0, size, 2))
        colour += packed.ljust(colour_row, b"\0")
        bits = 0
        for x in range(size):
            bits = (bits << 1) | (1 if row[x] == 0 else 0)
        mask += (bits << (mask_row * 8 - size)).to_bytes(mask_row, "big")
    return header + palette + colour + mask


def png(size):
    # Top-down rows of RGBA, each after its filter byte (none).
    rows = list(reversed([pixels_of(size)[y * size:(y + 1) * size] for y in range(size)]))
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", r, g, b, a) for b, g, r, a in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [(16, bitmap(16)), (20, png(20)), (24, png(24)), (32, bitmap(32)), (40, png(40)), (48, png(48))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        colours, bits = (16, 4) if data[:4] == struct.pack("<I", 40) else (0, 32)
        out += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "task/halvenor-fix-task.ico")
