#!/usr/bin/env python3
"""Checks that scripts/compare_panels.py tells a panel from the same panel with one control left
out: SCREENSHOT (a panel at 96 DPI that matches REFERENCE) must match it, and each copy of it with
one control's place painted over in the colour around it must not. Prints each case; exits 0 only
when every case came out so.

    compare_panels_test.py REFERENCE.png SCREENSHOT.png
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_panels import matches, read_png  # noqa: E402

# Controls of the panel at 96 DPI (left, top, right, bottom in pixels), from the small to the large.
LEFT_OUT = {
    "the shape editor": (706, 525, 802, 606),
    "the LFO 1 Rate knob": (38, 540, 74, 578),
    "the Level 1 slider": (27, 42, 56, 104),
    "the Bank 1 Shape drop-down": (799, 67, 936, 89),
    "the Level 1 label": (20, 30, 60, 44),
    "the Level 1 value": (20, 108, 60, 122),
}


def painted_over(picture, left, top, right, bottom):
    """A copy of the picture with the rectangle in the colour just left of it."""
    width, height, rows = picture
    rows = [bytearray(row) for row in rows]
    around = bytes(rows[top][(left - 3) * 3:(left - 2) * 3])
    for y in range(top, bottom):
        rows[y][left * 3:right * 3] = around * (right - left)
    return width, height, rows


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    reference, screenshot = read_png(sys.argv[1]), read_png(sys.argv[2])
    wrong = 0
    same, figures = matches(reference, screenshot)
    print(f"the panel as drawn: {'matches' if same else 'DOES NOT MATCH'} ({'; '.join(figures)})")
    wrong += not same
    for control, place in LEFT_OUT.items():
        same, figures = matches(reference, painted_over(screenshot, *place))
        print(f"without {control}: {'MATCHES' if same else 'does not match'} ({'; '.join(figures)})")
        wrong += same
    print(f"{len(LEFT_OUT) + 1 - wrong} passed, {wrong} failed")
    return 0 if wrong == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
