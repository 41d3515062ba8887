#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool on COM1. While the bundled sensor
# simulator is not built, the tool starts alone, on whatever COM1 is on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Every program the README names: the tool, its command-line probe and the simulator.
BUILD_TARGETS="solvanti-config solvanti-cli solvanti-sim panel_file" scripts/build.sh
bin=${BUILD_DIR:-build}/bin
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -x "$bin/solvanti-sim" ]; then
    link="${XDG_RUNTIME_DIR:-/tmp}/solvanti-sim-COM1"
    "$bin/solvanti-sim" --link "$link" >/dev/null &
    sim_pid=$!
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    export SOLVANTI_COM1="$link"
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    xvfb-run -a "$bin/solvanti-config" "$@"
    exit
fi
"$bin/solvanti-config" "$@"
