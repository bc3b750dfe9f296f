#!/usr/bin/env bash
# Installs the Debian packages and page packages the build and tests need.
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates nodejs npm
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libmagickwand-6.q16-dev libraw-dev libpoppler-cpp-dev libexiv2-dev
  libopenjp2-7-dev libpng-dev libbrotli-dev nlohmann-json3-dev libgtest-dev
  libheif-dev libde265-dev librsvg2-dev libxml2-dev libjpeg-dev
  fonts-noto-cjk
)
TEST_PACKAGES=(
  xvfb xauth x11-utils webkit2gtk-driver dbus dbus-x11 xclip openbox xdotool python3-gi gir1.2-gtk-3.0
  imagemagick libheif-examples libtiff-tools dcraw libimage-exiftool-perl libvips-tools libjpeg-turbo-progs
  # viewers bench/peers compares with, and their HEIC, RAW and TIFF readers
  eog qimgv heif-gdk-pixbuf kimageformat-plugins qt5-image-formats-plugins
)

want=("${PACKAGES[@]}")
[ "${1:-}" = "--test" ] && want+=("${TEST_PACKAGES[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# nodejs/npm may come from outside Debian's packages on some machines.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
  (cd ui && npm ci --no-audit --no-fund)
fi
