#!/usr/bin/env bash
# A private sound server that speaks the PulseAudio protocol, with one null
# sink ("testnull": float samples, stereo, 48 kHz unless --rate says
# otherwise; with --channels 4 it has rear left and right channels too), on a runtime folder and socket of its own, so tests never reach
# the user's sound server. Its processes are stopped by their ids afterwards.
# The sink keeps floats, so its monitor gives back exactly what a float stream
# at its rate played; under PipeWire the graph runs at that rate too, so
# nothing is converted on the way.
#
#   tests/with-pulse.sh [--server KIND] [--output libpulse|pipewire] [--rate HZ] [--channels 2|4] COMMAND [ARGS...]
#       runs COMMAND against a new private server, then stops the server.
#   tests/with-pulse.sh [--server KIND] [--rate HZ] [--channels 2|4] --serve DIR
#       starts a server in DIR and keeps it until this script is ended; for
#       tests that take a server away themselves. It prints "ready" once
#       clients can connect to unix:DIR/runtime/pulse/native.
#
# KIND is pulseaudio, pipewire (with WirePlumber and pipewire-pulse, as
# desktops run it), or pulseaudio+pipewire: PulseAudio serves the sound and a
# PipeWire with WirePlumber but no audio device runs beside it, as it does on
# desktops that use it only to share the screen. The server defaults to
# $SONIVARA_SOUND_SERVER, else pulseaudio; the one chosen is exported as
# SONIVARA_SOUND_SERVER, so a test that starts its own server starts the same
# kind. --output names the output the real-sound tests play through
# (exported as SONIVARA_TEST_OUTPUT); without it they take the one the
# program would choose.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kind=${SONIVARA_SOUND_SERVER:-pulseaudio}
serve=""
rate=48000
channels=2
while [ $# -gt 0 ]; do
  case "$1" in
    --server)
      kind=${2:?--server needs pulseaudio or pipewire}
      shift 2
      ;;
    --rate)
      rate=${2:?--rate needs a sample rate in Hz}
      shift 2
      ;;
    --channels)
      case "${2:-}" in
        2 | 4) channels=$2 ;;
        *)
          echo "with-pulse: --channels takes 2 or 4" >&2
          exit 2
          ;;
      esac
      shift 2
      ;;
    --serve)
      serve=${2:?--serve needs a folder}
      shift 2
      ;;
    --output)
      case "${2:-}" in
        libpulse | pipewire) export SONIVARA_TEST_OUTPUT=$2 ;;
        *)
          echo "with-pulse: --output needs libpulse or pipewire" >&2
          exit 2
          ;;
      esac
      shift 2
      ;;
    *) break ;;
  esac
done
case "$kind" in
  pulseaudio | pipewire | pulseaudio+pipewire) ;;
  *)
    echo "with-pulse: unknown server '$kind' (pulseaudio, pipewire or pulseaudio+pipewire)" >&2
    exit 2
    ;;
esac
case "$rate" in
  *[!0-9]* | "") rate=0 ;;
esac
if [ "$rate" -lt 8000 ] || [ "$rate" -gt 384000 ]; then
  echo "with-pulse: --rate takes a sample rate from 8000 to 384000 Hz" >&2
  exit 2
fi
if [ -z "$serve" ] && [ $# -eq 0 ]; then
  echo "usage: tests/with-pulse.sh [--server KIND] [--output libpulse|pipewire] [--rate HZ] COMMAND... | --serve DIR" >&2
  exit 2
fi
sink_args="sink_name=testnull format=float32le rate=$rate channels=2"
[ "$channels" = 4 ] &&
  sink_args="sink_name=testnull format=float32le rate=$rate channels=4 channel_map=front-left,front-right,rear-left,rear-right"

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
# PipeWire's clients and daemons look here before XDG_RUNTIME_DIR, and at
# PIPEWIRE_REMOTE before both.
export PIPEWIRE_RUNTIME_DIR="$dir/runtime"
unset PIPEWIRE_REMOTE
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

# Retries a check for up to 10 s.
wait_until() {
  for _ in $(seq 1 200); do
    "$@" 2>/dev/null && return 0
    sleep 0.05
  done
  "$@"
}

start_pulseaudio() {
  server pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
    --load="module-null-sink $sink_args" \
    --load="module-native-protocol-unix socket=$dir/runtime/pulse/native auth-anonymous=1"
}

# Debian's PipeWire with WirePlumber and pipewire-pulse, as a desktop runs
# them, but on the private runtime folder. WirePlumber is kept away from the
# machine's sound cards, cameras and Bluetooth, which belong to the user, and
# from the desktop portal (there is no session bus to reach it on).
start_graph() {
  local wp="$dir/config/wireplumber"
  mkdir -p "$wp/main.lua.d" "$wp/bluetooth.lua.d"
  # Read after the defaults (50-*) and before 90-enable-all.lua acts on them.
  cat >"$wp/main.lua.d/60-sonivara-private.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
LUA
  echo 'bluez_monitor.enabled = false' >"$wp/bluetooth.lua.d/60-sonivara-private.lua"
  # WirePlumber 0.5 (Debian 13) reads neither: its profile's features instead.
  mkdir -p "$wp/wireplumber.conf.d"
  cat >"$wp/wireplumber.conf.d/60-sonivara-private.conf" <<'CONF'
wireplumber.profiles = {
  main = {
    hardware.audio = disabled
    hardware.bluetooth = disabled
    hardware.video-capture = disabled
  }
}
CONF
  # The graph runs at the sink's rate, or it would convert the sink's sound.
  mkdir -p "$dir/config/pipewire/pipewire.conf.d"
  cat >"$dir/config/pipewire/pipewire.conf.d/60-sonivara-rate.conf" <<CONF
context.properties = {
    default.clock.rate = $rate
    default.clock.allowed-rates = [ $rate ]
}
CONF
  # A socket left by a server that was killed would look ready at once.
  rm -f "$dir/runtime/pipewire-0" "$dir/runtime/pipewire-0.lock"
  server pipewire
  wait_until test -S "$dir/runtime/pipewire-0" || return 1
  server wireplumber
}

start_pipewire() {
  start_graph || return 0
  server pipewire-pulse
  wait_until ready || return 0
  # shellcheck disable=SC2086 # the arguments are words of their own
  pactl load-module module-null-sink $sink_args >/dev/null || true
  # The default sink is WirePlumber's to set, once it has seen the new sink.
  wait_until pactl set-default-sink testnull 2>/dev/null || true
}

# PulseAudio serves the sound; the PipeWire beside it has no audio sink.
start_pulseaudio+pipewire() {
  start_graph || true
  start_pulseaudio
}

"start_$kind"
has_sink() { pactl list short sinks | grep -qw testnull; }
if ! wait_until ready || ! wait_until has_sink; then
  echo "with-pulse: the private $kind server did not come up" >&2
  cat "$dir/server.log" >&2 || true
  exit 1
fi
pactl set-default-sink testnull
export SONIVARA_TEST_PULSE=1
# The server's processes, for a benchmark that counts what they run for it.
export SONIVARA_SERVER_PIDS="${pids[*]}"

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
