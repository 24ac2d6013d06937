#!/usr/bin/env python3
"""Compares two screenshots of the editor's panel (8-bit RGB or RGBA PNG files, as ts_host writes
them) drawn by two drawing forms, whose fonts differ. They match when they have the same size and
- at most MAX_DIFFERING_BLOCKS of their 8 x 8 pixel blocks differ in mean colour by more than
  BLOCK_TOLERANCE in a channel: text of another font of the same size keeps about its block's ink,
  where a control moved or drawn in another colour shows as blocks apart (the Direct2D panel under
  Wine differs in 0.6 % of its blocks from the Cairo one, all in the shape editor's curve fill;
  with one bank's sliders left out, 2.7 %);
- no REGION x REGION blocks of the panel hold more than MAX_BLANK_BLOCKS blocks whose detail (the
  change of brightness from pixel to pixel) the screenshot lost: a control left out leaves its place
  plain, as a shift of colour or another font does not. A missing shape editor is 1.3 % of the
  blocks, under the first limit, and a missing knob 0.1 %; each leaves a region with 10 to 16 such
  blocks, where the Direct2D panel under Wine has at most 1 in any region.
Prints the figures; exits 0 only when the screenshots match.

    compare_panels.py REFERENCE.png SCREENSHOT.png
"""
import struct
import sys
import zlib

BLOCK = 8
BLOCK_TOLERANCE = 32
MAX_DIFFERING_BLOCKS = 0.015
REGION = 4
MAX_BLANK_BLOCKS = 2
# A block of the reference with at least this detail (mean change of brightness to the next pixel
# right and below, summed) has lost it when the screenshot keeps less than a quarter of it.
DETAILED = 2
KEPT_DETAIL = 0.25


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit, non-interlaced RGB or RGBA PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is no PNG file")
    at, header, compressed = 8, None, []
    while at + 8 <= len(data):
        size = struct.unpack_from(">I", data, at)[0]
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError(f"{path} has no header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: only 8-bit non-interlaced RGB or RGBA is read")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(b"".join(compressed))
    if len(raw) != height * (stride + 1):
        raise ValueError(f"{path}: image data of the wrong length")
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            line = bytearray((x + u) & 255 for x, u in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                corner = previous[i - channels] if i >= channels else 0
                line[i] = (line[i] + paeth(left, previous[i], corner)) & 255
        elif kind != 0:
            raise ValueError(f"{path}: unknown row filter {kind}")
        previous = line
        rows.append(line if channels == 3 else bytearray(line[i] for i in range(stride) if i % 4 != 3))
    return width, height, rows


def differing_blocks(reference, screenshot):
    """The share of blocks apart in two pictures of one size."""
    width, height, a = reference
    _, _, b = screenshot
    blocks = differing = 0
    for top in range(0, height - BLOCK + 1, BLOCK):
        for left in range(0, (width - BLOCK + 1) * 3, BLOCK * 3):
            sums = [0] * 6
            for y in range(top, top + BLOCK):
                for x in range(left, left + BLOCK * 3, 3):
                    for c in range(3):
                        sums[c] += a[y][x + c]
                        sums[3 + c] += b[y][x + c]
            blocks += 1
            if max(abs(sums[c] - sums[3 + c]) for c in range(3)) > BLOCK_TOLERANCE * BLOCK * BLOCK:
                differing += 1
    return differing / blocks


def block_detail(picture):
    """The detail of each block: its pixels' mean change of brightness to the next pixel right and below."""
    width, height, rows = picture
    bright = [[(2 * r + 5 * g + b) // 8 for r, g, b in zip(row[0::3], row[1::3], row[2::3])] for row in rows]
    across = [[abs(a - b) for a, b in zip(line, line[1:])] + [0] for line in bright]
    down = [[abs(a - b) for a, b in zip(upper, lower)] for upper, lower in zip(bright, bright[1:])]
    down.append([0] * width)
    details = []
    for top in range(0, height - BLOCK + 1, BLOCK):
        change = [sum(across[y][x] + down[y][x] for y in range(top, top + BLOCK)) for x in range(width)]
        details.append([sum(change[left:left + BLOCK]) / (BLOCK * BLOCK)
                        for left in range(0, width - BLOCK + 1, BLOCK)])
    return details


def most_blank_blocks(reference, screenshot):
    """The most blocks of one REGION x REGION region whose detail the screenshot lost."""
    lost = [[a >= DETAILED and b < a * KEPT_DETAIL for a, b in zip(upper, lower)]
            for upper, lower in zip(block_detail(reference), block_detail(screenshot))]
    most = 0
    for top in range(max(len(lost) - REGION + 1, 1)):
        columns = [sum(row[x] for row in lost[top:top + REGION]) for x in range(len(lost[0]) if lost else 0)]
        for left in range(max(len(columns) - REGION + 1, 1)):
            most = max(most, sum(columns[left:left + REGION]))
    return most


def matches(reference, screenshot):
    """(whether they match, the figures as lines) for two pictures of one size."""
    differing = differing_blocks(reference, screenshot)
    blank = most_blank_blocks(reference, screenshot)
    return differing <= MAX_DIFFERING_BLOCKS and blank <= MAX_BLANK_BLOCKS, [
        f"{BLOCK} x {BLOCK} blocks apart by more than {BLOCK_TOLERANCE}: {differing:.2%} "
        f"(at most {MAX_DIFFERING_BLOCKS:.1%})",
        f"blocks that lost their detail in one region of {REGION} x {REGION}: {blank} (at most {MAX_BLANK_BLOCKS})"]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        reference, screenshot = read_png(sys.argv[1]), read_png(sys.argv[2])
    except (OSError, ValueError, zlib.error) as error:
        print(f"compare_panels: {error}", file=sys.stderr)
        return 1
    if reference[:2] != screenshot[:2]:
        print(f"the screenshot is {screenshot[0]} x {screenshot[1]}, the reference {reference[0]} x {reference[1]}")
        return 1
    same, figures = matches(reference, screenshot)
    print("\n".join(figures))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
