#!/usr/bin/env bash
# Runs the end-to-end tests against build/pelura on a private X display,
# with a window manager and a D-Bus session of its own.
set -euo pipefail
cd "$(dirname "$0")"

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }

Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"
unset WAYLAND_DISPLAY
export PELURA_ARTIFACTS="${PELURA_ARTIFACTS:-$(cd ../.. && pwd)/artifacts}"
mkdir -p "$PELURA_ARTIFACTS"

files=(*.test.mjs)
[ "$#" -gt 0 ] && files=("$@")
dbus-run-session -- node --test --test-concurrency=1 --test-reporter=spec --test-timeout=60000 "${files[@]}"
