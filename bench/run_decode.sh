#!/usr/bin/env bash
# Display decoding of 24-megapixel HEIC, PSD, TIFF and DNG files against the
# command-line tools doing the same conversion, and a repeated RAW request
# (memory cache) against cat of the file. Not run in CI.
# Usage: bench/run_decode.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bench/decode_bench"
[ -x "$bench" ] || cmake --build "$build" --target decode_bench
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
W=6000 H=4000

echo "making ${W}x${H} inputs in $work ..."
"$convert" -size ${W}x${H} -seed 7 plasma:red-blue -depth 8 "$work/src.png"
"$convert" "$work/src.png" \( -size 1500x1000 xc:green \) "$work/big.psd"
heif-enc -q 90 -o "$work/big.heic" "$work/src.png" >/dev/null
"$convert" "$work/src.png" -compress lzw "$work/big.tif"
# A CFA DNG: 16-bit grey mosaic data given the DNG tags.
"$convert" "$work/src.png" -colorspace gray -depth 16 -compress none \
  -define tiff:rows-per-strip=$H "TIFF:$work/big.dng"
for t in "262 32803" "33421 2 2 2" "33422 4 0 1 1 2" "50706 1 4 0 0" "50721 9 1 0 0 0 1 0 0 0 1"; do
  tiffset -s $t "$work/big.dng"
done
tiffset -s 50708 "Bench Camera" "$work/big.dng"

best_ms() {  # best of 3 runs of a shell command, in ms
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s%N); bash -c "$1" >/dev/null 2>&1; t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
ours=$("$bench" 3 "$work/big.heic" "$work/big.psd" "$work/big.tif" "$work/big.dng")
our_ms() { awk -v f="$1" '$1=="decode" && $2==f {print $3}' <<<"$ours"; }
hit_ms=$(awk '$1=="cache-hit" {print $3}' <<<"$ours")
screen=$("$bench" --screen 1920x1200 3 "$work/big.heic" "$work/big.psd" "$work/big.tif")
screen_ms() { awk -v f="$1" '$1=="decode" && $2==f {print $3}' <<<"$screen"; }
ref_thumb=$(best_ms "vipsthumbnail '$work/big.heic' -s 1920x1200 -o '$work/ref-thumb.jpg'")
ref_psd_screen=$(best_ms "$convert '$work/big.psd[0]' -auto-orient -resize 1920x1200 -colorspace sRGB -quality 100 '$work/ref-psd-screen.jpg'")
ref_tif_screen=$(best_ms "vipsthumbnail '$work/big.tif' -s 1920x1200 -o '$work/ref-tif-screen.png'")

ref_psd=$(best_ms "$convert '$work/big.psd[0]' -auto-orient -colorspace sRGB -quality 100 '$work/ref-psd.jpg'")
ref_heic=$(best_ms "$convert '$work/big.heic' -auto-orient -colorspace sRGB -quality 100 '$work/ref-heic.jpg'")
ref_heif=$(best_ms "heif-convert -q 100 '$work/big.heic' '$work/ref-heif.jpg'")
ref_tif=$(best_ms "$convert '$work/big.tif[0]' -auto-orient -colorspace sRGB '$work/ref-tif.png'")
ref_dng=$(best_ms "dcraw -c -w '$work/big.dng' | $convert - -colorspace sRGB -quality 100 '$work/ref-dng.jpg'")
cat_ms=$(best_ms "cat '$work/big.dng'")

size_of() { awk -v f="$1" '$1=="decode" && $2==f {printf "%.1f", $5 / 1048576}' <<<"$ours"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
row() { printf '%-30s %12s %12s %7s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"; }

printf '\nload average before: %s, after: %s\n' "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-30s %12s %12s %7s\n' "24 MP input" "pelura (ms)" "tool (ms)" "ratio"
row "HEIC -> JPEG (heif-convert)" "$(our_ms "$work/big.heic")" "$ref_heif"
row "HEIC -> JPEG (convert)" "$(our_ms "$work/big.heic")" "$ref_heic"
row "HEIC -> screen (vipsthumbnail)" "$(screen_ms "$work/big.heic")" "$ref_thumb"
row "PSD -> JPEG (convert)" "$(our_ms "$work/big.psd")" "$ref_psd"
row "PSD -> screen (convert -resize)" "$(screen_ms "$work/big.psd")" "$ref_psd_screen"
row "TIFF -> PNG (convert)" "$(our_ms "$work/big.tif")" "$ref_tif"
row "TIFF -> screen (vipsthumbnail)" "$(screen_ms "$work/big.tif")" "$ref_tif_screen"
printf '%-30s %12s %12s\n' "TIFF's PNG size (MB)" "$(size_of "$work/big.tif")" \
  "$(awk '{printf "%.1f", $1 / 1048576}' <<<"$(stat -c %s "$work/ref-tif.png")")"
row "DNG -> JPEG (dcraw|convert)" "$(our_ms "$work/big.dng")" "$ref_dng"
row "RAW cache hit (cat)" "$hit_ms" "$cat_ms"
