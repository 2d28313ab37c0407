#!/usr/bin/env bash
# Runs every benchmark and prints one table of their figures at the end, with
# the load average the run saw.
#   tests/with-pulse.sh bench/run-all.sh BUILD_DIR [--quick]
# The benchmarks whose figures depend on the sound server (switch latency,
# the return from rest, gaps under CPU load) run under PulseAudio, the
# server this script is started under, and then under PipeWire when it is
# installed: once through pipewire-pulse with the libpulse output, once
# through PipeWire's own API with the PipeWire output, each with the CPU per
# minute of play beside them. --quick shortens every benchmark so that a
# developer's run takes a few minutes.
# A single benchmark runs the same way, e.g.
#   tests/with-pulse.sh build/bench_switch --switches 30
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/run-all.sh BUILD_DIR [--quick]}
build=$(cd "$build" && pwd)
shift
quick=""
server_pass=""
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    --server-pass) server_pass=1 ;; # inside the second server: its benchmarks only
    *)
      echo "run-all: unknown option $arg" >&2
      exit 2
      ;;
  esac
done
if [ "${SONIVARA_TEST_PULSE:-}" != 1 ]; then
  echo "run-all: run me under tests/with-pulse.sh, which starts a private sound server" >&2
  exit 2
fi

if [ -n "$quick" ]; then
  switch_args=(--switches 15)
  rest_args=(--warm 9 --rests 1 --cpu-seconds 5)
  load_args=(--seconds 30 --control-seconds 30)
  keys_args=(--presses 12)
  startup_args=(--launches 5)
  open_args=(--repeats 3)
  lineup_args=(--repeats 3)
  usage_args=(--cpu-seconds 10)
  stall_args=(--seconds 30)
else
  switch_args=(--switches 25)
  rest_args=(--warm 15 --rests 2 --cpu-seconds 10)
  load_args=(--seconds 60 --control-seconds 60)
  keys_args=()
  startup_args=()
  open_args=()
  lineup_args=()
  usage_args=()
  stall_args=(--seconds 60)
fi

load() {
  cut -d' ' -f1-3 /proc/loadavg
}

run() {
  local name=$1
  shift
  echo
  echo "=== $name $* (load average $(load))"
  if [ ! -x "$build/$name" ]; then
    printf '%s\tn/a\tnot built\t-\tn/a\n' "$name" >>"$SONIVARA_BENCH_ROWS"
    return
  fi
  local before after
  before=$(wc -l <"$SONIVARA_BENCH_ROWS")
  timeout 600 "$build/$name" "$@"
  local rc=$?
  after=$(wc -l <"$SONIVARA_BENCH_ROWS")
  if [ "$rc" -ne 0 ] && [ "$before" -eq "$after" ]; then
    printf '%s\tn/a\tfailed (exit %s)\t-\tn/a\n' "$name" "$rc" >>"$SONIVARA_BENCH_ROWS"
  fi
}

# What depends on the sound server; the gap run has two CPU-bound processes
# of normal priority beside it and no GUI stalls, and counts a paplay run
# under the same load as its control.
# Extra arguments name our player's output.
server_benchmarks() {
  run bench_switch "${switch_args[@]}" "$@"
  run bench_rest "${rest_args[@]}" "$@"
  run bench_glitch --no-stalls --hogs 2 --writer-seconds 0 "${load_args[@]}" "$@"
}

if [ -n "$server_pass" ]; then
  for output in libpulse pipewire; do
    echo
    echo "=== our player through the $output output"
    server_benchmarks --output "$output"
    run bench_usage --only cpu "${usage_args[@]}" --output "$output"
  done
  exit 0
fi

# Test files are shared between the benchmarks and removed at the end; the
# 60-minute WAV and AIFF files take over a gigabyte.
data=$(mktemp -d /tmp/sonivara-bench-data.XXXXXX)
trap 'rm -rf "$data"' EXIT
export SONIVARA_BENCH_DATA="$data/files"
export SONIVARA_BENCH_ROWS="$data/rows.tsv"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
: >"$SONIVARA_BENCH_ROWS"

start=$(date +%s)
start_load=$(load)
server_benchmarks
run bench_keys "${keys_args[@]}"
run bench_startup "${startup_args[@]}"
run bench_open "${open_args[@]}"
run bench_lineup "${lineup_args[@]}"
run bench_usage "${usage_args[@]}"
run bench_glitch "${stall_args[@]}"

# The same server benchmarks on a private PipeWire of their own, through both
# outputs; where PipeWire is not installed they are left out, with a row that
# says so.
echo
if command -v pipewire >/dev/null && command -v pipewire-pulse >/dev/null && command -v wireplumber >/dev/null; then
  echo "=== under PipeWire"
  "$here/../tests/with-pulse.sh" --server pipewire "$0" "$build" --server-pass ${quick:+--quick}
else
  echo "=== pipewire-pulse: not installed, its figures are left out"
  printf '%s\tn/a\t%s\t-\tn/a\n' "Server benchmarks, pipewire-pulse" "PipeWire not installed" \
    >>"$SONIVARA_BENCH_ROWS"
fi

echo
echo "=== All benchmarks$([ -n "$quick" ] && echo ", quick"): $(($(date +%s) - start)) s," \
  "load average at the start $start_load, at the end $(load) (1, 5, 15 min)"
"$build/bench_table" "$SONIVARA_BENCH_ROWS"
