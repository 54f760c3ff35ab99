#!/usr/bin/env bash
# Installs what korvel needs, builds only what it runs (the program,
# korvelctl and the lookup plug-ins; no tests or benchmarks) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target korvel_programs
exec ./build/korvel "$@"
