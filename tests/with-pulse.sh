#!/usr/bin/env bash
# A private sound server that speaks the PulseAudio protocol, with one null
# sink ("testnull", 48 kHz), on a runtime folder and socket of its own, so
# tests never reach the user's sound server. Its processes are stopped by
# their ids afterwards.
#
#   tests/with-pulse.sh [--server pulseaudio|pipewire] COMMAND [ARGS...]
#       runs COMMAND against a new private server, then stops the server.
#   tests/with-pulse.sh [--server pulseaudio|pipewire] --serve DIR
#       starts a server in DIR and keeps it until this script is ended; for
#       tests that take a server away themselves. It prints "ready" once
#       clients can connect to unix:DIR/runtime/pulse/native.
#
# The server defaults to $SONIVARA_SOUND_SERVER, else pulseaudio; the one
# chosen is exported as SONIVARA_SOUND_SERVER, so a test that starts its own
# server starts the same kind.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kind=${SONIVARA_SOUND_SERVER:-pulseaudio}
serve=""
while [ $# -gt 0 ]; do
  case "$1" in
    --server)
      kind=${2:?--server needs pulseaudio or pipewire}
      shift 2
      ;;
    --serve)
      serve=${2:?--serve needs a folder}
      shift 2
      ;;
    *) break ;;
  esac
done
case "$kind" in
  pulseaudio | pipewire) ;;
  *)
    echo "with-pulse: unknown server '$kind' (pulseaudio or pipewire)" >&2
    exit 2
    ;;
esac
if [ -z "$serve" ] && [ $# -eq 0 ]; then
  echo "usage: tests/with-pulse.sh [--server pulseaudio|pipewire] COMMAND... | --serve DIR" >&2
  exit 2
fi

if [ -n "$serve" ]; then
  dir=$(cd "$serve" && pwd)
  owned=""
else
  dir=$(mktemp -d /tmp/sonivara-pulse.XXXXXX)
  owned=1
fi
mkdir -p "$dir/runtime/pulse" "$dir/state" "$dir/config" "$dir/home"
chmod 700 "$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime"
export PULSE_RUNTIME_PATH="$dir/runtime/pulse"
export PULSE_STATE_PATH="$dir/state"
export PULSE_SERVER="unix:$dir/runtime/pulse/native"
export PULSE_SINK=testnull
export SONIVARA_SOUND_SERVER=$kind
export HOME=${HOME:-$dir/home}
# The servers keep their configuration and state in the private folder and
# get no session bus, so they neither read nor change anyone's settings, nor
# announce themselves or ask for devices.
server() {
  env HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" \
    DBUS_SESSION_BUS_ADDRESS=disabled: "$@" >>"$dir/server.log" 2>&1 &
  pids+=($!)
}

pids=()
cleanup() {
  local rc=$?
  # Newest first: the PulseAudio front end before the graph it runs on.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$owned" ] && rm -rf "$dir"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

ready() { pactl info >/dev/null 2>&1; }

wait_until() {
  for _ in $(seq 1 200); do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}

start_pulseaudio() {
  server pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
    --load="module-null-sink sink_name=testnull rate=48000" \
    --load="module-native-protocol-unix socket=$dir/runtime/pulse/native auth-anonymous=1"
}

# Debian's PipeWire with WirePlumber and pipewire-pulse, as a desktop runs
# them, but on the private runtime folder. WirePlumber is kept away from the
# machine's sound cards, cameras and Bluetooth, which belong to the user.
start_pipewire() {
  mkdir -p "$dir/config/wireplumber/main.lua.d" "$dir/config/wireplumber/bluetooth.lua.d"
  printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
    >"$dir/config/wireplumber/main.lua.d/90-sonivara-private.lua"
  printf 'bluez_monitor.enabled = false\n' >"$dir/config/wireplumber/bluetooth.lua.d/90-sonivara-private.lua"
  server pipewire
  wait_until test -S "$dir/runtime/pipewire-0"
  server wireplumber
  server pipewire-pulse
  wait_until ready || return 0
  pactl load-module module-null-sink sink_name=testnull rate=48000 >/dev/null
  wait_until pactl set-default-sink testnull
}

"start_$kind"
if ! wait_until ready || ! pactl list short sinks 2>/dev/null | grep -q testnull; then
  echo "with-pulse: the private $kind server did not come up" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
fi
pactl set-default-sink testnull
export SONIVARA_TEST_PULSE=1

if [ -n "$serve" ]; then
  echo ready
  # Until ended: a signal runs the cleanup, which stops the server.
  while true; do
    sleep 3600 &
    pids+=($!)
    wait $! || true
  done
fi

status=0
"$@" || status=$?
exit "$status"
