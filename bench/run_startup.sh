#!/usr/bin/env bash
# Process start to a single photo painted, median of RUNS, on a private X
# display with a window manager, beside eog started and timed the same way in
# the same run (interleaved), with the machine's load. Not run in CI.
# Usage: bench/run_startup.sh [BUILD_DIR] [RUNS] [SIZE]   (defaults: build, 5, 6000x4000)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
size=${3:-6000x4000}
bench="$build/bench/startup_bench"
[ -x "$bench" ] || cmake --build "$build" --target startup_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A small red plasma scaled up: photo-like, red at the centre, quick to make.
convert -size 600x400 -seed 3 plasma:red-red -resize "$size!" -quality 90 "$work/photo.jpg"
mkdir -m 700 "$work/run"
reference=()
command -v eog >/dev/null && reference=(eog)
[ ${#reference[@]} -gt 0 ] || echo "eog not installed (apt-get install -y eog): timing Pelura alone"
echo "photo $size; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" \
  xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- sh -c '
    command -v openbox >/dev/null && { openbox & sleep 1; }
    exec "$@"' sh "$bench" "$(realpath "$build/pelura")" "$work/photo.jpg" "$runs" "${reference[@]}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
