#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps"
# Lint: every source and test is formatted with the repository's .clang-format.
find "$here/src" "$here/tests" -name '*.cpp' -o -name '*.hpp' | sort |
  xargs clang-format --dry-run -Werror
"$here/scripts/build"
dir="${VESK_BUILD_DIR:-$here/build}"
export QT_QPA_PLATFORM=offscreen
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300
