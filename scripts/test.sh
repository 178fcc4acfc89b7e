#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: native, front-end and
# end-to-end.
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
