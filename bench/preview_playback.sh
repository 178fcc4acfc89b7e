#!/usr/bin/env bash
# Preview playback in the real window under Xvfb (software rendering): a
# 40-photo slideshow (4000×3000 and 3000×4000 photos with the default moves
# and dissolves, two songs) played for 10 s on the default 1280-pixel canvas.
# Prints painted frames per second, the 95th percentile of the animation
# loop's frame times and the audio-to-picture skew from the audio engine.
#
#   bench/preview_playback.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
export TESSAVOLTA_BIN="${TESSAVOLTA_BIN:-$PWD/build/src/platform/tessavolta}"
[[ -x $TESSAVOLTA_BIN ]] || { echo "no app at $TESSAVOLTA_BIN (run scripts/build.sh first)" >&2; exit 1; }
[[ -d e2e/node_modules/selenium-webdriver ]] || { echo "e2e/node_modules is missing (run scripts/setup.sh first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/preview-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/music"
sizes=(4000x3000 3000x4000)
for i in $(seq 0 39); do
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=${sizes[$((i % 2))]}:rate=1,hue=h=$((i * 9))" \
    -frames:v 1 -q:v 3 "$work/photos/photo-$(printf %02d "$i").jpg"
done
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=440:r=44100:d=60" -ac 2 -c:a aac -b:a 192k "$work/music/song-1.m4a"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=523:r=44100:d=60" -ac 2 -c:a aac -b:a 192k "$work/music/song-2.m4a"

export MESA_SHADER_CACHE_DISABLE=true
exec </dev/null xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
  node bench/preview_playback.mjs "$work" "$seconds" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry daemon' >&2)
