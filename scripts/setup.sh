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
# The reference library of the release stands alone: libyuv.a and ALSA's
# headers for each Linux architecture (arm64's as Debian's multiarch
# packages), and libturbojpeg.a built from Debian's source package
# (scripts/static-deps.js: apt-get source, so dpkg-dev and a deb-src entry;
# nasm for its x86-64 SIMD code).
packages+=(dpkg-dev nasm libturbojpeg0-dev:arm64 libyuv-dev:arm64 libasound2-dev:arm64)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # The :arm64 packages need the architecture known to dpkg first.
  dpkg --print-foreign-architectures | grep -qx arm64 || $sudo dpkg --add-architecture arm64
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

npm ci
# The checkout's build: the addon, the stand-in and reference libraries and the
# C++ unit tests (npm ci runs no install step of this package).
node scripts/build.js
