#!/usr/bin/env bash
# Builds the Debian package with dpkg-buildpackage (packaging/build-deb.sh,
# without the tests, which ./dev test has run) into BUILD_DIR, installs it
# with apt-get, checks the installed program, its desktop entry, metainfo and
# icons, and removes again whatever the installation added.
#
#   packaging/check-deb.sh BUILD_DIR
#
# The installed program runs offscreen against the private sound server of
# tests/with-pulse.sh, never against the user's.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: packaging/check-deb.sh BUILD_DIR}
app_id=org.sonivara.Sonivara
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
apt() { DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"; }

fail() {
  echo "check-deb: $*" >&2
  exit 1
}

installed_packages() { dpkg-query -W -f='${Package}:${db:Status-Status}\n' | sed -n 's/:installed$//p' | sort; }

echo "== building the package"
mkdir -p "$build"
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" DEB_BUILD_PROFILES=nocheck \
  "$here/packaging/build-deb.sh" "$build" >"$build/build-deb.log" 2>&1 ||
  fail "dpkg-buildpackage failed: $(tail -n 20 "$build/build-deb.log")"
build=$(cd "$build" && pwd)
debs=("$build"/sonivara_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "dpkg-buildpackage made no single sonivara_*.deb"
deb=${debs[0]}
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
dpkg-deb -f "$deb" Depends Recommends Installed-Size

echo "== lintian"
# Errors and warnings fail the check; the pedantic findings are shown. (Its
# remark on running as root is left out: that is how this check runs.)
lint_status=0
lint=$(lintian --pedantic --fail-on error,warning "$deb" 2>&1) || lint_status=$?
grep -v '^running with root privileges' <<<"$lint" || true
[ "$lint_status" -eq 0 ] || fail "lintian reports errors or warnings on $(basename "$deb")"

# The check installs the package on this machine: two checks at once (two
# checkouts tested side by side) would remove it under each other.
exec 9>/tmp/sonivara-package-check.lock
flock 9
# Removing the package at the end must not take away one that was there before.
if installed_packages | grep -qx sonivara; then
  fail "a sonivara package is installed already; remove it first"
fi

tmp=$(mktemp -d /tmp/sonivara-deb.XXXXXX)
before=$tmp/before
installed_packages >"$before"
xvfb=""
cleanup() {
  local added
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  added=$(installed_packages | comm -13 "$before" - | tr '\n' ' ')
  if [ -n "$added" ]; then
    echo "== removing again: $added"
    # shellcheck disable=SC2086
    apt remove --purge $added >/dev/null || echo "check-deb: could not remove $added" >&2
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "== installing"
apt install "$deb" >/dev/null

echo "== installed layout"
list=$tmp/list
dpkg -L sonivara >"$list"
expected=(
  /usr/bin/sonivara
  /usr/share/applications/$app_id.desktop
  /usr/share/metainfo/$app_id.metainfo.xml
  /usr/share/man/man1/sonivara.1.gz
  /usr/share/doc/sonivara/copyright
  /usr/share/doc/sonivara/changelog.gz
)
# Each picture, and its "@2x" companion for screens of twice the density.
for f in "Smily 0.gif" "Smily 1.gif" "Smily 2.gif" "Smily 3.gif" "Pfeil_li 2" "Pfeil_re2" "Sonivara-Icon" \
  "Smily 0@2x.gif" "Smily 1@2x.gif" "Smily 2@2x.gif" "Smily 3@2x.gif" "Pfeil_li 2@2x" "Pfeil_re2@2x" "Sonivara-Icon@2x"; do
  expected+=("/usr/share/sonivara/resources/$f")
done
for s in 16 22 24 32 48 64 128; do
  expected+=("/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png")
done
# The media module, in the program's private library folder.
module=$(grep -E '^/usr/lib/(.*/)?sonivara/sonivara-media\.so$' "$list" || true)
[ "$(wc -w <<<"$module")" -eq 1 ] || fail "the package installs no single sonivara/sonivara-media.so under /usr/lib"
expected+=("$module")
for f in "${expected[@]}"; do
  grep -qxF "$f" "$list" || fail "the package does not install $f"
  [ -f "$f" ] || fail "$f is listed but not on disk"
done
# The program starts without FFmpeg and libpulse; its module brings them.
media_libs='lib(avformat|avcodec|avutil|swresample|pulse)[.-]'
! readelf -d /usr/bin/sonivara | grep NEEDED | grep -E "$media_libs" ||
  fail "/usr/bin/sonivara links media libraries itself"
[ "$(readelf -d "$module" | grep NEEDED | grep -cE "$media_libs")" -ge 4 ] ||
  fail "$module does not link FFmpeg and libpulse"
for s in 16 22 24 32 48 64 128; do
  file -b "/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png" | grep -q "^PNG image data, $s x $s," ||
    fail "the ${s}x${s} icon is not a $s x $s PNG"
done

echo "== manual page, copyright and changelog"
version=$(dpkg-deb -f "$deb" Version)
[ "$(man -w sonivara)" = /usr/share/man/man1/sonivara.1.gz ] || fail "man does not find the manual page"
zcat /usr/share/man/man1/sonivara.1.gz | grep -q "^\.TH SONIVARA 1 .*\"Sonivara $version\"" ||
  fail "the manual page does not name version $version"
[ "$(zcat /usr/share/doc/sonivara/changelog.gz | dpkg-parsechangelog -l - -S Version)" = "$version" ] ||
  fail "the changelog's latest entry is not version $version"
grep -qx "License: GPL-3+" /usr/share/doc/sonivara/copyright || fail "the copyright file names no GPL-3+ licence"
[ "$(/usr/bin/sonivara --version | head -n1)" = "sonivara $version" ] || fail "sonivara --version is not $version"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb /usr/bin/sonivara --help | grep -q "^Usage: sonivara" ||
  fail "sonivara --help gives no usage without a display"

echo "== desktop entry and metainfo"
desktop=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
exec_cmd=$(sed -n 's/^Exec=//p' "$desktop")
[ "$(command -v "$exec_cmd")" = /usr/bin/sonivara ] || fail "Exec=$exec_cmd does not start /usr/bin/sonivara"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no theme icon for Icon=$icon"
metainfo=/usr/share/metainfo/$app_id.metainfo.xml
grep -qx "  <project_license>GPL-3.0-or-later</project_license>" "$metainfo" ||
  fail "the metainfo does not name the licence GPL-3.0-or-later"
# Screenshots are referenced by web address, as AppStream requires; each
# names a picture kept in packaging/screenshots, of the size it states.
shots=$(sed -n 's#.*<image [^>]*width="\([0-9]*\)" height="\([0-9]*\)">.*/\([^/<]*\)</image>.*#\3 \1 \2#p' "$metainfo")
[ "$(wc -l <<<"$shots")" -ge 2 ] || fail "the metainfo has fewer than two screenshots"
while read -r shot width height; do
  file -b "$here/packaging/screenshots/$shot" | grep -q "^PNG image data, $width x $height," ||
    fail "screenshot $shot is not a $width x $height PNG in packaging/screenshots"
done <<<"$shots"

echo "== the running program on an X display"
# The shell ties a window to its menu item by the class in WM_CLASS, which
# must be the entry's StartupWMClass; the frame and the task switcher show
# the icons the window carries.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wm_class" ] || fail "the desktop entry has no StartupWMClass"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
(cd "$tmp" && DISPLAY=:$(cat "$tmp/display") "$here/tests/with-pulse.sh" bash -c '
  /usr/bin/sonivara 2>/dev/null &
  app=$!
  for _ in $(seq 1 300); do
    win=$(xwininfo -root -tree | awk "/\"Sonivara\": \\(\"/ { print \$1; exit }")
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] && xprop -id "$win" WM_CLASS WM_NAME _NET_WM_ICON
  kill "$app"
  wait "$app" 2>/dev/null
  true') >"$tmp/xprop" || true
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
xvfb=""
grep -E '^(WM_CLASS|WM_NAME)' "$tmp/xprop" || fail "the program showed no window named Sonivara on X"
grep -qx "WM_CLASS(STRING) = \"[^\"]*\", \"$wm_class\"" "$tmp/xprop" ||
  fail "the window's WM_CLASS does not end with StartupWMClass=$wm_class"
icons=$(grep -o 'Icon ([0-9]* x [0-9]*)' "$tmp/xprop" | tr -dc '0-9 x\n' | sed 's/ x /x/; s/^ *//' | tr '\n' ' ')
echo "window icons: $icons"
for s in 16 32 48; do
  grep -qw "${s}x${s}" <<<"$icons" || fail "the window carries no ${s}x${s} icon"
done

echo "== installed program, offscreen, with its self-check"
out=$tmp/selfcheck.out
status=0
(cd "$tmp" && "$here/tests/with-pulse.sh" timeout 60 env SONIVARA_SELFCHECK=1 QT_QPA_PLATFORM=offscreen \
  LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/ld" /usr/bin/sonivara) >"$out" 2>"$tmp/selfcheck.err" || status=$?
cat "$out"
[ "$status" -eq 0 ] || fail "the installed program ended with $status: $(cat "$tmp/selfcheck.err")"
grep -qx "7 of 7 pictures loaded" "$out" || fail "the installed program did not load its seven pictures"
# The self-check makes the media engine too: its module must have loaded,
# from the private folder, with FFmpeg.
! grep '^sonivara: ' "$tmp/selfcheck.err" || fail "the installed program could not use its media module"
grep -qE "file=$module \[0\];  dynamically loaded by /usr/bin/sonivara" "$tmp"/ld.* ||
  fail "the installed program did not load $module"
grep -qE "file=libavcodec\.so[.0-9]* \[0\];  needed by $module" "$tmp"/ld.* ||
  fail "the media module did not bring FFmpeg in"
echo "media module loaded: $module"

echo "== every library it loaded comes with its dependencies"
# Qt also loads whatever plugins happen to be installed (an SVG reader, say)
# while it probes a picture's format. Such a plugin, and what it alone pulls
# in, is optional; everything else the program loaded must come from a
# package that the dependencies pull in.
closure=$tmp/closure
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances sonivara | grep -v '^ ' | sort -u >"$closure"
# The package that ships a file. On merged /usr a library is reached under
# /lib while its package may list it under /usr, or the other way round; and
# dpkg also answers with the diversions of a path ("diversion by libc6 from:
# /lib64/ld-linux-x86-64.so.2"), which name no owner of the file itself.
owner() {
  local p=$1 alt q pkg
  case "$p" in /usr/lib*) alt=${p#/usr} ;; /lib*) alt=/usr$p ;; *) alt=$p ;; esac
  for q in "$p" "$alt"; do
    # "libc6:amd64: /path" or "pkg-a, pkg-b: /path": the first package.
    pkg=$(dpkg-query -S "$q" 2>/dev/null | grep -v '^diversion by ' | head -n1 | sed 's/[:,].*//' || true)
    [ -n "$pkg" ] && break
  done
  echo "$pkg"
}
# One line per loaded library: its path, and the plugin whose loading brought
# it in ("-" when the program itself needs it).
loaded=$(cat "$tmp"/ld.* | awk '
  function base(s) { sub(/.*\//, "", s); return s }
  /file=.*needed by / {
    match($0, /file=[^ ]+/); n = base(substr($0, RSTART + 5, RLENGTH - 5))
    match($0, /needed by [^ ]+/); if (!(n in parent)) parent[n] = base(substr($0, RSTART + 10, RLENGTH - 10))
  }
  /file=.*dynamically loaded by / {
    match($0, /file=[^ ]+/); n = base(substr($0, RSTART + 5, RLENGTH - 5)); if (!(n in parent)) plugin[n] = 1
  }
  /calling init: / { sub(/.*calling init: /, ""); path[base($0)] = $0; order[++k] = base($0) }
  END {
    for (i = 1; i <= k; i++) {
      r = order[i]
      for (hops = 0; !(r in plugin) && (r in parent) && hops < 100; hops++) r = parent[r]
      print path[order[i]] "\t" ((r in plugin) ? path[r] : "-")
    }
  }')
[ -n "$loaded" ] || fail "no record of the loaded libraries"
wrong=0
while IFS=$'\t' read -r lib via; do
  pkg=$(owner "$lib")
  grep -qxF "$pkg" "$closure" && continue
  if [ "$via" != - ] && ! grep -qxF "$(owner "$via")" "$closure"; then
    echo "  optional: $lib (${pkg:-no package}, with the plugin $via)"
  else
    echo "  missing: $lib comes from ${pkg:-no package}, which the dependencies do not pull in"
    wrong=1
  fi
done <<<"$loaded"
# Plugins the program cannot do without, whether or not this run loaded them:
# the X11 platform of a desktop session and the reader of the GIF smileys.
plugins=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/plugins
grep -qF "$plugins/imageformats/libqgif.so" <<<"$loaded" || fail "the smileys were not read by Qt's GIF plugin"
for plugin in platforms/libqxcb.so imageformats/libqgif.so; do
  pkg=$(owner "$plugins/$plugin")
  if [ -z "$pkg" ] || ! grep -qxF "$pkg" "$closure"; then
    echo "  missing: $plugins/$plugin (${pkg:-no package}) is not pulled in by the dependencies"
    wrong=1
  fi
done
[ "$wrong" -eq 0 ] || fail "the package's dependencies miss libraries the program needs"
echo "$(wc -l <<<"$loaded") libraries loaded; all it needs come with its dependencies"

echo "check-deb: passed"
