#!/bin/sh
# Photographs the settings page after a read (and after one that met a silent sensor), the
# Modbus page after a mode switch (and after one that met an exception response), the
# communication window with a dialogue and its history, the refusal
# of a Modbus address no sensor can have, the status of a read refused because solvanti-cli
# has the port, and the Backups... list with Restore and the question Restore asks, each under
# its own virtual display.
#   scripts/screenshots/operations_screenshots.sh <build dir> <output dir>
set -eu
build=$1
out=$2
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for scene in settings silent modbus exception comm address in_use backups restore; do
    XDG_CONFIG_HOME="$scratch" xvfb-run -a -s "-screen 0 1280x900x24" sh -c "
        '$build/bin/operations_screenshot' $scene 8 > '$scratch/$scene.out' &
        pid=\$!
        i=0
        while ! grep -q ready '$scratch/$scene.out' 2>/dev/null && [ \$i -lt 300 ]; do
            sleep 0.1; i=\$((i+1))
        done
        sleep 1
        import -window root '$out/operations_$scene.png'
        wait \$pid"
    echo "$out/operations_$scene.png"
done
