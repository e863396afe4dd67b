#!/usr/bin/env bash
# Starts a private message bus and the simulated platform daemons on it.
#   start-sim-bus.sh DIR
# DIR receives the bus socket, the process ids and the daemons' log. The bus
# address is printed as a DBUS_SYSTEM_BUS_ADDRESS= line; stop-sim-bus.sh DIR
# stops both processes by their ids. The machine's own buses are not used.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: start-sim-bus.sh DIR}
simd=${TESSARY_SIMD:-$here/tessary-simd}
conf=${TESSARY_SIM_BUS_CONF:-$here/sim-bus.conf}

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ -f "$dir/dbus-daemon.pid" ] || [ -f "$dir/simd.pid" ]; then
  "$here/stop-sim-bus.sh" "$dir"
fi
rm -f "$dir/system_bus_socket" "$dir/simd.ready"

address="unix:path=$dir/system_bus_socket"
# With --fork the parent returns once the bus listens and has printed its id.
dbus-daemon --config-file="$conf" --address="$address" --fork --nopidfile \
  --print-pid=1 > "$dir/dbus-daemon.pid"

mkfifo "$dir/simd.ready"
DBUS_SYSTEM_BUS_ADDRESS="$address" "$simd" > "$dir/simd.ready" 2> "$dir/simd.log" &
echo $! > "$dir/simd.pid"
line=
if ! read -r -t 10 line < "$dir/simd.ready" || [ "$line" != ready ]; then
  echo "start-sim-bus.sh: the simulated daemons did not start (see $dir/simd.log)" >&2
  "$here/stop-sim-bus.sh" "$dir"
  exit 1
fi
echo "$address" > "$dir/address"
echo "DBUS_SYSTEM_BUS_ADDRESS=$address"
