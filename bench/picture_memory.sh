#!/usr/bin/env bash
# Peak memory of all processes while pictures are decoded: twelve PNGs of
# 16000 × 16000 and one JPEG of 100 megapixels, as thumbnails (two calls in
# flight at once), as an export of 1080p30 moving photos, and both at once in
# one process as the app runs them. The goal: every case within the
# pictures' memory budget (2.75 GiB) beside the export's own encoders. With
# a second export-bench (a build of an older version), the same cases run
# with it too, for a before and after.
#
#   [SCANS=12] [MODES="thumbnails default with-thumbnails"] [BEFORE_MODES=…]
#   bench/picture_memory.sh [path/to/export-bench] [path/to/older/export-bench]
#
# SCANS sets how many of the PNGs there are; MODES which cases run, and
# BEFORE_MODES which of them the older build runs (all of MODES by
# default: an older build may take several times the budget).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/tests/exportrun/export-bench}
baseline=${2:-}
scans=${SCANS:-12}
modes=${MODES:-thumbnails default with-thumbnails}
before_modes=${BEFORE_MODES:-$modes}
[[ -x $tool ]] || { echo "no export-bench at $tool (build the tests first)" >&2; exit 1; }
[[ -z $baseline || -x $baseline ]] || { echo "no export-bench at $baseline" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/picture-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One colour costs little to write and nothing to compress; the decode is
# what is measured. The copies are other files to every cache.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=c=0x336699:s=16000x16000" -frames:v 1 "$work/scan-0.png"
for i in $(seq 1 $((scans - 1))); do cp "$work/scan-0.png" "$work/scan-$i.png"; done
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=12240x8160" -frames:v 1 -q:v 3 "$work/photo.jpg"

python3 - "$work" "$scans" <<'PY'
import json, sys
work, scans = sys.argv[1], int(sys.argv[2])
assets = [{"assetId": f"s{i}", "path": f"{work}/scan-{i}.png", "kind": "image", "width": 16000, "height": 16000}
          for i in range(scans)]
assets.append({"assetId": "j", "path": f"{work}/photo.jpg", "kind": "image", "width": 12240, "height": 8160})
slot = 2000
video = [{"clipId": f"c{i}", "assetId": a["assetId"], "timelineStartMs": i * slot, "timelineEndMs": (i + 1) * slot,
          "transform": {"mode": "kenBurns",
                        "kenBurns": {"from": {"scale": 1.0, "panX": 0.5, "panY": 0.5},
                                     "to": {"scale": 1.2, "panX": 0.45, "panY": 0.55}, "easing": "linear"}}}
         for i, a in enumerate(assets)]
request = {"job": {"kind": "video_only", "outputPath": f"{work}/film.mp4",
                   "ir": {"totalDurationMs": slot * len(assets), "canvas": {"width": 1920, "height": 1080, "fps": 30},
                          "videoSegments": video, "audioSegments": []}},
           "assets": assets}
json.dump(request, open(f"{work}/request.json", "w"))
PY

run_case() {
  local bench=$1 who=$2 mode=$3 line
  rm -rf "$work/tmp" "$work/film.mp4"
  line=$(python3 bench/measure.py "$mode" "$work/tmp" -- "$bench" "$mode" "$work/request.json")
  python3 - "$who" "$line" <<'PY'
import json, sys
who, m = sys.argv[1], json.loads(sys.argv[2])
ok = '"status":"ok"' in m["stdout"].replace(" ", "")
print(f'{who:7} {m["label"]:16} {m["wall"]:7.1f} s  peak {m["peak_rss_mib"]:7.0f} MiB resident '
      f'({m["peak_pss_mib"]:7.0f} MiB proportional)  {"ok" if ok else "FAILED: " + m["stdout"][-200:]}')
PY
}

for mode in $modes; do
  run_case "$tool" now "$mode"
  if [[ -n $baseline && " $before_modes " == *" $mode "* ]]; then run_case "$baseline" before "$mode"; fi
done
