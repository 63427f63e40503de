#!/usr/bin/env bash
# Whole-process figures, medians of RUNS runs each, beside their floors in the
# same run: `pellmoor-cli status` on a 100,000-row list (time and peak RSS)
# against reading that file and one memchr pass over it, and
# `pellmoor-cli email` on a 1 MB page against the CLI's `--help` start-up,
# and, in a tree with the window, the window from process start to its first
# frame against a bare main window of the same size (on a private Xvfb server
# when no display is set).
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

# Median wall time (ms) and median peak RSS (KB) of a command.
measure() {
  local label=$1
  shift
  local i middle=$(((runs + 1) / 2))
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo "$(((end - start) / 1000)) $(tail -n 1 "$work/rss")"
  done >"$work/samples"
  local time_us rss_kb
  time_us=$(cut -d ' ' -f 1 "$work/samples" | sort -n | sed -n "${middle}p")
  rss_kb=$(cut -d ' ' -f 2 "$work/samples" | sort -n | sed -n "${middle}p")
  awk -v label="$label" -v t="$time_us" -v m="$rss_kb" 'BEGIN { printf "%-28s %7.1f ms  %7.1f MB\n", label, t / 1000, m / 1024 }'
}

echo "file: $(stat -c %s "$work/creators.csv") bytes, page: $(stat -c %s "$work/page.html") bytes, $runs runs"
measure "floor: read + memchr" "$build/bench/process_bench_floor" "$work/creators.csv"
measure "pellmoor-cli status" "$cli" status "$work/creators.csv"
measure "pellmoor-cli --help" "$cli" --help
measure "pellmoor-cli email (1 MB)" "$cli" email "$work/page.html"

window=$build/src/scraper/pellmoor
if [ -x "$window" ] && [ -n "${DISPLAY:-}" ]; then
  # Preferences and run files go to a scratch folder, never the user's.
  mkdir -m 700 "$work/config" "$work/data" "$work/runtime"
  export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
  measure "floor: bare window" "$build/bench/bare_window"
  measure "pellmoor first frame" "$window" --diagnose-startup
fi
