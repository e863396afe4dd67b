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
# empty when the suite ends: a test that leaves anything behind fails the run
# (scripts/run-suite.sh). scripts/stress.sh runs the suite many times under
# load.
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

exec "$here/scripts/run-suite.sh" "$build" --parallel "${TESSARY_JOBS:-$(nproc)}" "$@"
