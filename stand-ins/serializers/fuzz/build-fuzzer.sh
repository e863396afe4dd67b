#!/usr/bin/env bash
# Builds the libFuzzer target for the ".sor" reader with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) against the corvane library of a normal
# build. Not part of the CMake build; needs clang and its fuzzer runtime
# (Debian: clang, libclang-rt-14-dev).
#
#   stand-ins/serializers/fuzz/build-fuzzer.sh            # builds build/fuzz/fuzz_sor
#   build/fuzz/fuzz_sor -max_total_time=300 build/fuzz/corpus stand-ins/serializers/fuzz/seeds
set -euo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TESSARY_BUILD_DIR:-$here/build}
out="$build/fuzz"
mkdir -p "$out/corpus"

if [ ! -f "$build/root/usr/lib/libcorvane.so" ]; then
  echo "build the project first (scripts/build.sh)" >&2
  exit 1
fi

read -r -a qt_flags <<<"$(pkg-config --cflags --libs Qt5Core Qt5Gui)"
clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DELPP_THREAD_SAFE -DELPP_QT_LOGGING -DELPP_NO_DEFAULT_LOG_FILE \
  -I"$here" -I"$build/include" "${qt_flags[@]}" \
  "$here/stand-ins/serializers/bellcore/SorFormat.cpp" \
  "$here/stand-ins/serializers/fuzz/fuzz_sor.cpp" \
  -L"$build/root/usr/lib" -Wl,-rpath,"$build/root/usr/lib" -lcorvane \
  -o "$out/fuzz_sor"
echo "built $out/fuzz_sor"
