#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on the native sources of the
# folders below, with the compile commands of the main build (scripts/build.sh
# writes them); any finding fails. Arguments: other folders to check instead.
# TIDY_JOBS sets how many run at once (all the processors by default).
set -euo pipefail
cd "$(dirname "$0")/.."

# The whole native tree: the sources, their tests and the benchmarks.
folders=(src tests bench)
(($#)) && folders=("$@")

db=build/compile_commands.json
if [[ ! -f $db ]]; then
  echo "tidy: $db is missing (run scripts/build.sh first)" >&2
  exit 1
fi

mapfile -t sources < <(git ls-files -co --exclude-standard -- "${folders[@]/%//*.cpp}")
# Headers are checked through the sources that include them, and only those
# of the folders checked.
header_filter="^$PWD/($(IFS='|' && echo "${folders[*]}"))/"
# run-clang-tidy takes patterns of the database's file names: anchor each
# source's full path.
patterns=()
for source in "${sources[@]}"; do patterns+=("^$PWD/$source\$"); done

# The build gives the compiler -Werror; here that would turn clang's own
# warnings into errors that the list of checks cannot choose.
status=0
output=$(run-clang-tidy -quiet -p build -j "${TIDY_JOBS:-$(nproc)}" -extra-arg=-Wno-error -header-filter "$header_filter" \
  "${patterns[@]}" 2>&1) || status=$?
# Only the findings, without colours: not the per-file commands and the counts
# of hidden warnings.
sed 's/\x1b\[[0-9;]*m//g' <<<"$output" | grep -v -e '^clang-tidy-[0-9]* ' -e 'warnings\? generated\.$' \
  -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter' -e 'NOLINT.* to display errors' -e '^Running clang-tidy' \
  -e '^ *$' || true
exit "$status"
