#!/usr/bin/env bash
# Process start to a single 1800x1200 photo painted, median of RUNS, on a
# private X display, with the machine's load beside it. Not run in CI.
# Usage: bench/run_startup.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
bench="$build/bench/startup_bench"
[ -x "$bench" ] || cmake --build "$build" --target startup_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 1800x1200 -seed 3 plasma:red-red -quality 90 "$work/photo.jpg"
mkdir -m 700 "$work/run"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
  xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- "$bench" "$(realpath "$build/pelura")" "$work/photo.jpg" "$runs"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
