#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: native, front-end and
# end-to-end; then builds the Release type, as distributions build it, in a
# build folder of its own.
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

