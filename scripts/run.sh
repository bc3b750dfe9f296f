#!/usr/bin/env bash
# Sets up, builds and starts the viewer, optionally on a file or folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/install-deps.sh"
"$here/build.sh"
exec "$here/../build/pelura" "$@"
