#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (system
# packages, then the npm dependencies), builds the checkout, then stops.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ clang-format libgtest-dev nlohmann-json3-dev libturbojpeg0-dev libyuv-dev libasound2-dev)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
# The Windows build and its test run: mingw-w64 (POSIX threads, for
# std::thread and std::mutex) and 64-bit Wine.
packages+=(g++-mingw-w64-x86-64-posix wine wine64)
# The linux-arm64 prebuild and its install check: Debian's cross compiler
# (with the arm64 glibc and libstdc++ it runs against) and qemu-user.
packages+=(g++-aarch64-linux-gnu qemu-user)
# The reference library of the release stands alone: libturbojpeg.a built
# from Debian's source package (scripts/static-deps.js: apt-get source, so
# dpkg-dev and a deb-src entry; nasm for its x86-64 SIMD code), libyuv.a from
# libyuv-dev, for arm64 from libyuv-dev:arm64, which static-deps.js downloads
# and unpacks (never installed: its arm64 libc6 would shadow the cross
# toolchain's under qemu); so dpkg must know the arm64 architecture.
packages+=(dpkg-dev nasm)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
arm64_known=1
dpkg --print-foreign-architectures | grep -qx arm64 || arm64_known=0
if [ ${#missing[@]} -gt 0 ] || [ "$arm64_known" -eq 0 ]; then
  [ "$arm64_known" -eq 1 ] || $sudo dpkg --add-architecture arm64
  $sudo apt-get update
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

npm ci
# The checkout's build: the addon, the stand-in and reference libraries and the
# C++ unit tests (npm ci runs no install step of this package).
node scripts/build.js
