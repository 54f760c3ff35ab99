#!/usr/bin/env bash
# Installs what korvel needs, builds the program, korvelctl and the lookup
# plug-ins, and packs them as build/package/korvel_<version>_<arch>.deb.
# Install it with: apt install ./build/package/korvel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target korvel_programs
rm -rf build/package
cpack -G DEB -B build/package --config build/CPackConfig.cmake
ls build/package/korvel_*.deb
