#!/bin/sh
# Installs what building and testing Kestrova needs on Debian 12, then the page's packages.
set -eu
cd "$(dirname "$0")/.."

PACKAGES="build-essential cmake pkg-config clang-14 libclang-rt-14-dev clang-format \
    libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver \
    nlohmann-json3-dev libbrotli-dev libssl-dev libpng-dev \
    libgtest-dev libgmock-dev libbenchmark-dev libjs-jquery libjs-underscore \
    xvfb xauth openbox wmctrl xdotool x11-utils xclip weston python3 python3-gi gir1.2-gtk-3.0 imagemagick \
    fonts-noto-color-emoji"

missing=""
for package in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi

if ! command -v node >/dev/null 2>&1; then
    echo "Node.js 20 or newer is needed to build the page; none is installed." >&2
    exit 1
fi
node_major=$(node --version | sed 's/^v\([0-9]*\).*/\1/')
if [ "$node_major" -lt 20 ]; then
    echo "Node.js 20 or newer is needed to build the page; this is $(node --version)." >&2
    exit 1
fi

if [ -f web/package-lock.json ]; then
    if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
        (cd web && npm ci --no-audit --no-fund --loglevel=error)
    fi
fi
