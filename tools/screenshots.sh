#!/usr/bin/env bash
# Takes the screenshots that the metainfo shows: the real main window on an
# Xvfb display, in the default and in a dark palette, grabbed with
# ImageMagick's import. Needs xvfb, x11-utils, imagemagick and ffmpeg.
#
#   tools/screenshots.sh BUILD_DIR
#
# Writes packaging/screenshots/main.png and main-dark.png.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/screenshots.sh BUILD_DIR}" && pwd)
out=$here/packaging/screenshots
cmake --build "$build" --target sonivara-screenshot >/dev/null

tmp=$(mktemp -d /tmp/sonivara-shots.XXXXXX)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A tone and its MP3, as a listener would compare them.
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=30" "$tmp/Take 3 (master).wav"
ffmpeg -loglevel error -i "$tmp/Take 3 (master).wav" -b:a 128k "$tmp/Take 3 (master).mp3"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$tmp/display")

mkdir -p "$out"
shoot() { # NAME [--dark]
  local name=$1
  shift
  "$here/tests/with-pulse.sh" bash -c '
    "$1" "${@:4}" "$2/Take 3 (master).wav" "$2/Take 3 (master).mp3" >"$2/ready" &
    app=$!
    for _ in $(seq 1 300); do
      grep -qx ready "$2/ready" && break
      sleep 0.1
    done
    win=$(xwininfo -root -tree | awk "/\"Sonivara\": \\(\"/ { print \$1; exit }")
    status=1
    [ -n "$win" ] && grep -qx ready "$2/ready" && import -window "$win" "$3" && status=0
    kill "$app"
    wait "$app" 2>/dev/null
    exit $status' _ "$build/sonivara-screenshot" "$tmp" "$out/$name.png" "$@"
  echo "$out/$name.png: $(file -b "$out/$name.png")"
}
shoot main
shoot main-dark --dark
