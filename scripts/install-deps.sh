#!/usr/bin/env bash
# Installs the Debian packages the client, its tests and the stand-in platform need.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-webengine-dev
  libqt6svg6 qcoro-qt6-dev nlohmann-json3-dev libvterm-dev libsodium-dev
  libbenchmark-dev libgl-dev ccache
  qt6-image-formats-plugins qtkeychain-qt6-dev
  python3 python3-aiohttp openssl bubblewrap libnss3-tools
  xvfb xauth imagemagick fonts-noto-cjk fonts-noto-color-emoji
  dbus gnome-keyring
)
if [[ "${ZLDK_WITH_FUZZ:-0}" == 1 ]]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
