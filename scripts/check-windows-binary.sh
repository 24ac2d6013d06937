#!/usr/bin/env bash
# Checks a Windows binary of ours as a user's machine would meet it: it imports only DLLs that
# Windows itself provides (nothing of MinGW travels along: runtimes are linked in), and it exports
# exactly the names given, nothing else.
#   check-windows-binary.sh BINARY [EXPORT...]
set -euo pipefail
binary=$1
shift
dump=$(x86_64-w64-mingw32-objdump -p "$binary")

system_dll='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|msvcrt|ucrtbase|ws2_32|comdlg32|comctl32|shlwapi|uxtheme|imm32|dwmapi|shcore|version|d2d1|dwrite|windowscodecs|bcrypt|crypt32|winmm|api-ms-win-.*)\.dll$'
status=0
while read -r dll; do
  if ! grep -qiE "$system_dll" <<<"$dll"; then
    echo "$binary imports $dll, which is not part of Windows" >&2
    status=1
  fi
done < <(awk '/DLL Name:/ {print $3}' <<<"$dump")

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
exit $status
