#!/usr/bin/env python3
"""Compares the samples of two 32-bit float WAVE files written by ts_host: the same channel count
and length, then every sample bit for bit. Prints how many samples differ and the largest
difference; exits 0 only when every sample is identical, or with --tolerance T when none differs
by more than T.

    compare_renders.py A.wav B.wav [--tolerance T]
"""
import argparse
import struct
import sys


def float_samples(path):
    """(channels, samples as little-endian float bytes) of a float WAVE file, or an error."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path} is no WAVE file")
    channels = None
    at = 12
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b"fmt ":
            tag, channels = struct.unpack_from("<HH", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # extensible: the sub-format's first two bytes are the tag
                tag = struct.unpack_from("<H", body, 24)[0]
            if tag != 3 or bits != 32:
                raise ValueError(f"{path} does not hold 32-bit float samples")
        elif chunk == b"data":
            if channels is None:
                raise ValueError(f"{path} has its samples before its format")
            return channels, body
        at += 8 + size + (size & 1)
    raise ValueError(f"{path} holds no samples")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--tolerance", type=float, default=0.0)
    args = parser.parse_args()
    try:
        channels_a, a = float_samples(args.first)
        channels_b, b = float_samples(args.second)
    except (OSError, ValueError, struct.error) as error:
        print(error, file=sys.stderr)
        return 2
    if channels_a != channels_b or len(a) != len(b):
        print(f"{channels_a} channels of {len(a) // 4} samples against {channels_b} of {len(b) // 4}")
        return 1
    count = len(a) // 4
    if a == b:
        print(f"{count} samples of {channels_a} channels, all identical")
        return 0
    xs = struct.unpack(f"<{count}f", a)
    ys = struct.unpack(f"<{count}f", b)
    differing = [abs(x - y) for x, y in zip(xs, ys) if struct.pack("<f", x) != struct.pack("<f", y)]
    largest = max(differing)
    print(f"{len(differing)} of {count} samples differ, by at most {largest:.3g}")
    return 0 if largest <= args.tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
