#!/usr/bin/env bash
# Thumbnails at 280 px of 24-megapixel JPEG, PNG, HEIC and DNG (with an
# embedded preview) files and of a turned 16-megapixel panorama JPEG beside
# vipsthumbnail and ImageMagick; 20 JPEGs three at a time; 50 requests at once; a warm cache hit beside reading the
# cached file; HEIC display conversion beside heif-convert. Each of ours is
# run with ImageMagick's thread resource at its default and at 1.
# Usage: bench/run_thumbnails.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bench/thumbnail_bench"
[ -x "$bench" ] || cmake --build "$build" --target thumbnail_bench
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
W=6000 H=4000 S=280

echo "making ${W}x${H} inputs in $work ..."
"$convert" -size ${W}x${H} -seed 7 plasma:red-blue -attenuate 0.4 +noise Gaussian -depth 8 "$work/src.png"
"$convert" "$work/src.png" -quality 90 "$work/big.jpg"
# A panorama stored on its side (orientation 6): a size hint taken in the
# shown orientation instead of the stored one decodes at 1/4 instead of 1/8.
"$convert" -size 8000x2000 -seed 7 plasma:red-blue -attenuate 0.4 +noise Gaussian -depth 8 -quality 90 "$work/turned.jpg"
exiftool -q -overwrite_original -n -Orientation=6 "$work/turned.jpg"
cp "$work/src.png" "$work/big.png"
heif-enc -q 80 -o "$work/big.heic" "$work/src.png" >/dev/null
"$convert" "$work/src.png" -resize 1620x1080 -quality 90 "$work/preview.jpg"
"$bench" make-dng "$work/big.dng" $W $H "$work/preview.jpg" 1620 1080
mkdir "$work/many" "$work/out"
for i in $(seq -w 1 50); do ln "$work/big.jpg" "$work/many/p$i.jpg"; done
twenty=("$work"/many/p0*.jpg "$work"/many/p1*.jpg "$work"/many/p20.jpg)
fifty=("$work"/many/*.jpg)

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
best1() {  # one run of a shell command, in ms
  local t0 t1
  t0=$(date +%s%N); bash -c "$1" >/dev/null 2>&1; t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
field() { awk -v k="$1" -v f="$2" -v n="$3" '$1==k && $2==f {print $n}' <<<"$4"; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for limit in default 1; do
  if [ $limit = default ]; then env=(env -u MAGICK_THREAD_LIMIT); else env=(env MAGICK_THREAD_LIMIT=1); fi
  cold=$("${env[@]}" "$bench" cold 3 $S "$work/big.jpg" "$work/turned.jpg" "$work/big.png" "$work/big.heic" "$work/big.dng")
  b3=$("${env[@]}" "$bench" batch $S 3 "${twenty[@]}")
  b50=$("${env[@]}" "$bench" batch $S 50 "${fifty[@]}")
  declare "cold_$limit=$cold" "b3_$limit=$b3" "b50_$limit=$b50"
done
warm=$("$bench" warm $S "$work/big.jpg")

vips_jpg=$(best_ms "vipsthumbnail -s $S '$work/big.jpg' -o '$work/out/v.jpg'")
vips_turned=$(best_ms "vipsthumbnail -s $S '$work/turned.jpg' -o '$work/out/v.jpg'")
vips_png=$(best_ms "vipsthumbnail -s $S '$work/big.png' -o '$work/out/v.jpg'")
vips_heic=$(best_ms "vipsthumbnail -s $S '$work/big.heic' -o '$work/out/v.jpg'")
im_jpg=$(best_ms "$convert -define jpeg:size=$((S*2))x$((S*2)) '$work/big.jpg' -thumbnail ${S}x$S '$work/out/m.jpg'")
im_turned=$(best_ms "$convert -define jpeg:size=$((S*2))x$((S*2)) '$work/turned.jpg' -auto-orient -thumbnail ${S}x$S '$work/out/m.jpg'")
im_png=$(best_ms "$convert '$work/big.png' -thumbnail ${S}x$S '$work/out/m.jpg'")
im_heic=$(best_ms "$convert '$work/big.heic' -thumbnail ${S}x$S '$work/out/m.jpg'")
dcraw_e=$(best_ms "dcraw -c -e '$work/big.dng' | $convert - -thumbnail ${S}x$S '$work/out/d.jpg'")
vips_b3=$(best_ms "printf '%s\n' ${twenty[*]} | xargs -P3 -n1 vipsthumbnail -s $S -o '$work/out/%s.jpg'")
vips_b50=$(best_ms "printf '%s\n' ${fifty[*]} | xargs -P50 -n1 vipsthumbnail -s $S -o '$work/out/%s.jpg'")
# HEIC display: whole processes on both sides, interleaved, best of 3 each.
heic="" hc="" hc100=""
for _ in 1 2 3; do
  heic=$(printf '%s\n%s\n' "$heic" "$(best1 "'$bench' heic-display 1 '$work/big.heic'")" | sort -n | grep . | head -1)
  hc=$(printf '%s\n%s\n' "$hc" "$(best1 "heif-convert '$work/big.heic' '$work/out/h.jpg'")" | sort -n | grep . | head -1)
  hc100=$(printf '%s\n%s\n' "$hc100" "$(best1 "heif-convert -q 100 '$work/big.heic' '$work/out/h100.jpg'")" | sort -n | grep . | head -1)
done

c() { field cold "$work/$1" 3 "$2"; }
printf '\n%-34s %10s %10s %10s %10s\n' "280 px, 24 MP (ms)" "ours" "ours t=1" "vips" "convert"
printf '%-34s %10s %10s %10s %10s\n' "cold JPEG" "$(c big.jpg "$cold_default")" "$(c big.jpg "$cold_1")" "$vips_jpg" "$im_jpg"
printf '%-34s %10s %10s %10s %10s\n' "cold JPEG 8000x2000, turned" "$(c turned.jpg "$cold_default")" "$(c turned.jpg "$cold_1")" "$vips_turned" "$im_turned"
printf '%-34s %10s %10s %10s %10s\n' "cold PNG" "$(c big.png "$cold_default")" "$(c big.png "$cold_1")" "$vips_png" "$im_png"
printf '%-34s %10s %10s %10s %10s\n' "cold HEIC" "$(c big.heic "$cold_default")" "$(c big.heic "$cold_1")" "$vips_heic" "$im_heic"
printf '%-34s %10s %10s %10s %10s\n' "cold DNG, 1620 px preview" "$(c big.dng "$cold_default")" "$(c big.dng "$cold_1")" "-" "$dcraw_e (dcraw -e)"
printf '%-34s %10s %10s %10s %10s\n' "20 JPEGs, 3 at a time" "$(awk '{print $8}' <<<"$b3_default")" "$(awk '{print $8}' <<<"$b3_1")" "$vips_b3" "-"
printf '%-34s %10s %10s %10s %10s\n' "50 JPEGs at once" "$(awk '{print $8}' <<<"$b50_default")" "$(awk '{print $8}' <<<"$b50_1")" "$vips_b50" "-"
printf '%-34s %10s %10s\n' "  answered of 50" "$(awk '{print $11}' <<<"$b50_default")" "$(awk '{print $11}' <<<"$b50_1")"
printf '%-34s %10s %10s\n' "warm hit / read of the cached file" "$(awk '{print $3}' <<<"$warm")" "$(awk '{print $6}' <<<"$warm")"
printf '%-34s %10s %10s %10s\n' "HEIC display (heif-convert q90/q100)" "$heic" "$hc" "$hc100"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
