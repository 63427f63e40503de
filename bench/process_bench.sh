#!/usr/bin/env bash
# Whole-process figures, each beside its floor: `pellmoor-cli status` on a
# 100,000-row list against reading that file and one memchr pass over it,
# `pellmoor-cli email` on a 1 MB page against the CLI's `--help` start-up,
# and, in a tree with the window, the window from process start to its first
# frame against a bare main window of the same size (on a private Xvfb server
# when no display is set). A command and its floor run in turn, RUNS times
# each, so both meet the same moods of a shared machine; the ratio is the
# median of the pairs' ratios.
# Usage: bench/process_bench.sh BUILD_DIR [RUNS]   (a Release tree with PELLMOOR_BUILD_BENCH=ON)
set -euo pipefail
if [ -z "${DISPLAY:-}" ] && [ -z "${PELLMOOR_BENCH_NO_XVFB:-}" ] && command -v xvfb-run >/dev/null; then
  exec env PELLMOOR_BENCH_NO_XVFB=1 xvfb-run -a -s '-screen 0 1920x1080x24' "$0" "$@"
fi
build=${1:?usage: bench/process_bench.sh BUILD_DIR [RUNS]}
runs=${2:-11}
cli=$build/src/cli/pellmoor-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/process_bench_files" write-csv 100000 "$work/creators.csv"
"$build/bench/process_bench_files" write-page 1048576 "$work/page.html"

# One run: "wall-microseconds peak-KB". The time is taken around the command
# alone, from the shell's own clock, and the peak from a second run under
# /usr/bin/time: its extra process would cost milliseconds of the small figures.
run_once() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>&1 || true
  end=${EPOCHREALTIME/./}
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  echo "$((end - start)) $(tail -n 1 "$work/rss")"
}

median() {
  sort -n | sed -n "$(((runs + 1) / 2))p"
}

# compare LABEL COMMAND_ARRAY FLOOR_LABEL FLOOR_ARRAY: medians of both, and of the ratios.
compare() {
  local label=$1 floor_label=$3
  local -n command=$2 floor=$4
  local i
  for ((i = 0; i < runs; i++)); do
    echo "$(run_once "${command[@]}") $(run_once "${floor[@]}")"
  done >"$work/pairs"
  local time rss floor_time floor_rss ratio
  time=$(cut -d ' ' -f 1 "$work/pairs" | median)
  rss=$(cut -d ' ' -f 2 "$work/pairs" | median)
  floor_time=$(cut -d ' ' -f 3 "$work/pairs" | median)
  floor_rss=$(cut -d ' ' -f 4 "$work/pairs" | median)
  ratio=$(awk '{ printf "%.3f\n", $1 / $3 }' "$work/pairs" | median)
  awk -v l="$label" -v t="$time" -v m="$rss" -v fl="$floor_label" -v ft="$floor_time" -v fm="$floor_rss" \
    -v r="$ratio" 'BEGIN {
      printf "%-26s %7.1f ms %6.1f MB   %-22s %7.1f ms %6.1f MB   ratio %.2f\n",
        l, t / 1000, m / 1024, fl, ft / 1000, fm / 1024, r }'
}

echo "file: $(stat -c %s "$work/creators.csv") bytes, page: $(stat -c %s "$work/page.html") bytes, $runs pairs"
status=("$cli" status "$work/creators.csv")
read_floor=("$build/bench/process_bench_floor" "$work/creators.csv")
compare "pellmoor-cli status" status "read + memchr" read_floor
email=("$cli" email "$work/page.html")
start_up=("$cli" --help)
compare "pellmoor-cli email (1 MB)" email "pellmoor-cli --help" start_up

window=$build/src/scraper/pellmoor
if [ -x "$window" ] && [ -n "${DISPLAY:-}" ]; then
  # Preferences and run files go to a scratch folder, never the user's.
  mkdir -m 700 "$work/config" "$work/data" "$work/runtime"
  export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
  first_frame=("$window" --diagnose-startup)
  bare=("$build/bench/bare_window")
  compare "pellmoor first frame" first_frame "bare window" bare
fi
