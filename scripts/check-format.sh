#!/usr/bin/env bash
# Fails when a C++ source is not formatted by .clang-format, or the page's
# sources fail ESLint or Prettier. --fix formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'config/*.cpp' 'config/*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
  (cd ui && npx prettier --write . >/dev/null)
  exit 0
fi
status=0
clang-format --dry-run -Werror "${sources[@]}" || status=1
(cd ui && npm run --silent lint && npm run --silent format:check) || status=1
exit $status
