#!/usr/bin/env bash
# Runs the whole suite again and again under load, to bring out tests that
# depend on timing or on the order of events rather than on what they wait
# for.
#
#   bash scripts/stress.sh [-n RUNS] [-j JOBS] [--hog] [--keep-going] [CTEST-ARGUMENT...]
#
# Installs what is missing and builds as scripts/test.sh does, then runs the
# suite RUNS times (default 10), each time with JOBS tests side by side
# (default twice the number of cores) and its own temporary folder, which
# must be empty when the run ends. --hog keeps one busy loop per core running
# beside the suite. Stops at the first failing run unless --keep-going. The
# output of run N is kept in build/stress/run-N.log; the summary says how
# many runs passed in a row.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
runs=10
jobs=$(( 2 * $(nproc) ))
hog=0
keep_going=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    --hog) hog=1; shift ;;
    --keep-going) keep_going=1; shift ;;
    *) break ;;
  esac
done
build=${TESSARY_BUILD_DIR:-$here/build}
export TESSARY_BUILD_DIR=$build
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"

hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_hogs EXIT
if [ $hog = 1 ]; then
  for _ in $(seq "$(nproc)"); do
    bash -c 'while :; do :; done' &
    hogs+=($!)
  done
fi

logs=$build/stress
mkdir -p "$logs"
run=0
passed=0
in_a_row=0
failed_runs=()
for run in $(seq "$runs"); do
  start=$SECONDS
  if "$here/scripts/run-suite.sh" "$build" --parallel "$jobs" "$@" > "$logs/run-$run.log" 2>&1; then
    passed=$((passed + 1))
    in_a_row=$((in_a_row + 1))
    echo "run $run of $runs: passed in $((SECONDS - start)) s ($in_a_row in a row)"
  else
    in_a_row=0
    failed_runs+=("$run")
    echo "run $run of $runs: FAILED in $((SECONDS - start)) s; see $logs/run-$run.log"
    sed -n -e '/^The following tests FAILED:/,/^Errors while running/p' \
      -e '/^FAILED: the tests left/,$p' "$logs/run-$run.log"
    [ $keep_going = 1 ] || break
  fi
done
echo "$passed of $run runs passed, the last $in_a_row in a row${failed_runs[*]:+; failed: ${failed_runs[*]}}"
[ ${#failed_runs[@]} -eq 0 ]
