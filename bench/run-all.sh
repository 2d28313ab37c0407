#!/usr/bin/env bash
# Runs every benchmark and prints one table of their figures at the end.
#   tests/with-pulse.sh bench/run-all.sh BUILD_DIR [--quick]
# --quick shortens the glitch run to 30 s and the CPU run to 10 s.
# A single benchmark runs the same way, e.g.
#   tests/with-pulse.sh build/bench_switch --switches 30
set -uo pipefail

build=${1:?usage: bench/run-all.sh BUILD_DIR [--quick]}
quick=${2:-}
if [ "${SONIVARA_TEST_PULSE:-}" != 1 ]; then
  echo "run-all: run me under tests/with-pulse.sh, which starts a private sound server" >&2
  exit 2
fi

# Test files are shared between the benchmarks and removed at the end; the
# 60-minute WAV and AIFF files take over a gigabyte.
data=$(mktemp -d /tmp/sonivara-bench-data.XXXXXX)
trap 'rm -rf "$data"' EXIT
export SONIVARA_BENCH_DATA="$data/files"
export SONIVARA_BENCH_ROWS="$data/rows.tsv"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
: >"$SONIVARA_BENCH_ROWS"

glitch_args=()
usage_args=()
if [ "$quick" = --quick ]; then
  glitch_args=(--seconds 30)
  usage_args=(--cpu-seconds 10)
fi

run() {
  local name=$1
  shift
  echo
  echo "=== $name $*"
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

start=$(date +%s)
run bench_switch
run bench_keys
run bench_startup
run bench_open
run bench_usage "${usage_args[@]}"
run bench_glitch "${glitch_args[@]}"

echo
echo "=== All benchmarks ($(($(date +%s) - start)) s, load average $(cut -d' ' -f1-3 /proc/loadavg))"
"$build/bench_table" "$SONIVARA_BENCH_ROWS"
