#!/usr/bin/python3
"""Writes a Windows icon file holding the given PNG images as they are.

    make-icon.py OUTPUT.ico IMAGE.png...

Windows reads PNG-compressed icon images since Vista, so the sizes drawn for
the desktop are used unchanged. Images go in the order given.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    # The first chunk of every PNG file is IHDR: width and height, then the bit
    # depth and colour type (6: RGBA), which icons need as 32 bits a pixel.
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit(f"{name}: not a PNG image")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if depth != 8 or colour != 6:
        sys.exit(f"{name}: an icon image must be 8-bit RGBA")
    if not (1 <= width <= 256 and 1 <= height <= 256):
        sys.exit(f"{name}: {width}x{height} is larger than an icon's 256x256")
    return width, height


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make-icon.py OUTPUT.ico IMAGE.png...")
    output, names = sys.argv[1], sys.argv[2:]
    images = []
    for name in names:
        with open(name, "rb") as file:
            data = file.read()
        images.append((png_size(data, name), data))

    # ICONDIR, one ICONDIRENTRY per image, then the images. A size of 256 is
    # written as 0, since the field is one byte.
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, bodies = b"", b""
    for (width, height), data in images:
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        bodies += data
        offset += len(data)
    with open(output, "wb") as file:
        file.write(header + entries + bodies)


if __name__ == "__main__":
    main()
