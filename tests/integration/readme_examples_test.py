#!/usr/bin/env python3
"""Runs every ts_host example of the README as written, against the built programs.

The README's code blocks (lines indented by four blanks) hold the examples; a line that starts with
`ts_host` begins one, and a line ending in a backslash goes on with the next. The build paths the
README names are replaced by the built ones, and the examples run in order in a fresh folder that
holds the input file they take (`mix.wav`), small; every other file an example takes, an earlier
example must make. An example that exits with a status other than 0, or a README without examples,
fails the test.

usage: readme_examples_test.py README HOST VST3_BUNDLE VST2_LIBRARY WORK_FOLDER
"""
import shlex
import shutil
import struct
import subprocess
import sys
import wave
from pathlib import Path

# What the README's paths name, after `scripts/main.sh`.
RELEASE_VST3 = "build/release/vst3/ts_vst3.vst3"
RELEASE_VST2 = "build/release/vst2/ts_vst2.so"


def examples(readme_text):
    found = []
    current = None
    for line in readme_text.splitlines():
        code = line[4:] if line.startswith("    ") else None
        if current is not None:
            if code is None:
                found.append(current)
                current = None
            else:
                current += " " + code.strip()
        elif code is not None and code.startswith("ts_host "):
            current = code.strip()
        if current is not None and current.endswith("\\"):
            current = current[:-1].rstrip()
        elif current is not None:
            found.append(current)
            current = None
    return found


def write_mix(path):
    """Two channels of a quiet ramp, a fifth of a second at 48 kHz."""
    with wave.open(str(path), "wb") as file:
        file.setnchannels(2)
        file.setsampwidth(2)
        file.setframerate(48000)
        file.writeframes(b"".join(struct.pack("<hh", i % 2000, -(i % 2000)) for i in range(9600)))


def main():
    readme, host, vst3, vst2, work = sys.argv[1:6]
    work = Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    write_mix(work / "mix.wav")
    found = examples(Path(readme).read_text(encoding="utf-8"))
    if not found:
        print("no ts_host example found in " + readme)
        return 1
    failed = 0
    for example in found:
        args = shlex.split(example)
        args = [host] + [vst3 if a == RELEASE_VST3 else vst2 if a == RELEASE_VST2 else a for a in args[1:]]
        result = subprocess.run(args, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                timeout=300)
        print(("ok     " if result.returncode == 0 else "FAILED ") + example)
        if result.returncode != 0:
            print("  status %d: %s" % (result.returncode, result.stderr.strip()))
            failed += 1
    print("%d of %d README examples failed" % (failed, len(found)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
