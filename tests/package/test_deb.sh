#!/usr/bin/env bash
# Builds the .deb, unpacks it into a scratch root and runs the installed programs from
# there: they must find the catalogue and template under share/vesk, with nothing beside them.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# This test is about the installation; leaks are the other tests' business under ASan.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
deb=$(ls "$tmp"/pkg/*.deb)
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "Depends lacks Qt: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Depends | grep -q "qt6-translations-l10n" || fail "Depends lacks the translations"
dpkg-deb -x "$deb" "$tmp/root"
usr=$tmp/root/usr
for f in bin/vesk bin/vesk-editor bin/vesk-gateway share/vesk/init.db share/vesk/devices \
  share/vesk/types share/applications/vesk-editor.desktop \
  share/icons/hicolor/scalable/apps/vesk-editor.svg share/man/man1/vesk.1 \
  share/man/man1/vesk-gateway.1 share/bash-completion/completions/vesk; do
  [ -e "$usr/$f" ] || fail "missing /usr/$f"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$usr/share/applications/vesk-editor.desktop"
fi
for page in vesk vesk-gateway vesk-editor; do
  warnings=$(man --warnings -l "$usr/share/man/man1/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

# The catalogue comes from share/vesk.
out=$("$usr/bin/vesk" catalogue) || fail "vesk catalogue: $out"
grep -q "HX300R" <<<"$out" || fail "vesk catalogue lists no HX300R"

# The editor starts, opens the installed sample and renders its window.
"$usr/bin/vesk-editor" --screenshot "$tmp/shot.png" "$usr/share/vesk/sample.xml" ||
  fail "vesk-editor --screenshot"
[ -s "$tmp/shot.png" ] || fail "no screenshot"

# Completion offers the installed program's commands and options.
complete_words() {
  # shellcheck disable=SC1091
  source "$usr/share/bash-completion/completions/vesk"
  COMP_WORDS=("$usr/bin/vesk" "$@")
  COMP_CWORD=$(($# ))
  _vesk
  printf '%s\n' "${COMPREPLY[@]}"
}
[ "$(complete_words keys s)" = "set" ] || fail "completion of 'keys s': $(complete_words keys s)"
complete_words keys set --f | grep -qx -- "--file-port" || fail "completion of 'keys set --f'"
echo "package ok: $(basename "$deb")"
