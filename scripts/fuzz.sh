#!/usr/bin/env bash
# Runs the fuzzers of the sanitizer build (build-asan/, made by
# `bash scripts/test.sh --sanitize` or `TESSARY_SANITIZE=1 bash scripts/build.sh`)
# on their seeds, one after the other.
#
#   bash scripts/fuzz.sh [-t SECONDS] [NAME...] [-- LIBFUZZER-OPTION...]
#
# -t gives each fuzzer's time (default 20 s); NAME picks fuzzers (fuzz_sor,
# fuzz_fiberlist, fuzz_loaderfile, fuzz_loaderprotocol, fuzz_logging,
# fuzz_measurement, fuzz_settings, fuzz_settings_oracle, fuzz_stylesheet,
# fuzz_scenario; default
# all); options after "--" go to libFuzzer, for
# example `-- -runs=10000000` for a long run. New inputs are kept in
# build-asan/fuzz/corpus/NAME, a crashing input in build-asan/fuzz/artifacts/.
# Exits non-zero when a fuzzer finds a crash, leak or time-out.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARY_BUILD_DIR:-$here/build-asan}
seconds=20
names=()
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds=$2; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) names+=("$1"); shift ;;
  esac
done

# name, longest input, seed folders (besides fuzz/seeds/NAME)
declare -A max_len=(
  [fuzz_sor]=262144            # 64k-sample traces with every block
  [fuzz_fiberlist]=16384
  [fuzz_loaderfile]=20000      # beyond the longest line a loader file may hold
  [fuzz_loaderprotocol]=4096
  [fuzz_logging]=4096
  [fuzz_measurement]=256
  [fuzz_settings]=16384        # a settings file with a few @Variant blobs
  [fuzz_settings_oracle]=4096  # the choices of one map
  [fuzz_stylesheet]=512        # one pen or font value
  [fuzz_scenario]=8192
)
declare -A more_seeds=(
  [fuzz_sor]="$here/tests/serializer/data"
  [fuzz_scenario]="$here/stand-ins/sim/scenarios"
)
if [ ${#names[@]} -eq 0 ]; then
  names=(fuzz_sor fuzz_fiberlist fuzz_loaderfile fuzz_loaderprotocol fuzz_logging fuzz_measurement
         fuzz_settings fuzz_settings_oracle fuzz_stylesheet fuzz_scenario)
fi

export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_leaks=1"
# Whatever a fuzzer writes to a temporary folder stays in the build tree.
export TMPDIR="$build/fuzz/tmp"
mkdir -p "$TMPDIR" "$build/fuzz/artifacts"

status=0
for name in "${names[@]}"; do
  if [ -z "${max_len[$name]:-}" ] || [ ! -x "$build/fuzz/$name" ]; then
    echo "no fuzzer $name in $build/fuzz" >&2
    exit 2
  fi
  corpus="$build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=("$here/fuzz/seeds/${name#fuzz_}")
  [ -n "${more_seeds[$name]:-}" ] && seeds+=(${more_seeds[$name]})
  echo "== $name: ${seconds} s"
  # The code's own output (rejected inputs are logged) is closed off; the
  # fuzzer and the sanitizers still report. An input counts as hanging after
  # 60 s: every input so far takes well under a second, and a shorter limit
  # mistakes a machine busy with other work for a hang. An option given
  # after "--" comes later and wins.
  if ! "$build/fuzz/$name" -max_total_time="$seconds" -max_len="${max_len[$name]}" -timeout=60 \
      -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=3 \
      -artifact_prefix="$build/fuzz/artifacts/$name-" \
      "${extra[@]}" "$corpus" "${seeds[@]}" 2>"$build/fuzz/$name.log"; then
    tail -n 60 "$build/fuzz/$name.log" | cut -c1-300 >&2
    echo "FAILED $name: see $build/fuzz/$name.log and $build/fuzz/artifacts" >&2
    status=1
  else
    grep -a -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done' "$build/fuzz/$name.log" || true
  fi
done
exit $status
