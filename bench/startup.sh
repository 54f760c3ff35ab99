#!/usr/bin/env bash
# Time from launching korvel to the totals shown in the status bar, on a
# generated folder of N rows (default 100,000), under a virtual X display started beforehand:
# the whole start a user waits for (program loading, the web engine of the
# preview, the folder read, the lists, the totals). Runs it three times.
#   bench/startup.sh [BUILD_DIR] [ROWS]
set -euo pipefail
build=${1:-build}
rows=${2:-100000}
home=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
"$build/korvelctl" generate "$home/data" --rows "$rows" --seed 42 >/dev/null
for run in 1 2 3; do
    log="$home/start-$run.log"
    begin=$(date +%s%3N)
    DISPLAY=$display KORVEL_HOME="$home" KORVEL_STARTUP_TIMES=exit "$build/korvel" 2>"$log" >/dev/null || true
    sed -nE 's/^korvel start-up: (.*[^ ]) +[0-9]+ ms \(epoch ([0-9]+)\)$/\1|\2/p' "$log" |
        while IFS='|' read -r stage epoch; do
            printf 'run %d: %-13s %5d ms after launch\n' "$run" "$stage" $((epoch - begin))
        done
done
