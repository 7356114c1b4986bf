#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs the Debian packages that building and testing need; skips what is there.
#   scripts/install-deps.sh          everything: build, tests, benchmarks, Windows builds
#   scripts/install-deps.sh --demo   only what scripts/demo.sh needs
set -euo pipefail
# Building the library, the plug-in and the examples, and running the demo.
demo_packages=(
  cmake g++ make pkg-config iproute2 util-linux
  libpcap-dev libglib2.0-dev libwireshark-dev tshark
)
# The tests, benchmarks, sanitizer, fuzz and Windows builds on top.
test_packages=(
  git procps kmod wireshark-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
  clang libclang-rt-14-dev valgrind
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools wine64
  wine32:i386  # 32-bit Wine: the i686 tests, the DLL's shipped form
  python3 mono-mcs mono-runtime
  python3-pip python3-setuptools  # the Python package installed with pip from the source tree
  dpkg-dev lintian file zip unzip llvm libcap2-bin
  debootstrap  # the release chroots (scripts/release-chroot.sh)
  scdoc man-db  # the manual pages: built for the packages, read in their test
  tcpdump  # reads capture files back in the tests
  openssh-server openssh-client  # a board on another host: sshd for sshdump (wireshark-common)
  # The real Wireshark window, read through the accessibility bus.
  xvfb wireshark-qt xdotool dbus at-spi2-core python3-pyatspi imagemagick
)
case ${1:-} in
  --demo) packages=("${demo_packages[@]}") ;;
  "") packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [--demo]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "missing packages (run as root to install): ${missing[*]}" >&2; exit 1; }
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  fi
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
