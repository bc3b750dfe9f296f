#!/bin/sh
# Builds and runs the folder listing and watching benchmark.
#   bench/run_folders.sh [work-folder] [watch-seconds]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target folder_bench
exec "$build/bench/folder_bench" "$@"
