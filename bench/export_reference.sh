#!/usr/bin/env bash
# Export speed against its floor, side by side in one run.
#
# The reference slideshow: 40 photos of mixed shapes (4000×3000, 3000×4000,
# 1920×1080) with moves and dissolves over two songs, 1920×1080, 3 minutes.
# The short show: 8 of those photos, 36 s at 60 fps.
#
# For each case it measures the default export (pieces encoded side by side
# with the finished file's settings), the floor (decoding the exported file
# and encoding it again with libx264 medium crf 18, all threads), and on
# request the lossless segmented path (SLIDESHOW_SEGMENT_CODEC=ffv1) and the
# worker series. Each line gives wall and CPU seconds, the peak memory of
# all processes together (proportional sets, so that the libraries every
# ffmpeg maps count once; the plain sum of resident sets beside it), the
# peak size of the temporary folder and the ratio of wall times to the floor.
#
#   bench/export_reference.sh [parts…]
#
# parts (default: short ref30 lossless30 workers ref60):
#   short       the short show, default and floor
#   ref30       the reference at 30 fps, default and floor
#   lossless30  the reference at 30 fps on the lossless segmented path
#   workers     the worker series 1 2 4 8 (BENCH_WORKERS) on the reference
#               shortened to BENCH_WORKER_SECONDS (default 60); at 1920×1080
#               the memory bound of the pieces lets at most 6 encode at once
#   ref60       the reference at 60 fps, default, floor and lossless
# BENCH_TOOL overrides the export-bench path; BENCH_NICE (default 5) the
# niceness of every run.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${BENCH_TOOL:-build/tests/exportrun/export-bench}
parts=${*:-short ref30 lossless30 workers ref60}
nice_level=${BENCH_NICE:-5}
[[ -x $tool ]] || { echo "no export-bench at $tool (build the tests first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/export-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

sizes=(4000x3000 3000x4000 1920x1080)
for i in $(seq 0 39); do
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=${sizes[$((i % 3))]}:rate=1,hue=h=$((i * 9))" \
    -frames:v 1 -q:v 3 "$work/photo-$i.jpg"
done
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=440:r=44100:d=200" -ac 2 -c:a aac -b:a 192k "$work/song-1.m4a"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=523:r=44100:d=200" -ac 2 -c:a aac -b:a 192k "$work/song-2.m4a"

# request NAME PHOTOS SECONDS FPS
request() {
  python3 - "$work" "$@" <<'PY'
import json, sys
work, name, n, length_s, fps = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
total = length_s * 1000
t = 1000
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
    assets.append({"assetId": f"s{k}", "path": f"{work}/song-{k + 1}.m4a", "kind": "song", "durationMs": 200000})
audio = [{"clipId": f"song{k}", "assetId": f"s{k}", "timelineStartMs": s, "timelineEndMs": e,
          "audioParams": {"fadeInMs": 500, "fadeOutMs": 1500}} for k, (s, e) in enumerate([(0, half), (half, total)])]
request = {"job": {"kind": "muxed", "outputPath": f"{work}/out/{name}.mp4",
                   "ir": {"totalDurationMs": total, "canvas": {"width": 1920, "height": 1080, "fps": fps},
                          "videoSegments": video, "audioSegments": audio}},
           "assets": assets}
json.dump(request, open(f"{work}/{name}.json", "w"))
PY
}

floor_wall=""
# run LABEL [ENV=VALUE…] -- COMMAND…: one measured line.
run() {
  local label=$1
  shift
  local envs=()
  while [[ $1 != -- ]]; do envs+=("$1"); shift; done
  shift
  rm -rf "$work/tmp"
  local line
  line=$(env "${envs[@]}" nice -n "$nice_level" python3 bench/measure.py "$label" "$work/tmp" -- "$@")
  python3 - "$line" "${floor_wall:-0}" <<'PY'
import json, sys
r, floor = json.loads(sys.argv[1]), float(sys.argv[2])
ratio = f"{r['wall'] / floor:5.2f}x floor" if floor > 0 else "           "
status = "ok" if r["rc"] == 0 and '"status":"ok"' in r["stdout"].replace(" ", "") or (r["rc"] == 0 and not r["stdout"]) else "FAILED " + r["stdout"][-200:]
print(f"{r['label']:<28} wall {r['wall']:8.1f} s  cpu {r['cpu_children_total']:8.1f} s  {ratio}  "
      f"peak mem {r['peak_pss_mib']:5.0f} MiB (rss sum {r['peak_rss_mib']:5.0f})  peak tmp {r['peak_tmp_mib']:5.0f} MiB  {status}",
      flush=True)
PY
  echo "$line" >> "$work/results.jsonl"
  last_wall=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["wall"])' "$line")
}

# case NAME: the default export, then its floor, then the ratio.
export_and_floor() {
  local name=$1
  floor_wall=""
  run "$name default" -- "$tool" default "$work/$name.json"
  local export_wall=$last_wall
  run "$name floor" -- ffmpeg -hide_banner -loglevel error -y -i "$work/out/$name.mp4" -map 0:v \
    -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -an -f mp4 "$work/floor-$name.mp4"
  floor_wall=$last_wall
  python3 -c 'import sys; print(f"{sys.argv[1]:<28} default / floor = {float(sys.argv[2]) / float(sys.argv[3]):.2f}")' \
    "$name" "$export_wall" "$floor_wall"
}

echo "machine: $(nproc) cpus, load $(cut -d' ' -f1-3 /proc/loadavg), niceness $nice_level"
for part in $parts; do
  case $part in
    short)
      request short 8 36 60
      export_and_floor short
      ;;
    ref30)
      request ref30 40 180 30
      export_and_floor ref30
      ;;
    lossless30)
      [[ -f $work/ref30.json ]] || request ref30 40 180 30
      run "ref30 lossless path" SLIDESHOW_SEGMENT_CODEC=ffv1 -- "$tool" segmented "$work/ref30.json"
      ;;
    workers)
      request workers 40 "${BENCH_WORKER_SECONDS:-60}" 30
      floor_wall=""
      one=""
      for w in ${BENCH_WORKERS:-1 2 4 8}; do
        run "workers=$w" SLIDESHOW_EXPORT_WORKERS="$w" -- "$tool" default "$work/workers.json"
        [[ -n $one ]] || one=$last_wall
        python3 -c 'import sys; w, a, b = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]); print(f"workers={w:<20} speed-up {a / b:.2f} over the first, {a / b / w:.2f} x workers")' \
          "$w" "$one" "$last_wall"
      done
      ;;
    ref60)
      request ref60 40 180 60
      export_and_floor ref60
      run "ref60 lossless path" SLIDESHOW_SEGMENT_CODEC=ffv1 -- "$tool" segmented "$work/ref60.json"
      ;;
    *) echo "unknown part $part" >&2; exit 2 ;;
  esac
  echo "load now $(cut -d' ' -f1-3 /proc/loadavg)"
done
