#!/bin/sh
# Photographs the calibration page under a virtual display:
#   scripts/screenshots/calibration_screenshot.sh <build dir> <png out>
set -eu
build=${1:?build dir}
out=${2:?png file}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
XDG_CONFIG_HOME=$scratch xvfb-run -a -s "-screen 0 1280x900x24" sh -c '
    "$0/bin/calibration_screenshot" 8 &
    app=$!
    sleep 4
    import -window root "$1"
    wait $app
' "$build" "$out"
echo "$out"
