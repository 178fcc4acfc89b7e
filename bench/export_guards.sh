#!/usr/bin/env bash
# What the checks around an export cost, next to the export itself, in one
# run: the decode of every picture before the encode (40 photos of the
# reference shapes, 4000×3000, 3000×4000 and 1920×1080), the same decode as
# one ffmpeg run per photo, and the read-back of the finished 1920×1080 film.
#
#   bench/export_guards.sh [path/to/export-bench] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/tests/exportrun/export-bench}
length_s=${2:-60}
[[ -x $tool ]] || { echo "no export-bench at $tool (build the tests first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/export-guards-XXXXXX")
trap 'rm -rf "$work"' EXIT

sizes=(4000x3000 3000x4000 1920x1080)
for i in $(seq 0 39); do
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=${sizes[$((i % 3))]}:rate=1,hue=h=$((i * 9))" \
    -frames:v 1 -q:v 3 "$work/photo-$i.jpg"
done
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=440:r=44100:d=$length_s" -ac 2 -c:a aac "$work/song.m4a"

python3 - "$work" "$length_s" <<'PY'
import json, sys
work, length_s = sys.argv[1], int(sys.argv[2])
total, n = length_s * 1000, 40
slot = total // n
assets = [{"assetId": f"p{i}", "path": f"{work}/photo-{i}.jpg", "kind": "image"} for i in range(n)]
assets.append({"assetId": "s", "path": f"{work}/song.m4a", "kind": "song", "durationMs": total})
video = [{"clipId": f"c{i}", "assetId": f"p{i}", "timelineStartMs": i * slot,
          "timelineEndMs": total if i == n - 1 else (i + 1) * slot, "transform": {"mode": "static"}} for i in range(n)]
audio = [{"clipId": "song", "assetId": "s", "timelineStartMs": 0, "timelineEndMs": total,
          "audioParams": {"fadeInMs": 0, "fadeOutMs": 0}}]
request = {"job": {"kind": "muxed", "outputPath": f"{work}/film.mp4",
                   "ir": {"totalDurationMs": total, "canvas": {"width": 1920, "height": 1080, "fps": 30},
                          "videoSegments": video, "audioSegments": audio}},
           "assets": assets}
json.dump(request, open(f"{work}/request.json", "w"))
PY

seconds() { python3 -c 'import json,sys; print("%.2f" % json.loads(sys.argv[1])["seconds"])' "$1"; }
export_line=$("$tool" default "$work/request.json")
export_s=$(seconds "$export_line")
pictures_s=$(seconds "$("$tool" pictures "$work/request.json")")
readback_s=$(seconds "$("$tool" readback "$work/request.json")")
start=$(date +%s.%N)
for i in $(seq 0 39); do
  ffmpeg -hide_banner -loglevel error -nostdin -f image2 -pattern_type none -i "$work/photo-$i.jpg" -frames:v 1 -f null -
done
per_photo_s=$(echo "$(date +%s.%N) - $start" | bc -l)
ratio() { echo "scale=3; $1 / $2" | bc -l; }
printf 'export (%s s of 1080p)  %8.2f s\n' "$length_s" "$export_s"
printf 'picture decode, 8 a run  %7.2f s  %s of the export\n' "$pictures_s" "$(ratio "$pictures_s" "$export_s")"
printf 'picture decode, 1 a run  %7.2f s  %s of the batched decode\n' "$per_photo_s" "$(ratio "$per_photo_s" "$pictures_s")"
printf 'read-back of the film    %7.2f s  %s of the export\n' "$readback_s" "$(ratio "$readback_s" "$export_s")"
