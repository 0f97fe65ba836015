#!/bin/sh
# Installs what building and testing Kestrova needs on Debian 12, then the page's packages.
set -eu
cd "$(dirname "$0")/.."

PACKAGES="build-essential cmake pkg-config clang-14 libclang-rt-14-dev clang-format \
    libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver libkeybinder-3.0-dev libxfixes-dev \
    nlohmann-json3-dev libbrotli-dev libicu-dev libssl-dev libpng-dev \
    libgtest-dev libgmock-dev libbenchmark-dev libjs-jquery libjs-underscore \
    xvfb xauth openbox wmctrl xdotool x11-utils xclip weston python3 python3-gi gir1.2-gtk-3.0 imagemagick \
    fonts-noto-color-emoji dbus notification-daemon at-spi2-core python3-pyatspi xdg-utils fuse3 python3-fusepy"

missing=""
for package in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
# The machine's Node.js only installs the page's packages, so any will do: Debian's when there is none.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi

if [ -f web/package-lock.json ]; then
    if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
        cd web
        npm ci --no-audit --no-fund --loglevel=error
        # npm leaves out an optional package whose engines exclude the Node.js running it, and the
        # bundler's native part needs a newer one than Debian 12's. So the Node.js and npm pinned among
        # the packages install them once more, from a copy, since npm ci first empties node_modules.
        pinned_node=$(ls node_modules/node-linux-*/bin/node 2>/dev/null || true)
        if [ -z "$pinned_node" ] || [ ! -f node_modules/npm/bin/npm-cli.js ]; then
            echo "The page's packages have no Node.js for this machine ($(uname -m))." >&2
            exit 1
        fi
        toolchain=$(mktemp -d)
        trap 'rm -rf "$toolchain"' EXIT
        cp "$pinned_node" "$toolchain/node"
        cp -R node_modules/npm "$toolchain/npm"
        # Until the second install is through, these packages are not the ones to build with.
        rm -f node_modules/.package-lock.json
        PATH="$toolchain:$PATH" "$toolchain/node" "$toolchain/npm/bin/npm-cli.js" ci --no-audit --no-fund --loglevel=error
        cd ..
    fi
fi
