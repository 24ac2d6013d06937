#!/usr/bin/env bash
# Checks a Windows binary of ours as a user's machine would meet it: every function it imports is
# one that Windows 7 itself provides (scripts/windows7-imports.txt; nothing of MinGW travels along,
# the runtimes are linked in, and nothing newer is imported, since Windows refuses to load a binary
# that imports a function it lacks), it exports exactly the names given, nothing else, and it
# carries no debug information (kept apart by the build). With --debug, the debug information kept
# apart is DEBUG_FILE, the one its debug link names with the checksum a debugger compares.
#   check-windows-binary.sh [--debug DEBUG_FILE] BINARY [EXPORT...]
set -euo pipefail
debug_file=
if [ "${1:-}" = --debug ]; then
  debug_file=$2
  shift 2
fi
binary=$1
shift
dump=$(x86_64-w64-mingw32-objdump -p "$binary")

# "dll function" per import, the DLL in lower case; an import by ordinal is "dll #ordinal".
imports=$(awk '
  /DLL Name:/ { dll = tolower($3); next }
  /^[ \t]*$/ { dll = "" }
  dll != "" && /^\t[0-9a-f]+\t/ { print dll, ($3 == "" ? "#" $2 : $3) }' <<<"$dump" | sort -u)
allowed=$(sed -e '/^#/d' -e '/^[[:space:]]*$/d' "$(dirname "$0")/windows7-imports.txt" | sort -u)
status=0
unlisted=$(comm -23 <(printf '%s\n' "$imports" | sed '/^$/d') <(printf '%s\n' "$allowed"))
if [ -n "$unlisted" ]; then
  echo "$binary imports what scripts/windows7-imports.txt does not list as part of Windows 7:" >&2
  echo "$unlisted" >&2
  status=1
fi

# The export name table's rows read "[ n] name".
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^\t\[/ {print $NF; next} t {t = 0}' <<<"$dump" | sort)
wanted=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
if [ "$exports" != "$wanted" ]; then
  echo "$binary exports:" >&2
  echo "${exports:-(nothing)}" >&2
  echo "instead of:" >&2
  echo "${wanted:-(nothing)}" >&2
  status=1
fi
# Section headers read "  n .name  size ...".
debug=$(x86_64-w64-mingw32-objdump -h "$binary" | awk '$2 ~ /^\.debug/ {print $2}')
if [ -n "$debug" ]; then
  echo "$binary ships debug information:" $debug >&2
  status=1
fi
if [ -n "$debug_file" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # The debug link: the file's name, padded to four bytes, then its CRC-32, little-endian.
  if ! x86_64-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/link" "$binary" "$work/copy" 2>/dev/null; then
    echo "$binary has no debug link" >&2
    status=1
  elif ! python3 - "$work/link" "$debug_file" <<'EOF'
import struct
import sys
import zlib
from pathlib import Path

link = Path(sys.argv[1]).read_bytes()
name = link[: link.index(b"\0")].decode()
(crc,) = struct.unpack("<I", link[-4:])
kept = Path(sys.argv[2])
if name != kept.name:
    sys.exit("the debug link names %s, not %s" % (name, kept.name))
if not kept.is_file():
    sys.exit("%s is missing" % kept)
if zlib.crc32(kept.read_bytes()) != crc:
    sys.exit("%s does not match the binary's debug link (it is another binary's)" % kept)
EOF
  then
    echo "$binary: its debug file does not match" >&2
    status=1
  fi
fi
exit $status
