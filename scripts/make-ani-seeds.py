#!/usr/bin/env python3
"""Writes the seed corpus of the splash.ani fuzz target into tests/data/ani:
small well-formed files and a few broken ones, built straight from the format's
layout (header, 16-byte table entries, frame 0 deflated and padded to 4 bytes,
later frames as delta streams)."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "ani")


def ani(flags, frames):
    """frames: (vsync, pixel count, data, size field) for each frame."""
    offset = 8 + 16 * len(frames)
    table, body = b"", b""
    for vsync, pixels, data, size in frames:
        table += struct.pack("<iiii", vsync, offset, pixels, size)
        body += data
        offset += len(data)
    return struct.pack("<Ii", flags, len(frames)) + table + body


def key_frame(words):
    stream = zlib.compress(b"".join(struct.pack("<H", w) for w in words), 1)
    stream += b"\0" * (-len(stream) % 4)
    return stream, len(stream)


def delta(words):
    return b"".join(struct.pack("<H", w) for w in words), len(words)


def main():
    os.makedirs(OUT, exist_ok=True)
    key, key_size = key_frame([0x8000 | (i * 37 & 0x7FFF) for i in range(256)])
    unchanged, unchanged_size = delta([256])
    one_pixel, one_pixel_size = delta([3, 0xFFFF, 252])
    three = ani(3, [(0, 256, key, key_size), (2, 256, unchanged, unchanged_size), (4, 256, one_pixel, one_pixel_size)])
    past_frame = bytearray(three)
    past_frame[-1] = 0x7F  # the last run word now runs past the frame
    files = {
        "one_frame_256x1.ani": ani(1, [(0, 256, key, key_size)]),
        "three_frames_256x1.ani": three,
        "truncated_table.ani": three[:30],
        "delta_past_frame.ani": bytes(past_frame),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
