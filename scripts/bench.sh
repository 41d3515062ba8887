#!/usr/bin/env bash
# Builds the benchmarks in release mode (build-bench, or $BUILD_DIR) and runs them all, printing
# one table; every program's full output goes to $BUILD_DIR/bench-logs/. bench/README.md says
# what each figure means.
#
#   scripts/bench.sh [--quick]
#
# --quick: fewer rounds and rows (a smoke run; the figures are rougher).
# The timing figures are only as good as the machine is quiet: the load average is printed with
# them. The exit status is 0 when every benchmark ran, whether or not its goal was met.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
quick=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --quick) quick=1 ;;
        -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "bench.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
done
if ((quick)); then
    exchange_rounds=2; modbus_rounds=40; startup_runs=3; logger_rows=300000; cli_runs=10; cli_rounds=3
    chart_ticks=200; broker_ticks=400; bus_scan_rounds=1
else
    exchange_rounds=7; modbus_rounds=200; startup_runs=10; logger_rows=3000000; cli_runs=40; cli_rounds=10
    chart_ticks=800; broker_ticks=2000; bus_scan_rounds=3
fi

# -Wno-restrict: g++ 12 at -O3 reports a false overlap inside std::string's operator+
# (GCC bug 105329) in src/ui/ui_state.cpp; every other warning stays an error.
echo "== building (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVANTI_BENCH=ON \
    -DSOLVANTI_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target exchange_bench ui_calls_bench \
    modbus_rtt_bench wait_cpu_bench startup_bench startup_phases logger_table_bench \
    logger_chart_bench logger_broker_bench cli_process_bench cli_ports_bench cli_scan_bench \
    bus_scan_bench >/dev/null

bin=$build/bin
logs=$build/bench-logs
mkdir -p "$logs"
rows=$logs/rows.txt
: >"$rows"
status=0

run() {  # name command...
    local name=$1
    shift
    echo "== $name"
    if "$@" >"$logs/$name.txt" 2>&1; then
        grep '^ROW|' "$logs/$name.txt" >>"$rows" || true
    else
        echo "   $name failed (see $logs/$name.txt)"
        grep '^ROW|' "$logs/$name.txt" >>"$rows" || true
        status=1
    fi
}

export QT_QPA_PLATFORM=offscreen
run exchange_bench "$bin/exchange_bench" "$exchange_rounds"
run ui_calls_bench "$bin/ui_calls_bench"
run modbus_rtt_bench "$bin/modbus_rtt_bench" "$modbus_rounds"
run wait_cpu_bench "$bin/wait_cpu_bench"
run cli_process_bench "$bin/cli_process_bench" "$cli_runs"
unset QT_QPA_PLATFORM
# The same waits under an X server, where the window system's connection is among what wakes
# the UI thread.
run wait_cpu_bench_x11 xvfb-run -a -s "-screen 0 1280x900x24" env QT_QPA_PLATFORM=xcb \
    "$bin/wait_cpu_bench"
# -noreset: an Xvfb whose last client has left resets itself, and a program started in that
# moment waits for it (6-12 ms); a desktop's X server never does.
run startup_bench xvfb-run -a -s "-screen 0 1280x900x24 -noreset" "$bin/startup_bench" \
    "$startup_runs"
# The start-up's functions that the link places together: a name the list has and the binary
# lacks (code changed since the list was written) leaves its code among the rest, and the
# binary's resident pages grow with them. scripts/start-up-order.sh writes the list anew.
BUILD_DIR=$build "$root/scripts/start-up-order.sh" --check >"$logs/start_up_order.txt" 2>&1 || true
awk '/^start-up order:/ { printf "ROW|4. the start-up'"'"'s functions laid out together, listed / not in the binary|%d / %d|-|%s\n", $3, $6, $6 == 0 ? "current" : "stale: run scripts/start-up-order.sh" }' \
    "$logs/start_up_order.txt" >>"$rows"
# Where the tool's start goes, step by step: the median of each step over several starts
# (what is left of the start-up beside the minimal window, by its measured cost).
run startup_phases xvfb-run -a -s "-screen 0 1280x900x24 -noreset" bash -c \
    "for i in \$(seq $startup_runs); do '$bin/startup_phases' || exit 1; done"
awk -F'|' '
    /^PHASE\|/ { if (!($2 in n)) order[++k] = $2; v[$2, ++n[$2]] = $3 }
    END {
        for (i = 1; i <= k; i++) {
            name = order[i]; m = n[name]
            for (a = 1; a <= m; a++) s[a] = v[name, a]
            for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (s[b] < s[a]) { t = s[a]; s[a] = s[b]; s[b] = t }
            printf "ROW|4. the tool'"'"'s start, step: %s|median %.1f ms of %d starts|-|-\n", name, s[int((m + 1) / 2)], m
        }
    }
' "$logs/startup_phases.txt" >>"$rows"
export QT_QPA_PLATFORM=offscreen
run logger_table_bench "$bin/logger_table_bench" "$logger_rows"
# The logger benchmark prints figures of its own; its key lines become rows here.
awk -v rows="$logger_rows" '
    /^rows in LoggerTable/ { printf "ROW|5. LoggerTable: %d rows appended|in %s s|-|-\n", rows, $(NF-1) }
    /^AppendTableRow, all rows/ { printf "ROW|5. AppendTableRow, all rows|median %s us, p99 %s us|-|-\n", $5, $8 }
    /^AppendTableRow, last 1000/ { printf "ROW|5. AppendTableRow, last 1000 rows|median %s us, p99 %s us|-|-\n", $6, $9 }
    /^resident memory: .* growth/ {
        per_row = substr($12, 2) + 0
        printf "ROW|5. LoggerTable memory|%s MiB for the rows (%s B/row)|<= 75 B/row|%s\n", $10, substr($12, 2), (per_row <= 75 ? "met" : "MISSED")
    }
    /^SetActiveTableCell/ { printf "ROW|5. SetActiveTableCell(last row)|median %s us|-|-\n", $4 }
    /^repaint after it/ { printf "ROW|5. repaint with the last row in view|median %s us|-|-\n", $5 }
    /^logger tick at/ {
        ratio = substr($NF, 2) + 0
        printf "ROW|5. logger tick (whole, in-memory sensor), %s rows / 1000 rows|%s / %s us = x%.2f|flat (<= x1.2)|%s\n", $4, $11, $13, ratio, (ratio <= 1.2 ? "met" : "MISSED")
    }
    /^view.s row position after a row, 1000/ { small = $10 }
    /^view.s row position after a row, full/ {
        printf "ROW|5. of it: the view finds the new row, %s rows / 1000 rows|%s / %s us|-|-\n", rows, $9, small
    }
    /^logger tick less the view/ {
        ratio = substr($NF, 2) + 0
        printf "ROW|5. logger tick less that, %s rows / 1000 rows|%s / %s us = x%.2f|flat (<= x1.2)|%s\n", $9, $16, $18, ratio, (ratio <= 1.2 ? "met" : "MISSED")
    }
' "$logs/logger_table_bench.txt" >>"$rows"
# The tick with the live chart holding a week of one-second rows, against the chart hidden.
run logger_chart_bench "$bin/logger_chart_bench" 604800 "$chart_ticks"
# The tick with every row published to mosquitto on loopback (and to a broker not there),
# against publishing off.
run logger_broker_bench "$bin/logger_broker_bench" "$broker_ticks"

run cli_ports_bench "$bin/cli_ports_bench" "$cli_rounds"
run cli_scan_bench "$bin/cli_scan_bench" "$cli_rounds"
run bus_scan_bench "$bin/bus_scan_bench" "$bus_scan_rounds"

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "Solvanti benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $load"
echo
{
    echo "figure|measured|goal|verdict"
    echo "---|---|---|---"
    cut -d'|' -f2- "$rows"
} | column -t -s'|' -o ' | '
echo
echo "full output: $logs/"
exit $status
