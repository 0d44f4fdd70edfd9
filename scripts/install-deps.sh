#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-base-private-dev libgl-dev
  libopencv-dev libopencv-contrib-dev
  libhidapi-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  # Keys typed on the X server's keyboard by the whole-program tests.
  libxtst-dev
  # The validator of the launcher's desktop entry, for its test.
  desktop-file-utils
  # Faces for the windows' texts: a narrow sans in place of Tahoma, and CJK glyphs.
  fonts-dejavu-extra fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
