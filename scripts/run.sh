#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the instrument
# software on the simulated instrument, from the built tree.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_BUILD_DIR:-$here/build}
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"

tree="$build/root"
# The built tree is laid out like an installed instrument; settings and
# stored files of this run go to a state folder beside it.
export TESSARY_ROOT="$tree"

if [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=xcb
  else
    export QT_QPA_PLATFORM=offscreen
  fi
fi
echo "Starting tessaryapp on the '$QT_QPA_PLATFORM' platform (TESSARY_ROOT=$TESSARY_ROOT)"
exec "$tree/usr/bin/tessaryapp" "$@"
