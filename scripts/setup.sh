#!/usr/bin/env bash
# Installs the Debian packages that are missing and builds the program.
# Sourced by run.sh and test.sh; BUILD_DIR and CMAKE_ARGS may be set before.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
  libsdl1.2-dev libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  ffmpeg libsodium-dev libsqlite3-dev
  libpocketsphinx-dev pocketsphinx-en-us
  espeak-ng libespeak-ng-dev sox
  asterisk-core-sounds-en asterisk-core-sounds-en-g722 asterisk-core-sounds-es asterisk-core-sounds-es-g722
  asterisk-core-sounds-fr asterisk-core-sounds-fr-g722 asterisk-core-sounds-it asterisk-core-sounds-it-g722
  libarchive-dev
  libmicrohttpd-dev
  qtkeychain-qt5-dev libsecret-1-0 gnome-keyring dbus-daemon
  xvfb xauth x11-apps libx11-dev fonts-wqy-microhei xdotool
  dpkg-dev desktop-file-utils
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

JOBS="$(nproc 2>/dev/null || echo 4)"
cmake -S "$ROOT" -B "$BUILD_DIR" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$JOBS"
