#!/usr/bin/env bash
# Renders every doll through the game's own renderer and builds docs/images/contact-sheet.png
# (each doll's first screen, then one dressed-up photo view per profile) and docs/images/doll10.png
# (the launch screen). Needs a build with dollhouse-script and the packed content, and ImageMagick.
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
echo "wrote docs/images/contact-sheet.png and docs/images/doll10.png"
