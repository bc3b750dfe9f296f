#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, page tests, end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh

status=0
echo "== format and lint"
scripts/check-format.sh || status=1
echo "== host unit tests"
(cd build && ctest --output-on-failure -j"$(nproc)") || status=1
echo "== page tests"
(cd ui && npx vue-tsc --noEmit && npx vitest run) || status=1
if [ -x tests/e2e/run.sh ]; then
  echo "== end-to-end tests"
  tests/e2e/run.sh || status=1
fi
exit $status
