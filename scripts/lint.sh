#!/usr/bin/env bash
# Fails on unformatted code and on lint errors: clang-format and clang-tidy
# (.clang-tidy's checks) for the native code, Prettier for the front-end and
# the end-to-end tests, ESLint for the front-end. With --fix, formats in place
# instead of checking. clang-tidy reads the compile commands of the main build
# (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t native < <(git ls-files -co --exclude-standard -- 'src/*.cpp' 'src/*.h' 'src/*.c' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' 'bench/*.cpp' 'bench/*.h')
prettier=frontend/node_modules/.bin/prettier

if [[ ${1:-} == --fix ]]; then
  clang-format -i "${native[@]}"
  "$prettier" --log-level warn --write frontend e2e
  (cd frontend && npx eslint --fix .)
  exit 0
fi

clang-format --dry-run --Werror "${native[@]}"
bash scripts/tidy.sh
"$prettier" --log-level warn --check frontend e2e
(cd frontend && npx eslint --max-warnings 0 .)
