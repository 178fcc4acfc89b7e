#!/usr/bin/env bash
# The preview's sound of long files in the real window under Xvfb: a 10-hour
# song and a 2-hour video with 5.1 sound (both silent, at a low bit rate,
# generated once into build/bench-media) in one project, played from random
# points. Prints the web process memory the two add, the most the temporary
# folder held, and the time from pressing play to the sound starting (least,
# median and most over the plays, 12 unless told).
#
#   bench/preview_audio.sh [plays]
set -euo pipefail
cd "$(dirname "$0")/.."
plays=${1:-12}
export TESSAVOLTA_BIN="${TESSAVOLTA_BIN:-$PWD/build/src/platform/tessavolta}"
[[ -x $TESSAVOLTA_BIN ]] || { echo "no app at $TESSAVOLTA_BIN (run scripts/build.sh first)" >&2; exit 1; }
[[ -d e2e/node_modules/selenium-webdriver ]] || { echo "e2e/node_modules is missing (run scripts/setup.sh first)" >&2; exit 1; }

media=build/bench-media/preview-audio
mkdir -p "$media/music" "$media/video"
song="$media/music/ten-hours.mp3"
video="$media/video/two-hours-5.1.mp4"
if [[ ! -s $song ]]; then
  echo "generating a 10-hour song in $song …"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "anullsrc=channel_layout=stereo:sample_rate=22050" -t 36000 \
    -c:a libmp3lame -b:a 8k "$song.part.mp3"
  mv "$song.part.mp3" "$song"
fi
if [[ ! -s $video ]]; then
  echo "generating a 2-hour video with 5.1 sound in $video …"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=c=0x203040:s=160x90:r=1" \
    -f lavfi -i "anullsrc=channel_layout=5.1:sample_rate=48000" -t 7200 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 10 -c:a aac -b:a 64k -movflags +faststart "$video.part.mp4"
  mv "$video.part.mp4" "$video"
fi

export MESA_SHADER_CACHE_DISABLE=true
exec </dev/null xvfb-run -a -s "-screen 0 1600x1200x24" dbus-run-session -- \
  node bench/preview_audio.mjs "$media" "$plays" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry daemon' >&2)
