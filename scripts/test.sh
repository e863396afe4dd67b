#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#
#   bash scripts/test.sh [--sanitize] [CTEST-ARGUMENT...]
#
# --sanitize builds and runs the suite with AddressSanitizer (leaks checked)
# and UndefinedBehaviorSanitizer, every finding fatal, in build-asan/ (clang);
# the fuzzers are built there too (scripts/fuzz.sh runs them).
#
# The tests' temporary folders go into a folder of this run, which must be
# empty when the suite ends: a test that leaves anything behind fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --sanitize ]; then
  shift
  export TESSARY_SANITIZE=1
  build=${TESSARY_BUILD_DIR:-$here/build-asan}
else
  build=${TESSARY_BUILD_DIR:-$here/build}
fi
export TESSARY_BUILD_DIR=$build
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"

# Short, so that the sockets the tests make there stay within their length.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tessary-suite-XXXXXX")
trap 'rm -rf "$run_tmp"' EXIT
cd "$build"
status=0
TMPDIR=$run_tmp ctest --output-on-failure --parallel "${TESSARY_JOBS:-$(nproc)}" "$@" || status=$?
left=$(cd "$run_tmp" && find . -mindepth 1 -maxdepth 2 | sort)
if [ -n "$left" ]; then
  echo "FAILED: the tests left these in their temporary folder:" >&2
  echo "$left" >&2
  [ $status -ne 0 ] || status=1
fi
exit $status
