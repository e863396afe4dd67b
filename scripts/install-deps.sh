#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the simulated
# instrument need. Idempotent: apt-get runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5dbus5 libqt5svg5-dev
  libqt5webkit5-dev qtmultimedia5-dev
  libeasyloggingpp-dev libbenchmark-dev
  # LAPACK's banded Cholesky routines: the trend filter benchmark's baseline
  liblapack-dev
  dbus dbus-daemon
  fonts-dejavu-core
  libfaketime
  # the time-zone database's zone and country tables
  tzdata
  python3
  # the sanitizer build and the fuzzers: clang, its sanitizer and libFuzzer
  # runtime, and the symbolizer for readable reports
  clang libclang-rt-dev llvm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
