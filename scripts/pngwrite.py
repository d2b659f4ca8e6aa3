"""Writes PNG files with nothing but the standard library (zlib, struct): the
image scripts of the demos (scripts/make-sample-images,
scripts/make-showcase-art) share it."""
import struct
import zlib


def png_write(path, width, height, channels, pixel):
    """Writes path; pixel(x, y) -> tuple of `channels` ints 0..255; rows top first."""
    rows = []
    previous = bytes(width * channels)
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row.extend(max(0, min(255, int(v))) for v in pixel(x, y))
        row = bytes(row)
        # Filter each row with whichever of Sub and Up leaves the smaller residue.
        sub = bytes((row[i] - (row[i - channels] if i >= channels else 0)) & 255 for i in range(len(row)))
        up = bytes((row[i] - previous[i]) & 255 for i in range(len(row)))
        cost = lambda data: sum(b if b < 128 else 256 - b for b in data)
        rows.append(b"\x01" + sub if cost(sub) <= cost(up) else b"\x02" + up)
        previous = row
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)
