#!/usr/bin/env bash
# Installs what is missing, builds the program with the plug-ins and
# stand-ins it runs on (no test or benchmark), and runs the instrument
# software on the simulated instrument, from the built tree: a private
# message bus with the simulated platform daemons, the jog wheel's
# pseudo-terminal, the simulated SPI/I2C buses and GPIO lines (preloaded into
# the program), then tessaryapp. Everything it started is stopped, by process
# id, when the program ends. Arguments are passed on to tessaryapp, which
# runs in the tree's etc/tessary.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_BUILD_DIR:-$here/build}
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" instrument

tree="$build/root"
stand_ins="$build/stand-ins/bin"
# The built tree is laid out like an installed instrument; the program's
# settings of this run are kept in its etc/tessary.
export TESSARY_ROOT="$tree"

if [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=xcb
  else
    export QT_QPA_PLATFORM=offscreen
  fi
fi

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/tessary-run.XXXXXX")
# Qt wants a private runtime folder; without a session there is none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$run_dir/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
wheel_pid=
app_pid=
cleanup() {
  local status=$?
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -TERM "$app_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && kill -KILL "$app_pid" 2>/dev/null
  fi
  # The wheel helper ends at the end of its input.
  exec 3>&- 2>/dev/null || true
  if [ -n "$wheel_pid" ]; then
    for _ in $(seq 1 50); do kill -0 "$wheel_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$wheel_pid" 2>/dev/null && kill -TERM "$wheel_pid" 2>/dev/null
  fi
  "$stand_ins/stop-sim-bus.sh" "$run_dir/bus" || true
  rm -rf "$run_dir"
  exit "$status"
}
trap cleanup EXIT

# The platform daemons on a private bus; the program finds it as its system bus.
address_line=$("$stand_ins/start-sim-bus.sh" "$run_dir/bus")
export "${address_line?}"

# The jog wheel: the helper's input stays open on descriptor 3 while the
# program runs; its first output line is the terminal's path.
mkfifo "$run_dir/wheel.in"
"$tree/usr/bin/tessary-wheel" < "$run_dir/wheel.in" > "$run_dir/wheel.out" &
wheel_pid=$!
exec 3> "$run_dir/wheel.in"
wheel=
for _ in $(seq 1 100); do
  wheel=$(head -n 1 "$run_dir/wheel.out" 2>/dev/null || true)
  [ -n "$wheel" ] && break
  sleep 0.1
done
if [ -z "$wheel" ]; then
  echo "run.sh: the jog wheel helper did not start" >&2
  exit 1
fi

echo "Starting tessaryapp on the '$QT_QPA_PLATFORM' platform (TESSARY_ROOT=$TESSARY_ROOT)"
echo "Simulated platform: $DBUS_SYSTEM_BUS_ADDRESS, SPI sim:otdr0, I2C sim:i2c0, wheel $wheel"
echo "Jog wheel: write cw or ccw lines into $run_dir/wheel.in"
# The simulated buses and GPIO lines live in the program's own process. The
# program runs in the tree's etc/tessary, where the applets keep their
# shared UI settings ("ui.settings"); the subshell becomes the program.
etc="$tree/etc/tessary"
mkdir -p "$etc"
(
  cd "$etc" &&
    LD_PRELOAD="$tree/usr/lib/libtessary_simhw.so" exec "$tree/usr/bin/tessaryapp" \
      --spi sim:otdr0 --i2c sim:i2c0 --wheel "$wheel" "$@"
) 3>&- &
app_pid=$!
# SIGTERM and SIGHUP to this script reach the program, which shuts down in
# order; Ctrl+C reaches it from the terminal directly.
trap 'kill -TERM "$app_pid" 2>/dev/null || true' TERM
trap 'kill -HUP "$app_pid" 2>/dev/null || true' HUP
trap ':' INT
status=0
while kill -0 "$app_pid" 2>/dev/null; do
  if wait "$app_pid"; then status=0; else status=$?; fi
done
app_pid=
exit "$status"
