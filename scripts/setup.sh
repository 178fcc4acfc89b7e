#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (run as root) and the
# front-end's packages from the committed lock files.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  nlohmann-json3-dev libsodium-dev libbrotli-dev libasio-dev libgtest-dev
  ffmpeg minisign
  webkit2gtk-driver xvfb xauth dbus-x11 dbus-daemon libglib2.0-bin xdotool
  gstreamer1.0-libav gstreamer1.0-gl gstreamer1.0-plugins-good
  nodejs npm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node comes with the machine on some images; only install it when absent.
if command -v node >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

for dir in frontend e2e; do
  if [[ -f $dir/package-lock.json ]]; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
