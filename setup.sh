#!/usr/bin/env bash
# Installs what the build needs (Debian 12), configures and builds.
#   ./setup.sh [preset [targets...]]   preset: release (default), asan, tsan, fuzz
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libzip-dev liblzma-dev libssl-dev
  nlohmann-json3-dev libcurl4-openssl-dev libfmt-dev libpcre2-dev
  libcpp-httplib-dev libcli11-dev libpng-dev
  mono-runtime libmono-2.0-dev mono-mcs
  libfreetype-dev fonts-dejavu-core openjdk-17-jdk-headless
  zip unzip xz-utils curl clang libclang-rt-14-dev
  libbox2d-dev libsdl2-dev libimgui-dev xvfb xauth fonts-wqy-microhei
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

preset="${1:-release}"
shift || true
cmake --preset "$preset" -DVANTOR_WERROR="${VANTOR_WERROR:-OFF}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build --preset "$preset" --target "$@"
else
  cmake --build --preset "$preset"
fi
