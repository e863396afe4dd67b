#!/usr/bin/env bash
# Configures and builds into build/ (or $TESSARY_BUILD_DIR): the whole tree,
# or only the targets named as arguments ("instrument": what run.sh runs).
# With TESSARY_SANITIZE=1 the tree is built by clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and the fuzzers, into build-asan/ unless
# $TESSARY_BUILD_DIR names another folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${TESSARY_JOBS:-$(nproc)}
config=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${TESSARY_SANITIZE:-0}" = 1 ]; then
  build=${TESSARY_BUILD_DIR:-$here/build-asan}
  config+=(-DCMAKE_CXX_COMPILER=clang++ -DTESSARY_SANITIZE=ON)
else
  build=${TESSARY_BUILD_DIR:-$here/build}
fi

# ccache works with the precompiled header only when told to trust it.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths below the checkout hash alike, so several checkouts share one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# The precompiled header is hashed once per build, not once per compile.
export CCACHE_INODECACHE=${CCACHE_INODECACHE:-true}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" "${config[@]}"
fi
cmake --build "$build" --parallel "$jobs" ${1:+--target "$@"}
