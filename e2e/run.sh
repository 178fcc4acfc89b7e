#!/usr/bin/env bash
# End-to-end tests: the built app under Xvfb and its own session bus, driven
# by WebKitWebDriver. Builds nothing: scripts/build.sh must have run.
# Arguments: test files to run (relative to e2e/, e.g. tests/close.test.mjs);
# none runs them all.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
export TESSAVOLTA_BIN="${TESSAVOLTA_BIN:-$repo/build/src/platform/tessavolta}"

fail() { echo "e2e: $*" >&2; echo "e2e: 0 passed, 1 failed"; exit 1; }
[[ -x $TESSAVOLTA_BIN ]] || fail "no executable at $TESSAVOLTA_BIN (run scripts/build.sh first)"
[[ -d $here/node_modules/selenium-webdriver ]] || fail "e2e/node_modules is missing (run scripts/setup.sh first)"
for tool in xvfb-run dbus-run-session WebKitWebDriver gdbus ffmpeg; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (run scripts/setup.sh first)"
done

cd "$here"
# The web process may still be writing its shader cache while a test removes
# the app's temporary home; nothing here needs that cache.
export MESA_SHADER_CACHE_DISABLE=true
# Without a GPU the app draws its page without GL compositing, but then the
# driver's screenshots never answer. The tests take pictures, so they run
# the page composited (as on a machine with a GPU); drawing.test.mjs runs the
# app's own choice.
export WEBKIT_DISABLE_COMPOSITING_MODE="${WEBKIT_DISABLE_COMPOSITING_MODE:-0}"
# One app at a time: each run holds the app's name on the private session bus.
# The test timeout only catches a hang that nothing else does: every wait
# inside follows a signal or the export's progress and has its own guard
# (e2e/lib/harness.mjs), so a loaded machine is slower, not failing.
exec </dev/null xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- \
  node --test --test-concurrency=1 --test-timeout=3600000 \
    --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=./lib/summary-reporter.mjs --test-reporter-destination=stdout \
    "${@:-tests/}" 2> >(grep -v -e '^dbus-daemon' -e 'SpiRegistry daemon' >&2)
