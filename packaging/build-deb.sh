#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage, from a copy of the
# checkout's files (tracked, and new ones not ignored) in BUILD_DIR/deb, so
# the checkout gets none of the build's files and the package's files land
# in BUILD_DIR: sonivara_VERSION_ARCH.deb and its -dbgsym package.
#
#   packaging/build-deb.sh BUILD_DIR [DPKG-BUILDPACKAGE OPTIONS]
#
# DEB_BUILD_OPTIONS=nocheck builds it without building or running the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: packaging/build-deb.sh BUILD_DIR [DPKG-BUILDPACKAGE OPTIONS]}
shift
mkdir -p "$build"
build=$(cd "$build" && pwd)
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
work=$build/deb
src=$work/sonivara-$version
rm -rf "$work"
mkdir -p "$src"
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # A tracked file deleted in the working tree is left out, as a build from it would.
  git -C "$here" ls-files -z --cached --others --exclude-standard |
    (cd "$here" && while IFS= read -r -d '' f; do
      [ -e "$f" ] || [ -L "$f" ] || continue
      printf '%s\0' "$f"
    done) | (cd "$here" && xargs -0 -r cp --parents -P -t "$src")
else
  # An unpacked source tree: everything but the build folders.
  tar -C "$here" --exclude='./build*' -cf - . | tar -C "$src" -xf -
fi
case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} parallel=$(nproc)" ;;
esac
(cd "$src" && dpkg-buildpackage -us -uc -b "$@")
rm -f "$build"/sonivara_*.deb "$build"/sonivara-dbgsym_*.deb
shopt -s nullglob
debs=("$work"/sonivara_*.deb "$work"/sonivara-dbgsym_*.deb)
[ ${#debs[@]} -gt 0 ] || { echo "build-deb: dpkg-buildpackage made no sonivara_*.deb" >&2; exit 1; }
mv "${debs[@]}" "$build"/
ls "$build"/sonivara_*.deb
