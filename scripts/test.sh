#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: native, front-end and
# end-to-end; then builds the Release type, as distributions build it, and
# runs the export and process tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer. Each build type has its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

echo "== formatting and lint"
bash scripts/lint.sh

echo "== native tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "== front-end tests"
(cd frontend && npm run --silent typecheck && npx vitest run)

echo "== end-to-end tests"
bash e2e/run.sh

echo "== release build"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j"$(nproc)"

echo "== export and process tests with sanitizers"
# Only the headless core and the tests that run it: the app is not needed.
# Tests of the targets not built here show as *_NOT_BUILT and are skipped.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAVOLTA_SANITIZE=ON -DTESSAVOLTA_BUILD_APP=OFF \
  >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target export_tests exportrun_tests process_tests
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" -E '_NOT_BUILT$'
