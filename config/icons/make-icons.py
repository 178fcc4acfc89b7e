#!/usr/bin/env python3
"""Draws the application icon (a rounded square with a play mark over a
magenta-to-mint gradient) at every size the packaging needs. Standard library
only; run from this folder."""
import struct
import zlib

PRIMARY = (0xB7, 0x2F, 0xBA)
SECONDARY = (0x8D, 0xDF, 0xB6)
BG = (0x0F, 0x14, 0x19)


def pixel(x, y, n):
    # Work in the unit square, 4x4 supersampled for smooth edges.
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(4):
        for sx in range(4):
            u = (x + (sx + 0.5) / 4) / n
            v = (y + (sy + 0.5) / 4) / n
            r = 0.22
            dx = max(abs(u - 0.5) - (0.5 - r), 0)
            dy = max(abs(v - 0.5) - (0.5 - r), 0)
            if dx * dx + dy * dy > r * r:
                continue
            t = (u + v) / 2
            col = [PRIMARY[i] * (1 - t) + SECONDARY[i] * t for i in range(3)]
            # play mark: triangle with vertices (0.38,0.28) (0.38,0.72) (0.74,0.5)
            if u >= 0.38 and abs(v - 0.5) <= (0.74 - u) * (0.22 / 0.36):
                col = [BG[i] * 0.9 + 255 * 0.1 for i in range(3)]
            for i in range(3):
                acc[i] += col[i]
            acc[3] += 255
    cover = acc[3] / 255
    if cover == 0:
        return (0, 0, 0, 0)
    return tuple(int(acc[i] / cover) for i in range(3)) + (int(acc[3] / 16),)


def png(n):
    rows = b""
    for y in range(n):
        rows += b"\0" + b"".join(bytes(pixel(x, y, n)) for x in range(n))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for n, data in images:
        entries += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return head + entries + blobs


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


if __name__ == "__main__":
    p32, p128, p256 = png(32), png(128), png(256)
    open("32x32.png", "wb").write(p32)
    open("128x128.png", "wb").write(p128)
    open("128x128@2x.png", "wb").write(p256)
    open("icon.ico", "wb").write(ico([(32, p32), (128, p128), (256, p256)]))
    open("icon.icns", "wb").write(icns([(b"ic07", p128), (b"ic08", p256)]))
    open("../../frontend/public/tessavolta-icon.png", "wb").write(p128)
