#!/usr/bin/env bash
# Start-up time: from starting the process to the first rendered start page
# (the page's root holds content and two frames have been drawn), median of
# several runs. Needs a built app (scripts/build.sh); runs under Xvfb.
#   bench/startup.sh [runs]        (default 9)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
bin="${TESSAVOLTA_BIN:-$repo/build/src/platform/tessavolta}"
runs="${1:-9}"
[[ -x $bin ]] || { echo "no executable at $bin (run scripts/build.sh first)" >&2; exit 1; }

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$@" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
fi

times=()
for ((i = 0; i < runs; i++)); do
  start_us=$(($(date +%s%N) / 1000))
  out=$(timeout 30 "$bin" --startup-probe 2>&1 || true)
  line=$(grep -m1 '^first-render-realtime-us ' <<<"$out" || true)
  [[ -n $line ]] || { echo "run $((i + 1)): the page did not render" >&2; exit 1; }
  end_us=${line##* }
  ms=$(((end_us - start_us) / 1000))
  times+=("$ms")
  phases=$(grep '^startup-phase ' <<<"$out" | while read -r _ name at; do printf ' %s=%d' "$name" $(((at - start_us) / 1000)); done)
  echo "run $((i + 1)): ${ms} ms  (ms after exec:${phases})"
  sleep 0.2
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start-up to first rendered page: median ${sorted[$((runs / 2))]} ms, min ${sorted[0]} ms, max ${sorted[$((runs - 1))]} ms over $runs runs"
