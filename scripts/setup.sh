#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (run as root) and the
# front-end's packages from the committed lock files.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git ca-certificates clang-format clang-tidy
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

# npm ci starts from an empty node_modules every time: skip it when the lock
# file is the one the last install came from.
for dir in frontend e2e; do
  [[ -f $dir/package-lock.json ]] || continue
  stamp=$dir/node_modules/.installed-lock.sha256
  lock_hash=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [[ -f $stamp && $(cat "$stamp") == "$lock_hash" ]]; then
    continue
  fi
  (cd "$dir" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
  echo "$lock_hash" >"$stamp"
done
