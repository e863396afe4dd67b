#!/usr/bin/env bash
# Stops what start-sim-bus.sh DIR started, by the process ids it wrote down.
set -uo pipefail
dir=${1:?usage: stop-sim-bus.sh DIR}

# Running and not yet a zombie (an orphan may wait a while for its reaper).
alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

stop() {
  local file=$1 name=$2 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  # Only a process that is still the one we started (same program name).
  if [[ "$pid" =~ ^[0-9]+$ ]] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ]; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 50); do
      alive "$pid" || break
      sleep 0.1
    done
    alive "$pid" && kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$file"
}

stop "$dir/simd.pid" tessary-simd
stop "$dir/dbus-daemon.pid" dbus-daemon
rm -f "$dir/system_bus_socket" "$dir/simd.ready" "$dir/address"
exit 0
