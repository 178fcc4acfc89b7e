#!/usr/bin/env bash
# Start-up time: from starting the process to the first rendered start page
# (the page's root holds content and two frames have been drawn), median of
# several runs, with the time each start-up phase was reached (the process's
# own phases, then the page's: response, script start and end, first content,
# painted) and each phase's median.
#   bench/startup.sh [runs] [executable...]   (default 9 runs of build/src/platform/tessavolta)
# With several executables the runs take turns (A B A B …), so a busy machine
# weighs on each alike; each gets its own median.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-9}"
shift || true
bins=("$@")
[[ ${#bins[@]} -gt 0 ]] || bins=("${TESSAVOLTA_BIN:-$repo/build/src/platform/tessavolta}")
for bin in "${bins[@]}"; do
  [[ -x $bin ]] || { echo "no executable at $bin (run scripts/build.sh first)" >&2; exit 1; }
done

if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$runs" "${bins[@]}" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry' >&2)
fi

declare -A times
# Each executable's phases, one "name=ms" list per run, for their medians.
declare -A phase_runs
for ((i = 0; i < runs; i++)); do
  for b in "${!bins[@]}"; do
    bin=${bins[$b]}
    start_us=$(($(date +%s%N) / 1000))
    out=$(timeout 30 "$bin" --startup-probe 2>&1 || true)
    line=$(grep -m1 '^first-render-realtime-us ' <<<"$out" || true)
    [[ -n $line ]] || { echo "$bin run $((i + 1)): the page did not render" >&2; exit 1; }
    end_us=${line##* }
    ms=$(((end_us - start_us) / 1000))
    times[$b]+="$ms "
    phases=$(grep '^startup-phase ' <<<"$out" | while read -r _ name at; do printf ' %s=%d' "$name" $(((at - start_us) / 1000)); done)
    label=""
    [[ ${#bins[@]} -gt 1 ]] && label="[$b] "
    phase_runs[$b]+="${phases}"$'\n'
    echo "${label}run $((i + 1)): ${ms} ms  (ms after exec:${phases})"
    sleep 0.2
  done
done
for b in "${!bins[@]}"; do
  sorted=($(printf '%s\n' ${times[$b]} | sort -n))
  label="start-up to first rendered page"
  [[ ${#bins[@]} -gt 1 ]] && label="[$b] ${bins[$b]}: $label"
  echo "$label: median ${sorted[$((runs / 2))]} ms, min ${sorted[0]} ms, max ${sorted[$((runs - 1))]} ms over $runs runs"
  # The median of each phase on its own, in the order the phases are reached.
  medians=$(tr ' ' '\n' <<<"${phase_runs[$b]}" | awk -F= 'NF == 2 {
      if (!($1 in count)) order[++n] = $1
      v[$1, ++count[$1]] = $2
    }
    END {
      for (i = 1; i <= n; i++) {
        k = order[i]; c = count[k]
        for (a = 1; a <= c; a++) s[a] = v[k, a]
        for (a = 2; a <= c; a++) for (j = a; j > 1 && s[j - 1] > s[j]; j--) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
        printf " %s=%d", k, s[int(c / 2) + 1]
      }
    }')
  echo "  median phases (ms after exec):${medians}"
done
