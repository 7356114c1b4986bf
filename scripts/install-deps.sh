#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; skips what is there.
set -euo pipefail
packages=(
  cmake g++ make pkg-config git iproute2 util-linux procps kmod
  libpcap-dev libglib2.0-dev libwireshark-dev wireshark-dev tshark
  googletest libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
  clang libclang-rt-14-dev valgrind
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools wine64
  dpkg-dev lintian file zip unzip llvm libcap2-bin
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "missing packages (run as root to install): ${missing[*]}" >&2; exit 1; }
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
