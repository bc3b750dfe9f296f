#!/usr/bin/env bash
# Runs the end-to-end tests against build/pelura on a private X display
# (Xvfb picks a free one) with a D-Bus session of its own.
set -euo pipefail
cd "$(dirname "$0")"

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 20 display_number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY
export PELURA_ARTIFACTS="${PELURA_ARTIFACTS:-$(cd ../.. && pwd)/artifacts}"
mkdir -p "$PELURA_ARTIFACTS"

files=(*.test.mjs)
[ "$#" -gt 0 ] && files=("$@")
status=0
dbus-run-session -- node --test --test-concurrency=1 --test-timeout=120000 --test-reporter=spec "${files[@]}" || status=$?
exit $status
