#!/usr/bin/env bash
# Checks a built package: the files it installs, its dependencies, the bash
# completion, and what desktop-file-validate, appstreamcli and lintian say.
# Usage: scripts/check_package.sh dist/tandrel_VERSION_amd64.deb
set -euo pipefail
deb=$(realpath "$1")
fail() { echo "Package check failed: $*" >&2; exit 1; }

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in usr/bin/tandrel usr/bin/tandrel-cli \
  usr/share/applications/org.tandrel.Tandrel.desktop \
  usr/share/metainfo/org.tandrel.Tandrel.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/tandrel.svg \
  usr/share/icons/hicolor/48x48/apps/tandrel.png \
  usr/share/icons/hicolor/256x256/apps/tandrel.png \
  usr/share/bash-completion/completions/tandrel-cli \
  usr/share/man/man1/tandrel.1.gz usr/share/man/man1/tandrel-cli.1.gz \
  usr/share/doc/tandrel/copyright; do
  grep -qx "\./$path" <<<"$contents" || fail "$path is missing"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libicu; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
python3 - "$root/usr/share/icons/hicolor" <<'PY'
import struct, sys
for size in (48, 256):
    with open(f"{sys.argv[1]}/{size}x{size}/apps/tandrel.png", "rb") as png:
        head = png.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", head[16:24]) != (size, size):
        sys.exit(f"the {size} px icon is not a {size}x{size} PNG")
PY

# The completion offers the verbs and each verb's options.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tandrel_cli; echo "${COMPREPLY[*]}"' \
    sh "$root/usr/share/bash-completion/completions/tandrel-cli" "$@"
}
[ "$(complete_words tandrel-cli compare-)" = "compare-snapshots compare-dirs compare-files" ] ||
  fail "verbs complete as: $(complete_words tandrel-cli compare-)"
[ "$(complete_words tandrel-cli duplicates --m)" = "--min-size --max-size" ] ||
  fail "options complete as: $(complete_words tandrel-cli duplicates --m)"

# Every verb of the help is in the manual page, and the page renders cleanly.
page=$(zcat "$root/usr/share/man/man1/tandrel-cli.1.gz")
for verb in $("$root/usr/bin/tandrel-cli" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p; s/^  \([a-z][a-z-]*\)$/\1/p'); do
  grep -qF ".B ${verb//-/\\-}" <<<"$page" || fail "the manual page lacks $verb"
done
for name in tandrel tandrel-cli; do
  warnings=$(zcat "$root/usr/share/man/man1/$name.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$name.1: $warnings"
done

desktop-file-validate "$root/usr/share/applications/org.tandrel.Tandrel.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.tandrel.Tandrel.metainfo.xml"
lintian --fail-on error "$deb"
echo "Package checked: $(basename "$deb")"
