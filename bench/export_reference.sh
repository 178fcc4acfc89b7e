#!/usr/bin/env bash
# The reference slideshow: 40 photos of mixed shapes (4000×3000, 3000×4000,
# 1920×1080) with default moves and dissolves over two songs, 3 minutes of
# 1920×1080 at 30 fps. Measures, in one run:
#   - the default export (what run_export does: segmented for 40 clips),
#   - the single-pass export (one encoder run, forced),
#   - the segmented export with SLIDESHOW_EXPORT_WORKERS 1, 2, 4 and 8,
#   - the limit: a bare ffmpeg encode of a 1920×1080 test pattern of the same
#     length with the final encoder settings (libx264 medium, crf 18).
# Prints wall time, frames per second and the ratio to the bare encode.
#
#   bench/export_reference.sh [path/to/export-bench] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/tests/exportrun/export-bench}
length_s=${2:-180}
[[ -x $tool ]] || { echo "no export-bench at $tool (build the tests first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/export-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

sizes=(4000x3000 3000x4000 1920x1080)
for i in $(seq 0 39); do
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=${sizes[$((i % 3))]}:rate=1,hue=h=$((i * 9))" \
    -frames:v 1 -q:v 3 "$work/photo-$i.jpg"
done
half=$((length_s / 2))
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=440:r=44100:d=$half" -ac 2 -c:a aac -b:a 192k "$work/song-1.m4a"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=523:r=44100:d=$((length_s - half))" -ac 2 -c:a aac -b:a 192k "$work/song-2.m4a"

python3 - "$work" "$length_s" <<'PY'
import json, sys
work, length_s = sys.argv[1], int(sys.argv[2])
total = length_s * 1000
n, t = 40, 1000
slot = (total + (n - 1) * t) // n
sizes = [(4000, 3000), (3000, 4000), (1920, 1080)]
assets, video = [], []
for i in range(n):
    w, h = sizes[i % 3]
    assets.append({"assetId": f"p{i}", "path": f"{work}/photo-{i}.jpg", "kind": "image", "width": w, "height": h})
    start = i * (slot - t)
    end = total if i == n - 1 else start + slot
    zoom_in = i % 2 == 0
    a, b = {"scale": 1.0, "panX": 0.5, "panY": 0.5}, {"scale": 1.15, "panX": 0.45 + 0.1 * (i % 3) / 2, "panY": 0.5}
    video.append({"clipId": f"c{i}", "assetId": f"p{i}", "timelineStartMs": start, "timelineEndMs": end,
                  "transform": {"mode": "kenBurns", "kenBurns": {"from": a if zoom_in else b, "to": b if zoom_in else a,
                                                                  "easing": "linear"}},
                  "transitionOut": {"type": "dissolve", "durationMs": t}})
half = total // 2
for k, (s, e) in enumerate([(0, half), (half, total)]):
    assets.append({"assetId": f"s{k}", "path": f"{work}/song-{k + 1}.m4a", "kind": "song", "durationMs": e - s})
audio = [{"clipId": f"song{k}", "assetId": f"s{k}", "timelineStartMs": s, "timelineEndMs": e,
          "audioParams": {"fadeInMs": 500, "fadeOutMs": 1500}} for k, (s, e) in enumerate([(0, half), (half, total)])]
request = {"job": {"kind": "muxed", "outputPath": f"{work}/out/reference.mp4",
                   "ir": {"totalDurationMs": total, "canvas": {"width": 1920, "height": 1080, "fps": 30},
                          "videoSegments": video, "audioSegments": audio}},
           "assets": assets}
json.dump(request, open(f"{work}/request.json", "w"))
PY

frames=$((length_s * 30))
start=$(date +%s.%N)
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$length_s" \
  -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -r 30.000000 -an -f mp4 "$work/bare.mp4"
bare=$(echo "$(date +%s.%N) - $start" | bc -l)
printf 'bare encode          %8.1f s  %6.1f fps\n' "$bare" "$(echo "$frames / $bare" | bc -l)"

report() {  # label, json line
  python3 -c '
import json, sys
label, bare, line = sys.argv[1], float(sys.argv[2]), json.loads(sys.argv[3])
status = line["result"]["status"]
extra = "" if status == "ok" else " (" + line["result"]["data"]["message"][:200] + ")"
secs, fps = line["seconds"], line["fps"]
print("%-20s %8.1f s  %6.1f fps  %5.2fx bare  %s%s" % (label, secs, fps, secs / bare, status, extra))
' "$1" "$bare" "$2"
}

# The default export uses one worker per processor (at most 12), so it is
# also the point of the scaling series for this machine's processor count.
report "default ($(nproc) cpus)" "$("$tool" default "$work/request.json")"
report "single pass" "$("$tool" single "$work/request.json")"
for w in ${BENCH_WORKERS:-4 2 1 8}; do
  report "segmented, $w wkr" "$(SLIDESHOW_EXPORT_WORKERS=$w "$tool" segmented "$work/request.json")"
done
