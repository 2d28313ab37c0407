#!/usr/bin/env bash
# Runs a command against a private PulseAudio server with one null sink
# ("testnull", 48 kHz), on a socket of its own, so tests never reach the
# user's sound server. The server is stopped by its process id afterwards.
set -euo pipefail

dir=$(mktemp -d /tmp/sonivara-pulse.XXXXXX)
mkdir -p "$dir/runtime" "$dir/state"
export PULSE_RUNTIME_PATH="$dir/runtime"
export XDG_RUNTIME_DIR="$dir/runtime"
export PULSE_STATE_PATH="$dir/state"
export PULSE_SERVER="unix:$dir/native"
export PULSE_SINK=testnull
export HOME=${HOME:-$dir}

pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$dir/pulse.log" \
  --load="module-null-sink sink_name=testnull rate=48000" \
  --load="module-native-protocol-unix socket=$dir/native auth-anonymous=1" &
pid=$!

cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
  echo "with-pulse: private PulseAudio did not come up" >&2
  cat "$dir/pulse.log" >&2 || true
  exit 1
fi
pactl set-default-sink testnull
export SONIVARA_TEST_PULSE=1

"$@"
