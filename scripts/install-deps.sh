#!/usr/bin/env bash
# Installs every Debian package korvel needs to build, run, test and package
# (the last line: validators, icon drawing, cpack's dependency scan, man
# pages and the shell completion). Safe to re-run.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
PKGS=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libqt6svg6 qtkeychain-qt6-dev qt6-webengine-dev qt6-charts-dev
  libicu-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev liblhasa-dev libpugixml-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk xvfb xauth imagemagick x11-apps x11-utils
  libarchive-tools jlha-utils tinyproxy python3 procps time
  openssl poppler-utils libreoffice-calc-nogui
  desktop-file-utils appstream librsvg2-bin dpkg-dev file man-db groff-base bash-completion
  libzxing-dev qt6-multimedia-dev zint
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
