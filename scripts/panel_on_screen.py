#!/usr/bin/env python3
"""Runs an editor command that saves the panel as SCREENSHOT (`ts_host editor ... --screenshot
SCREENSHOT`) and looks at the X screen while it runs, through the screen file of the Xvfb server it
draws on (started with `-fbdir`: SCREEN_FILE is that folder's Xvfb_screen0, an XWD picture). Passes
when one look at the screen showed the panel as the editor saved it: the saved picture is read from
the window system, a window that draws past the X screen (a swap chain that Wine presents where the
X server never shows it) would still be saved whole, and only the screen tells what a user sees.
Prints where the panel was found; exits with the command's status when that failed, else 0 only
when the panel was on the screen.

    panel_on_screen.py SCREEN_FILE SCREENSHOT COMMAND...
"""
import collections
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_panels import BLOCK_TOLERANCE, differing_blocks, read_png  # noqa: E402

LOOK_INTERVAL = 0.05  # s; the editor keeps the settled panel up for 0.3 s before it saves it
LOOKS_KEPT = 40
# Blocks of the panel on the screen that may differ from the saved picture: the X server's own
# pointer, drawn into its screen, can lie over the panel.
MAX_DIFFERING_BLOCKS = 0.005


class Screen:
    """The X screen as planes of 8-bit red, green and blue values, row after row."""

    def __init__(self, data):
        fields = struct.unpack_from(">25I", data)
        if fields[1] != 7:
            raise ValueError("the screen file is no XWD picture")
        header_size, depth_bits, self.width, self.height = fields[0], fields[11], fields[4], fields[5]
        byte_order, stride, masks, colours = fields[7], fields[12], fields[14:17], fields[19]
        if depth_bits != 32 or stride != self.width * 4:
            raise ValueError("only a screen of 32 bits a pixel is read")
        pixels = data[header_size + colours * 12:header_size + colours * 12 + stride * self.height]

        def plane(mask):
            at = (mask.bit_length() - 8) // 8
            return pixels[at if byte_order == 0 else 3 - at::4]

        self.red, self.green, self.blue = (plane(mask) for mask in masks)

    def rows(self, left, top, width, height):
        """The RGB rows of a rectangle, as compare_panels reads a picture."""
        rows = []
        for y in range(top, top + height):
            at = y * self.width + left
            row = bytearray(width * 3)
            row[0::3] = self.red[at:at + width]
            row[1::3] = self.green[at:at + width]
            row[2::3] = self.blue[at:at + width]
            rows.append(row)
        return rows


def telling_rows(picture):
    """Rows of the picture with many colours (a plain row would be found in any plain area)."""
    _, height, rows = picture
    ranked = sorted(range(height), key=lambda y: -len(set(bytes(rows[y][2::3]))))
    return ranked[:8]


def find_panel(screen, picture):
    """The panel's top left corner on the screen, or None."""
    width, height, rows = picture
    if width > screen.width or height > screen.height:
        return None
    for y in telling_rows(picture):
        start = 0
        needle = bytes(rows[y][2::3])
        while (at := screen.blue.find(needle, start)) >= 0:
            start = at + 1
            left, top = at % screen.width, at // screen.width - y
            if left + width > screen.width or top < 0 or top + height > screen.height:
                continue
            shown = screen.rows(left, top, width, height)
            if differing_blocks(picture, (width, height, shown)) <= MAX_DIFFERING_BLOCKS:
                return left, top
    return None


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    screen_file, screenshot, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    looks = collections.deque(maxlen=LOOKS_KEPT)
    editor = subprocess.Popen(command)
    while editor.poll() is None:
        with open(screen_file, "rb") as f:
            looks.append(f.read())
        time.sleep(LOOK_INTERVAL)
    if editor.returncode != 0:
        return editor.returncode
    try:
        picture = read_png(screenshot)
        for look in reversed(looks):
            found = find_panel(Screen(look), picture)
            if found is not None:
                print(f"the panel was on the X screen at {found[0]}, {found[1]}")
                return 0
    except (OSError, ValueError) as error:
        print(f"panel_on_screen: {error}", file=sys.stderr)
        return 1
    print(f"the panel saved as {screenshot} was never on the X screen in {len(looks)} looks "
          f"(blocks apart by more than {BLOCK_TOLERANCE} in at most {MAX_DIFFERING_BLOCKS:.1%})")
    return 1


if __name__ == "__main__":
    sys.exit(main())
