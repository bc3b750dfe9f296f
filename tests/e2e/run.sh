#!/usr/bin/env bash
# Runs the end-to-end tests against build/pelura on a private X display
# (Xvfb picks a free one) with a D-Bus session of its own.
set -euo pipefail
cd "$(dirname "$0")"

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
# Ends whatever a test left running on this display (a window manager, a
# viewer), then the display itself.
cleanup() {
  if [ -n "${DISPLAY:-}" ]; then
    for env in /proc/[0-9]*/environ; do
      pid=${env#/proc/}; pid=${pid%/environ}
      [ "$pid" = "$$" ] && continue
      { tr '\0' '\n' <"$env"; } 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && kill "$pid" 2>/dev/null || true
    done
  fi
  kill $xvfb_pid 2>/dev/null || true
  rm -f "$fifo"
}
trap cleanup EXIT
read -r -t 20 display_number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY
export PELURA_ARTIFACTS="${PELURA_ARTIFACTS:-$(cd ../.. && pwd)/artifacts}"
mkdir -p "$PELURA_ARTIFACTS"

files=(*.test.mjs)
[ "$#" -gt 0 ] && files=("$@")
status=0
dbus-run-session -- node --test --test-concurrency=1 --test-timeout=600000 --test-reporter=tap "${files[@]}" || status=$?
exit $status
