#!/usr/bin/env bash
# Builds the Debian package in release mode: build-package/solvanti-config_VERSION_ARCH.deb
# (JOBS=N limits the build to N jobs).
# Install it with `sudo apt install ./build-package/solvanti-config_*.deb` (apt fetches the
# libraries it depends on).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${PACKAGE_BUILD_DIR:-build-package}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" --parallel "${JOBS:-$(nproc)}"
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/*.deb
