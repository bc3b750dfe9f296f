#!/usr/bin/env bash
# Fails when a source file includes a header from a layer it must not lean on.
# From the bottom: core; platform and config; stores, folders and imaging
# (apart from each other); commands and window; shell; app, which wires them
# all.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed() {
  case "$1" in
    core) echo "core" ;;
    platform) echo "core platform" ;;
    config) echo "core config" ;;
    stores) echo "core platform stores" ;;
    folders) echo "core platform folders" ;;
    imaging) echo "core platform imaging" ;;
    window) echo "core window" ;;
    commands) echo "core platform config stores folders imaging window commands" ;;
    shell) echo "core platform config window shell" ;;
    app) echo "core platform config stores folders imaging window commands shell app" ;;
  esac
}

status=0
while IFS= read -r file; do
  rel=${file#src/}
  layer=${rel%%/*}
  [ "$file" = "$rel" ] && layer=config
  permitted=" $(allowed "$layer") "
  while IFS= read -r target; do
    [ -z "$target" ] && continue
    case "$permitted" in
      *" $target "*) ;;
      *) echo "$file: the $layer layer may not include $target/" ; status=1 ;;
    esac
  done < <(sed -n 's|^#include "\([a-z_]*\)/.*"|\1|p' "$file")
done < <(find src config -name '*.h' -o -name '*.cpp' | sort)
[ $status -eq 0 ] && echo "every include points down"
exit $status
