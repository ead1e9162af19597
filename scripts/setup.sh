#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (system
# packages, then the npm dependencies), builds the checkout, then stops.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ dpkg-dev clang-format libgtest-dev nlohmann-json3-dev libturbojpeg0-dev libyuv-dev libasound2-dev)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
# The Windows build and its test run: mingw-w64 (POSIX threads, for
# std::thread and std::mutex) and 64-bit Wine.
packages+=(g++-mingw-w64-x86-64-posix wine wine64)
# The linux-arm64 prebuild and its install check: Debian's cross compiler
# (with the arm64 glibc and libstdc++ it runs against) and qemu-user.
packages+=(g++-aarch64-linux-gnu qemu-user)
# The reference library for Windows: libjpeg-turbo's SIMD is assembled with
# NASM; ffmpeg reads the examples' files back under Wine.
packages+=(nasm ffmpeg)
# The Linux reference libraries of the release stand alone: libturbojpeg.a
# built from Debian's source package (scripts/static-deps.js), libyuv.a from
# libyuv-dev, for arm64 from libyuv-dev:arm64, which static-deps.js downloads
# and unpacks (never installed: its arm64 libc6 would shadow the cross
# toolchain's under qemu); so dpkg must know the arm64 architecture.

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The reference libraries are built from Debian's own source packages
# (scripts/win-deps.js and scripts/static-deps.js run apt-get source), so apt
# needs a deb-src entry for the system's suite; apt checks the sources against
# its signed index.
. /etc/os-release
src_list=/etc/apt/sources.list.d/kqmedia-src.sources
need_update=0
if ! grep -rqsE "^(Types:.*deb-src|deb-src .* ${VERSION_CODENAME} )" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  $sudo tee "$src_list" >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME}
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  need_update=1
fi
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" -eq 1 ]; then
  $sudo apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

npm ci
# The checkout's build: the addon, the stand-in and reference libraries and the
# C++ unit tests (npm ci runs no install step of this package).
node scripts/build.js
