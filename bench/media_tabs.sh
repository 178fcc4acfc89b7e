#!/usr/bin/env bash
# Visuals tab with 500 photos of 4000×3000 (generated with ffmpeg once, kept
# in build/bench-media): first screen of ready thumbnails, scroll frame times,
# web process memory. Needs a built app (scripts/build.sh) and e2e/node_modules.
#   bench/media_tabs.sh            BENCH_PHOTOS=… BENCH_SCROLL_STEP=… to vary
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
export TESSAVOLTA_BIN="${TESSAVOLTA_BIN:-$repo/build/src/platform/tessavolta}"
[[ -x $TESSAVOLTA_BIN ]] || { echo "no executable at $TESSAVOLTA_BIN (run scripts/build.sh first)" >&2; exit 1; }
export MESA_SHADER_CACHE_DISABLE=true
exec </dev/null xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  node "$repo/bench/media_tabs.mjs" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
