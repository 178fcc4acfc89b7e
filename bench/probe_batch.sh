#!/usr/bin/env bash
# Batch probe of 200 generated media files through the dispatcher
# (tessavolta-dispatch probe_media_batch) against a plain shell loop of
# ffprobe over the same files. Prints both times and their ratio; the goal is
# a ratio within 1.1. Then the batch probe of a folder of 500 photos of 12
# megapixels, side by side with a second dispatch tool when one is given (a
# build of an older version), against the goal of 5 s on 8 processors.
#
#   bench/probe_batch.sh [path/to/tessavolta-dispatch] [rounds] [path/to/older/tessavolta-dispatch]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/tests/tools/tessavolta-dispatch}
rounds=${2:-3}
baseline=${3:-}
count=200
[[ -x $tool ]] || { echo "no dispatch tool at $tool (build the tests first)" >&2; exit 1; }
[[ -z $baseline || -x $baseline ]] || { echo "no dispatch tool at $baseline" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/probe-batch-bench-XXXXXX")
trap 'rm -rf "$work" "$work".*' EXIT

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

# ---- a folder of photos from a phone ------------------------------------
# 500 photos of 12 megapixels (4000×3000 JPEGs with noise, so that each
# decodes like a camera's), half of them with an EXIF orientation, every
# file distinct. The batch probe of the folder against the goal, and against
# a second dispatch tool (an older build) when one is given.
photos=${PHOTOS:-500}
photo_dir=$work/photos
mkdir -p "$photo_dir"
for b in 0 1 2 3; do
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=4000x3000" \
    -vf "noise=alls=24:allf=u,hue=h=$((b * 90))" -frames:v 1 -q:v 3 "$work/base-$b.jpg" &
done
wait
# An APP1 segment holding only the Orientation tag (big-endian TIFF).
exif_segment() {
  printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00%b\x00\x00\x00\x00\x00\x00' \
    "\\x0$1"
}
for ((i = 0; i < photos; i++)); do
  base=$work/base-$((i % 4)).jpg
  out=$(printf '%s/IMG_%04d.jpg' "$photo_dir" "$i")
  {
    head -c 2 "$base"
    if ((i % 2)); then exif_segment $(((i / 2) % 8 + 1)); fi
    # A comment with the index: no two files alike.
    printf '\xff\xfe\x00\x0a%08d' "$i"
    tail -c +3 "$base"
  } >"$out"
done
photo_items=()
for path in "$photo_dir"/*.jpg; do photo_items+=("{\"path\":\"$path\",\"kind\":\"image\"}"); done
photo_args="{\"items\":[$(IFS=,; echo "${photo_items[*]}")],\"onProgress\":\"progress\"}"

photo_batch() {
  local t0 t1
  t0=$(now)
  "$1" probe_media_batch "$photo_args" >"$work.photos.out"
  t1=$(now)
  lines=$(wc -l <"$work.photos.out")
  [[ $lines -eq $((photos + 1)) ]] || { echo "expected $((photos + 1)) output lines from $1, got $lines" >&2; exit 1; }
  if grep -q '"status":"error"' "$work.photos.out"; then echo "a photo probe failed:" >&2; grep -m1 error "$work.photos.out" >&2; exit 1; fi
  echo "$t1 - $t0" | bc -l
}

photo_batch "$tool" >/dev/null  # warm-up: the files in the page cache
new_times=()
old_times=()
for ((r = 0; r < rounds; r++)); do
  new_times+=("$(photo_batch "$tool")")
  if [[ -n $baseline ]]; then old_times+=("$(photo_batch "$baseline")"); fi
done
new=$(median "${new_times[@]}")
printf '\nphotos: %d of 4000x3000 JPEG, %d processors, rounds: %d (median)\n' "$photos" "$(nproc)" "$rounds"
printf 'batch probe:               %.3f s (goal: under 5 s for 500 on 8 processors)\n' "$new"
if [[ -n $baseline ]]; then
  old=$(median "${old_times[@]}")
  printf 'batch probe, %s: %.3f s (%.1f× the time)\n' "$baseline" "$old" "$(echo "$old / $new" | bc -l)"
fi
