#!/usr/bin/env bash
# Photographs the window under a virtual display with a real window manager (openbox): every
# page, the communication window beside the main window, a file dialog and the About box, on
# a 1920x1080 and a 1024x600 screen (and 1920x1080 at 2x scaling with --scaled).
#   scripts/screenshots.sh OUT_DIR [--scaled]
#   THEME=dark scripts/screenshots.sh OUT_DIR   the same under GTK's Adwaita dark theme
#                                        (Qt's gtk3 platform theme, qt6-gtk-platformtheme)
#   scripts/screenshots.sh --appstream   the three pictures of the AppStream metadata, at
#                                        1920x1080, into docs/screenshots/ (named as there)
# Each run starts from an empty configuration folder, so no saved window place is used.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
[ -x "$bin/app_screenshot" ] || BUILD_TARGETS="app_screenshot panel_file" scripts/build.sh

# One picture of the window showing `shot`, on a screen of `screen` at `scale`, into `name`.
photograph() {
    local shot=$1 screen=$2 scale=$3 name=$4 config
    config=$(mktemp -d)
    local theme=()
    [ "${THEME:-light}" = dark ] && theme=(QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark)
    env "${theme[@]}" XDG_CONFIG_HOME="$config" HOME="$config" QT_SCALE_FACTOR="$scale" \
        xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
            openbox >/dev/null 2>&1 &
            sleep 0.5
            "$1" "$2" 3 &
            app=$!
            sleep 2.4
            import -window root "$3"
            wait $app' _ "$bin/app_screenshot" "$shot" "$name"
    rm -rf "$config"
    echo "$name"
}

if [ "${1:-}" = --appstream ]; then
    mkdir -p docs/screenshots
    photograph 3 1920x1080 1 docs/screenshots/measurement.png
    photograph 2 1920x1080 1 docs/screenshots/calibration.png
    photograph 0 1920x1080 1 docs/screenshots/settings.png
    # The window alone: the empty screen around it cut away.
    for f in docs/screenshots/{measurement,calibration,settings}.png; do
        convert "$f" -trim +repage "$f"
    done
    exit 0
fi

out=${1:?usage: scripts/screenshots.sh OUT_DIR [--scaled] | --appstream}
mkdir -p "$out"
shots=(0 1 2 3 4 comm file about)
screens=("1920x1080" "1024x600")
scales=(1)
[ "${2:-}" = "--scaled" ] && scales=(1 2)
for screen in "${screens[@]}"; do
    for scale in "${scales[@]}"; do
        [ "$scale" = 2 ] && [ "$screen" != 1920x1080 ] && continue
        for shot in "${shots[@]}"; do
            photograph "$shot" "$screen" "$scale" "$out/${screen}-x${scale}-${shot}.png"
        done
    done
done
