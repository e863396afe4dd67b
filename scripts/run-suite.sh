#!/usr/bin/env bash
# Runs the built suite once, in the build folder given first; the other
# arguments go to ctest. The tests' temporary folders go into a folder of
# this run, which must be empty when the suite ends: a test that leaves
# anything behind fails the run. Used by test.sh and stress.sh.
#
#   bash scripts/run-suite.sh BUILD-FOLDER [CTEST-ARGUMENT...]
set -euo pipefail
build=$1
shift
# Short, so that the sockets the tests make there stay within their length.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tessary-suite-XXXXXX")
trap 'rm -rf "$run_tmp"' EXIT
cd "$build"
status=0
TMPDIR=$run_tmp ctest --output-on-failure "$@" || status=$?
# The failed checks again, last: a long log is often read from its end only.
if [ $status -ne 0 ] && [ -f Testing/Temporary/LastTest.log ]; then
  echo "The failed checks of this run:"
  grep -E -A1 '^(FAIL!|XPASS)|ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer' \
    Testing/Temporary/LastTest.log | tail -n 60 || true
fi
left=$(cd "$run_tmp" && find . -mindepth 1 -maxdepth 2 | sort)
if [ -n "$left" ]; then
  echo "FAILED: the tests left these in their temporary folder:" >&2
  echo "$left" >&2
  [ $status -ne 0 ] || status=1
fi
exit $status
