#!/usr/bin/env bash
# Batch probe of 200 generated media files through the dispatcher
# (tessavolta-dispatch probe_media_batch) against a plain shell loop of
# ffprobe over the same files. Prints both times and their ratio; the goal is
# a ratio within 1.1.
#
#   bench/probe_batch.sh [path/to/tessavolta-dispatch] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/tests/tools/tessavolta-dispatch}
rounds=${2:-3}
count=200
[[ -x $tool ]] || { echo "no dispatch tool at $tool (build the tests first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/probe-batch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Four shapes of media, each file distinct (its length differs).
make_one() {
  local i=$1 dir=$2 d
  d=$(printf '0.%03d' $((200 + i)))
  case $((i % 4)) in
    0) ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=64x48:rate=10:duration=$d" \
         -f lavfi -i "sine=sample_rate=16000:duration=$d" -c:v libx264 -preset ultrafast -c:a aac -shortest \
         "$dir/clip-$i.mp4" ;;
    1) ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=64x48:rate=10:duration=$d" \
         -c:v libx264 -preset ultrafast "$dir/silent-$i.mp4" ;;
    2) ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=sample_rate=16000:duration=$d" "$dir/song-$i.wav" ;;
    3) ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=$((32 + i))x32" -frames:v 1 -update 1 \
         "$dir/photo-$i.png" ;;
  esac
}
export -f make_one
seq 0 $((count - 1)) | xargs -P "$(nproc)" -I{} bash -c 'make_one {} "$0"' "$work"

files=()
items=()
for path in "$work"/*; do
  case $path in
    *clip-*|*silent-*) kind=video ;;
    *song-*) kind=song ;;
    *) kind=image ;;
  esac
  files+=("$path")
  items+=("{\"path\":\"$path\",\"kind\":\"$kind\"}")
done
args="{\"items\":[$(IFS=,; echo "${items[*]}")],\"onProgress\":\"progress\"}"

now() { date +%s.%N; }

plain_loop() {
  for f in "${files[@]}"; do
    ffprobe -v quiet -print_format json -show_format -show_streams "$f" >/dev/null
  done
}

dispatched() {
  "$tool" probe_media_batch "$args" >"$work.out"
}

# A warm-up of each, then alternating rounds; the median of each counts.
plain_loop
dispatched
lines=$(wc -l <"$work.out")
[[ $lines -eq $((count + 1)) ]] || { echo "expected $((count + 1)) output lines, got $lines" >&2; exit 1; }
if grep -q '"status":"error"' "$work.out"; then echo "a probe failed:" >&2; grep -m1 error "$work.out" >&2; exit 1; fi
rm -f "$work.out"

plain_times=()
dispatch_times=()
for ((r = 0; r < rounds; r++)); do
  t0=$(now); plain_loop; t1=$(now); dispatched; t2=$(now)
  plain_times+=("$(echo "$t1 - $t0" | bc -l)")
  dispatch_times+=("$(echo "$t2 - $t1" | bc -l)")
done
rm -f "$work.out"

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
plain=$(median "${plain_times[@]}")
dispatch=$(median "${dispatch_times[@]}")
printf 'files: %d, rounds: %d (median)\n' "$count" "$rounds"
printf 'plain ffprobe loop:        %.3f s\n' "$plain"
printf 'tessavolta-dispatch batch: %.3f s\n' "$dispatch"
printf 'ratio (dispatch / loop):   %.3f (goal: at most 1.1)\n' "$(echo "$dispatch / $plain" | bc -l)"
