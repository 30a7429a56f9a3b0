#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps"
"$here/scripts/build"
bin="${VESK_BUILD_DIR:-$here/build}/bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<MSG
No display found, so the editor cannot open a window here.
Try the command-line tool against the virtual gateway instead:
  $bin/vesk-gateway --state /tmp/vesk-gw &
  $bin/vesk ping --host 127.0.0.1
  $bin/vesk catalogue
Or render the main window into a picture:
  QT_QPA_PLATFORM=offscreen $bin/vesk-editor --screenshot shot.png
MSG
  exit 0
fi
# With no arguments, open a copy of the sample project (the original stays untouched).
if [ $# -eq 0 ]; then
  demo="${HOME:-/tmp}/vesk-sample"
  mkdir -p "$demo"
  [ -f "$demo/sample.xml" ] || cp "$here/data/sample.xml" "$demo/sample.xml"
  set -- --open "$demo/sample.xml"
fi
exec "$bin/vesk-editor" "$@"
