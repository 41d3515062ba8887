#!/usr/bin/env bash
# Installs every Debian package the build, the tool and the tests need. Idempotent: when all
# are there it changes nothing and asks no package server.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-tools-dev qt6-charts-dev libgl-dev
    # the serial port list (libudev) of the core
    libudev-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # the linker that lays out the start-up's code together (cmake/SolvantiStartUpLayout.cmake);
    # callgrind, which finds that code (scripts/start-up-order.sh)
    lld valgrind
    # peers nobody here wrote, for interoperability tests
    socat libmodbus-dev mbpoll python3-pymodbus
    # publishing readings to an MQTT broker (libmosquitto); the broker and its clients for the
    # tests; pandas for the check that the lab's tools read the output as it is
    libmosquitto-dev mosquitto mosquitto-clients python3-pandas
    # solvanti-cli's argument parsing; JSON for its output and for backup and profile files
    # (header-only)
    libcli11-dev nlohmann-json3-dev
    # sanitizers and fuzzing
    clang libclang-rt-14-dev
    # the formatting check (scripts/format.sh)
    clang-format
    # the Windows build of the core and solvanti-cli, run under Wine (scripts/windows.sh);
    # googletest: the sources, built there with the same toolchain
    g++-mingw-w64-x86-64-posix wine64 googletest
    # a display for the tool where none is (and screenshots)
    xvfb xauth
    # fonts for the widgets, offscreen too
    fontconfig fonts-dejavu-core
    # the application icon (SVG) at run time
    libqt6svg6
    # checks of the desktop entry and AppStream metadata, and the Debian package
    desktop-file-utils appstream dpkg-dev lintian
    # scripts/screenshots.sh: a real window manager and a camera for the virtual display
    openbox imagemagick
    # THEME=dark scripts/screenshots.sh: GTK's dark theme through Qt's gtk3 platform theme
    qt6-gtk-platformtheme
    # tests/a11y: the accessibility bus and its registry, a session bus, a screen reader's
    # client library
    at-spi2-core dbus-daemon python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
