#!/usr/bin/env bash
# Writes the built site into a folder ready to upload to a static host (docs/web.md,
# "Publishing"): a new or empty folder, or one published into before, which is replaced whole.
#   tools/web/publish.sh SITE DIR
set -euo pipefail
site=$1 publish=$2
if [ ! -f "$site/index.html" ] || [ ! -f "$site/sw.js" ]; then
  echo "publish: $site holds no built site" >&2
  exit 1
fi
if [ -e "$publish" ] && [ ! -f "$publish/.dollhouse-site" ] && [ -n "$(ls -A "$publish" 2>/dev/null)" ]; then
  # Never replace what is not a site published before.
  echo "publish: $publish is not empty and holds no site published before; choose an empty folder" >&2
  exit 1
fi
# A copy of its own, made beside the folder and then put in its place, so a folder published
# before is never left half old, half new.
parent=$(dirname "$publish")
mkdir -p "$parent"
fresh=$(mktemp -d "$parent/.dollhouse-site.XXXXXX")
trap 'rm -rf -- "$fresh"' EXIT
cp -R "$site/." "$fresh/"
find "$fresh" -name '*.part' -delete
echo "a site written by scripts/web --publish; publishing again replaces this folder" >"$fresh/.dollhouse-site"
chmod 755 "$fresh"
if [ -e "$publish" ]; then
  old=$(mktemp -d "$parent/.dollhouse-site-old.XXXXXX")
  mv "$publish" "$old/site"
  mv "$fresh" "$publish"
  rm -rf -- "$old"
else
  mv "$fresh" "$publish"
fi
