#!/usr/bin/env bash
# Export speed against its floor, side by side in one run.
#
# The reference slideshow: 40 photos of mixed shapes (4000×3000, 3000×4000,
# 1920×1080) with moves and dissolves over two songs, 1920×1080, 3 minutes.
# The short show: 8 of those photos, 36 s at 60 fps.
# The kinds of show (part "shows"), shorter than the reference so that a run
# with repeats stays within minutes:
#   mixed60  60 fps, 33 s: 30 photos (moves, stills, stills with crop insets,
#            turned photos) and 6 clips with sound (1080p30, 1080p60,
#            portrait, rotated, 720p, 3840×2160), dissolves, wipes and cuts
#   quick60  60 fps, 30.5 s: 40 moving photos of 1.25 s, 0.5 s dissolves
#   short60  60 fps, 16.5 s: 40 moving photos of 0.9 s, 0.4 s apart, so that
#            every clip is shorter than its two 0.5 s dissolves
#   uhd30    3840×2160, 30 fps, 17 s: 8 moving photos, 1 s dissolves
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
#   shows       every kind of show above, default and floor, the cases
#               interleaved and repeated BENCH_REPEATS times (default 3),
#               then the ratios' minimum and median per case; with
#               BENCH_BASE_TOOL set, that export-bench (another build) runs
#               beside the default one in each round
#   mixed60 quick60 short60 uhd30   one kind of show, once
#   short       the short show, default and floor
#   ref30       the reference at 30 fps, default and floor
#   lossless30  the reference at 30 fps on the lossless segmented path
#   workers     the worker series 1 2 4 8 (BENCH_WORKERS) on the reference
#               shortened to BENCH_WORKER_SECONDS (default 60); at 1920×1080
#               the memory bound of the pieces lets at most 2 encode at once
#   ref60       the reference at 60 fps, default, floor and lossless
# BENCH_SHOWS narrows the shows of "shows" (default: mixed60 quick60
# short60 uhd30). BENCH_TOOL overrides the export-bench path; BENCH_NICE (default 5) the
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
# The clips of the mixed show, 3 s each with sound: name size rate rotation.
clips=("c1080p30 1920x1080 30 0" "c1080p60 1920x1080 60 0" "portrait 1080x1920 30 0" "rotated 1920x1080 30 90"
  "c720p 1280x720 30 0" "c2160p 3840x2160 30 0")
clip_files() {
  [[ -f $work/clip-c2160p.mp4 ]] && return
  local c name size rate rot
  for c in "${clips[@]}"; do
    read -r name size rate rot <<<"$c"
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=$rate" -f lavfi \
      -i "sine=f=660:r=48000:d=3" -t 3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest \
      "$work/plain-$name.mp4"
    ffmpeg -hide_banner -loglevel error -y -i "$work/plain-$name.mp4" -c copy -metadata:s:v:0 "rotate=$rot" \
      "$work/clip-$name.mp4"
  done
}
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

# show NAME: the request of one kind of show (see the top of this file).
show() {
  [[ $1 == mixed60 ]] && clip_files
  python3 - "$work" "$1" <<'PY'
import json, sys
work, name = sys.argv[1], sys.argv[2]
photo_sizes = [(4000, 3000), (3000, 4000), (1920, 1080)]
clip_kinds = [("c1080p30", 1920, 1080, 0), ("c1080p60", 1920, 1080, 0), ("portrait", 1080, 1920, 0),
              ("rotated", 1920, 1080, 90), ("c720p", 1280, 720, 0), ("c2160p", 3840, 2160, 0)]
# name: canvas, fps, number of clips, slot and transition lengths (ms)
shows = {"mixed60": (1920, 1080, 60, 36, 1250, 500), "quick60": (1920, 1080, 60, 40, 1250, 500),
         "short60": (1920, 1080, 60, 40, 900, 500), "uhd30": (3840, 2160, 30, 8, 3000, 1000)}
cw, ch, fps, n, slot, t = shows[name]
assets, video, audio = [], [], []
start = 0
for i in range(n):
    move = {"mode": "kenBurns", "kenBurns": {"from": {"scale": 1.0, "panX": 0.5, "panY": 0.5},
                                             "to": {"scale": 1.15, "panX": 0.45 + 0.05 * (i % 3), "panY": 0.5},
                                             "easing": "linear"}}
    transform, trans = move, {"type": "dissolve", "durationMs": t}
    if name == "mixed60":
        trans = [{"type": "dissolve", "durationMs": t}, {"type": "wipe", "durationMs": t},
                 {"type": "cut", "durationMs": 0}][i % 3]
    if name == "mixed60" and i % 6 == 5:
        cid, w, h, rot = clip_kinds[i // 6]
        aid = f"v{i}"
        assets.append({"assetId": aid, "path": f"{work}/clip-{cid}.mp4", "kind": "video", "width": w, "height": h,
                       "durationMs": 3000, "rotation": rot})
        transform = {"mode": "static"}
        audio.append({"clipId": f"a{i}", "assetId": aid, "timelineStartMs": start, "timelineEndMs": start + slot,
                      "source": "clip", "audioParams": {"fadeInMs": 0, "fadeOutMs": 0}})
    else:
        w, h = photo_sizes[i % 3]
        aid = f"p{i}"
        assets.append({"assetId": aid, "path": f"{work}/photo-{i}.jpg", "kind": "image", "width": w, "height": h})
        if name == "mixed60":
            kind = i % 4
            if kind == 1:
                transform = {"mode": "static", "static": {"scale": 1.1, "panX": 0.4, "panY": 0.5}}
            elif kind == 2:
                transform = {"mode": "static", "cropEnabled": True,
                             "viewportInsets": {"left": 0.1, "right": 0.1, "top": 0.05, "bottom": 0.05}}
            elif kind == 3:
                transform = dict(move, rotationDegrees=90)
    video.append({"clipId": f"c{i}", "assetId": aid, "timelineStartMs": start, "timelineEndMs": start + slot,
                  "transform": transform, "transitionOut": trans})
    start += slot - (trans["durationMs"] if i + 1 < n else 0)
total = start
assets.append({"assetId": "song", "path": f"{work}/song-1.m4a", "kind": "song", "durationMs": 200000})
audio.append({"clipId": "song", "assetId": "song", "timelineStartMs": 0, "timelineEndMs": total,
              "audioParams": {"fadeInMs": 500, "fadeOutMs": 1500}})
request = {"job": {"kind": "muxed", "outputPath": f"{work}/out/{name}.mp4",
                   "ir": {"totalDurationMs": total, "canvas": {"width": cw, "height": ch, "fps": fps},
                          "videoSegments": video, "audioSegments": audio}},
           "assets": assets}
json.dump(request, open(f"{work}/{name}.json", "w"))
print(f"{name}: {cw}x{ch} {fps} fps, {n} clips, {total / 1000:.1f} s")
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

# ratio A B: A / B.
ratio() { python3 -c 'import sys; print(float(sys.argv[1]) / float(sys.argv[2]))' "$1" "$2"; }

# shows: every kind of show, interleaved and repeated, then the ratios.
shows_rounds() {
  local names=${BENCH_SHOWS:-mixed60 quick60 short60 uhd30} name round base_wall export_wall
  for name in $names; do show "$name"; done
  : >"$work/ratios.txt"
  for round in $(seq 1 "${BENCH_REPEATS:-3}"); do
    echo "round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
    for name in $names; do
      floor_wall=""
      if [[ -n ${BENCH_BASE_TOOL:-} ]]; then
        run "$name base" -- "$BENCH_BASE_TOOL" default "$work/$name.json"
        base_wall=$last_wall
      fi
      run "$name default" -- "$tool" default "$work/$name.json"
      export_wall=$last_wall
      run "$name floor" -- ffmpeg -hide_banner -loglevel error -y -i "$work/out/$name.mp4" -map 0:v \
        -c:v libx264 -preset medium -crf 18 -pix_fmt yuv420p -an -f mp4 "$work/floor-$name.mp4"
      echo "$name default $(ratio "$export_wall" "$last_wall")" >>"$work/ratios.txt"
      [[ -z ${BENCH_BASE_TOOL:-} ]] || echo "$name base $(ratio "$base_wall" "$last_wall")" >>"$work/ratios.txt"
    done
  done
  python3 - "$work/ratios.txt" <<'PY'
import statistics, sys
ratios = {}
for line in open(sys.argv[1]):
    name, which, r = line.split()
    ratios.setdefault((name, which), []).append(float(r))
for (name, which), rs in ratios.items():
    print(f"{name + ' ' + which:<28} export / floor: min {min(rs):.2f}  median {statistics.median(rs):.2f}  ({len(rs)} rounds)")
PY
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
    shows) shows_rounds ;;
    mixed60 | quick60 | short60 | uhd30)
      show "$part"
      export_and_floor "$part"
      ;;
    *) echo "unknown part $part" >&2; exit 2 ;;
  esac
  echo "load now $(cut -d' ' -f1-3 /proc/loadavg)"
done
