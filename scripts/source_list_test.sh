#!/usr/bin/env bash
# The source list setup.sh writes names the archive the machine's own lists name: one case a row,
# each an apt folder made here and the entry source_list.sh must print for it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# check NAME EXPECTED: runs source_list.sh on $work/NAME for the release "bookworm".
check() {
  local got
  got=$(bash "$here/source_list.sh" "$work/$1" bookworm)
  if [ "$got" != "$2" ]; then
    printf 'FAILED %s:\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$got"
    failed=1
  fi
}
folder() { mkdir -p "$work/$1/sources.list.d"; }

folder mirror
cat >"$work/mirror/sources.list.d/debian.sources" <<'X'
Types: deb
URIs: http://mirror.example.org/debian http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example.org/debian-security
Suites: bookworm-security
Components: main
X
check mirror "Types: deb-src
URIs: http://mirror.example.org/debian
Suites: bookworm
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"

folder proxy-one-line
cat >"$work/proxy-one-line/sources.list" <<'X'
# deb http://commented.example.org/debian bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/local.gpg] http://proxy.local:3142/debian bookworm main non-free-firmware
X
check proxy-one-line "Types: deb-src
URIs: http://proxy.local:3142/debian
Suites: bookworm
Components: main non-free-firmware
Signed-By: /etc/apt/keyrings/local.gpg"

folder other-archives-first
cat >"$work/other-archives-first/sources.list.d/a-vendor.sources" <<'X'
Types: deb
URIs: https://vendor.example.com/apt
Suites: stable
Components: main
X
cat >"$work/other-archives-first/sources.list.d/b-disabled.sources" <<'X'
Types: deb
URIs: http://disabled.example.org/debian
Suites: bookworm
Components: main
Enabled: no
X
cat >"$work/other-archives-first/sources.list.d/c-debian.sources" <<'X'
Types: deb
URIs: http://deb.example.net/debian
Suites: bookworm
Components: main
X
check other-archives-first "Types: deb-src
URIs: http://deb.example.net/debian
Suites: bookworm
Components: main"

folder another-release
echo "deb http://deb.debian.org/debian bullseye main" >"$work/another-release/sources.list"
check another-release ""

folder empty
check empty ""

exit $failed
