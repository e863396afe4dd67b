#!/usr/bin/env bash
# Stops what start-sim-bus.sh DIR started, by the process ids it wrote down.
set -uo pipefail
dir=${1:?usage: stop-sim-bus.sh DIR}
# The address start-sim-bus.sh gave this folder's bus (same spelling).
if [ -d "$dir" ]; then
  dir=$(cd "$dir" && pwd)
fi
address="unix:path=$dir/system_bus_socket"

# Running and not yet a zombie (an orphan may wait a while for its reaper).
alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# The bus names its address in its arguments, the daemons in their
# environment.
on_this_bus() {
  local entry
  while IFS= read -r -d '' entry; do
    if [ "$entry" = "--address=$address" ] || [ "$entry" = "DBUS_SYSTEM_BUS_ADDRESS=$address" ]; then
      return 0
    fi
  done < <(cat "/proc/$1/cmdline" "/proc/$1/environ" 2>/dev/null)
  return 1
}

stop() {
  local file=$1 name=$2 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  # Only a process that is still one we started: the same program on this
  # folder's bus. Process ids are reused, and every test's bus and daemons
  # carry the same names, so a stale id may name another test's.
  if [[ "$pid" =~ ^[0-9]+$ ]] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] && on_this_bus "$pid"; then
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
