#!/usr/bin/env bash
# Runs a command as a client of a private headless Wayland compositor (sway
# with no screen, no input devices and software rendering), on a runtime
# folder of its own; the compositor is stopped by its id afterwards.
#
#   tests/wayland/with-sway.sh COMMAND [ARGS...]
#
# The command gets WAYLAND_DISPLAY (the socket's full path, so that its own
# XDG_RUNTIME_DIR, a private sound server's, stays as it is), SWAYSOCK for
# swaymsg, and QT_QPA_PLATFORM=wayland. Where sway is not installed it runs
# without a compositor and says so; a Qt test then skips.
set -euo pipefail
[ $# -gt 0 ] || {
  echo "usage: tests/wayland/with-sway.sh COMMAND [ARGS...]" >&2
  exit 2
}
if ! command -v sway >/dev/null; then
  echo "with-sway: sway is not installed; running without a Wayland compositor" >&2
  unset WAYLAND_DISPLAY SWAYSOCK
  exec "$@"
fi

dir=$(mktemp -d /tmp/sonivara-sway.XXXXXX)
runtime=$dir/runtime
mkdir -p "$runtime"
chmod 700 "$runtime"
printf 'output HEADLESS-1 resolution 1280x800\n' >"$dir/config"
# sway will not run as root (it refuses when it could take root back after
# dropping it), so root runs it as nobody.
as=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$dir"
  chown nobody "$runtime"
  as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
env -i PATH="$PATH" HOME="$dir" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman "${as[@]}" sway -c "$dir/config" >"$dir/sway.log" 2>&1 &
sway=$!
cleanup() {
  local rc=$?
  kill "$sway" 2>/dev/null || true
  wait "$sway" 2>/dev/null || true
  rm -rf "$dir"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

socket="" ipc=""
for _ in $(seq 1 200); do
  socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' | head -n1)
  ipc=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n1)
  [ -n "$socket" ] && [ -n "$ipc" ] && SWAYSOCK=$ipc swaymsg -t get_outputs >/dev/null 2>&1 && break
  kill -0 "$sway" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$socket" ] || [ -z "$ipc" ] || ! SWAYSOCK=$ipc swaymsg -t get_outputs >/dev/null 2>&1; then
  echo "with-sway: the private sway did not come up" >&2
  cat "$dir/sway.log" >&2
  exit 1
fi
export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc QT_QPA_PLATFORM=wayland
status=0
"$@" || status=$?
exit "$status"
