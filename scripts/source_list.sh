#!/usr/bin/env bash
# Prints, in the deb822 form, a source-package list for this Debian release that names the same
# archive as the machine's own binary-package lists: the first entry of type "deb" whose suites
# hold the release's codename, with its address, components and keyring (so a mirror or a proxy the
# machine uses is used for the sources too). Prints nothing when no such entry exists.
#   source_list.sh [APT_DIR [CODENAME]]   defaults: /etc/apt and VERSION_CODENAME of /etc/os-release
set -euo pipefail
apt_dir=${1:-/etc/apt}
codename=${2:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
[ -n "$codename" ] || exit 0
files=()
[ -f "$apt_dir/sources.list" ] && files+=("$apt_dir/sources.list")
for f in "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
  [ -f "$f" ] && files+=("$f")
done
[ ${#files[@]} -gt 0 ] || exit 0
# One-line entries ("deb [options] URI SUITE COMPONENTS...") and deb822 stanzas alike; the first
# entry found wins.
awk -v codename="$codename" '
  function has(list, word,   n, i, parts) {
    n = split(list, parts, /[ \t]+/)
    for (i = 1; i <= n; i++) if (parts[i] == word) return 1
    return 0
  }
  function emit(uri, comps, keyring) {
    print "Types: deb-src"
    print "URIs: " uri
    print "Suites: " codename
    print "Components: " comps
    if (keyring != "") print "Signed-By: " keyring
    done = 1
    exit
  }
  function stanza_end() {
    if (types != "" && has(types, "deb") && has(suites, codename) && enabled != "no" && uris != "") {
      split(uris, u, /[ \t]+/)
      emit(u[1], comps, keyring)
    }
    types = suites = uris = comps = keyring = enabled = ""
  }
  FNR == 1 { stanza_end() }
  /^[ \t]*#/ { next }
  FILENAME ~ /\.sources$/ {
    if ($0 ~ /^[ \t]*$/) { stanza_end(); next }
    key = tolower($1); sub(/:$/, "", key)
    value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
    if (key == "types") types = value
    else if (key == "suites") suites = value
    else if (key == "uris") uris = value
    else if (key == "components") comps = value
    else if (key == "signed-by") keyring = value
    else if (key == "enabled") enabled = tolower(value)
    next
  }
  $1 == "deb" {
    keyring = ""
    i = 2
    if ($2 ~ /^\[/) {
      options = ""
      for (; i <= NF; i++) { options = options " " $i; if ($i ~ /\]$/) { i++; break } }
      if (match(options, /signed-by=[^] ]+/)) keyring = substr(options, RSTART + 10, RLENGTH - 10)
    }
    if ($(i + 1) == codename) {
      comps = $(i + 2)
      for (j = i + 3; j <= NF; j++) comps = comps " " $j
      emit($i, comps, keyring)
    }
    keyring = ""
  }
  END { if (!done) stanza_end() }
' "${files[@]}"
