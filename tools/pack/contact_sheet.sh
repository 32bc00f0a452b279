#!/usr/bin/env bash
# Renders every doll through the game's own renderer and builds docs/images/contact-sheet.png
# (each doll's first screen, then one dressed-up photo view per profile), docs/images/doll10.png
# (the launch screen) and docs/images/zoom-sheet.png (each doll at zoom 1, 2 and 4, in the edit
# view and the photo view). Needs a build with dollhouse-script and the packed content, and
# ImageMagick.
#
#     tools/pack/contact_sheet.sh [BUILD_DIR]
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$repo/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

{
  echo settle
  echo "render launch.png"
  for n in $(seq 1 12); do printf 'tap /doll%s\nsettle\nrender init%s.png\n' "$n" "$n"; done
  cat "$repo/tools/pack/dressed_up.txt"
  # Zoom: each tap on plus adds 0.1, so 10 taps make 2 and 20 more make 4; the photo view keeps
  # the zoom.
  taps() { for _ in $(seq "$1"); do echo "tap btns/$2"; done; }
  for n in $(seq 1 12); do
    printf 'tap /doll%s\nsettle\n' "$n"
    for step in "1 10" "2 20" "4 0"; do
      read -r z more <<< "$step"
      printf 'render zoom%s_%s.png\ntap btns/ok\nrender zoom%s_%sp.png\ntap btns/for_back\n' \
        "$n" "$z" "$n" "$z"
      taps "$more" plus
    done
    taps 30 minus
  done
} > "$work/sheet.txt"
"$build/tools/script/dollhouse-script" --content "$build/content" --out "$work" "$work/sheet.txt"

cd "$work"
for f in init*.png dress*.png; do convert "$f" -crop 900x600+0+0 +repage "c_$f"; done
tiles=()
while IFS=$'\t' read -r doll profile name _; do
  [[ "$doll" =~ ^[0-9]+$ ]] || continue
  tiles+=(-label "doll$doll  $name  (profile $profile)" "c_init$doll.png")
done < "$repo/content/dolls.tsv"
montage "${tiles[@]}" -font "$font" -pointsize 15 -tile 4x3 -geometry 450x300+4+4 \
  -background '#f6e6f0' top.png
dressed=()
for p in 1 2 3 4 5; do dressed+=(-label "profile $p, dressed up, photo view" "c_dress$p.png"); done
montage "${dressed[@]}" -font "$font" -pointsize 13 -tile 5x1 -geometry 362x241+4+4 \
  -background '#f6e6f0' bottom.png
convert top.png bottom.png -gravity center -background '#f6e6f0' -append -resize 1400x \
  -depth 8 "$repo/docs/images/contact-sheet.png"
convert launch.png -depth 8 "$repo/docs/images/doll10.png"
zooms=()
for n in $(seq 1 12); do
  for v in 1 2 4 1p 2p 4p; do
    convert "zoom${n}_$v.png" -crop 900x600+0+0 +repage "c_zoom${n}_$v.png"
    label="doll$n  x${v%p}"
    [[ $v == *p ]] && label="$label  photo view"
    zooms+=(-label "$label" "c_zoom${n}_$v.png")
  done
done
montage "${zooms[@]}" -font "$font" -pointsize 11 -tile 6x12 -geometry 210x140+3+3 \
  -background '#f6e6f0' -depth 8 "$repo/docs/images/zoom-sheet.png"
echo "wrote docs/images/contact-sheet.png, docs/images/doll10.png and docs/images/zoom-sheet.png"
