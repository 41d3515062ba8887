#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build_dir=${BUILD_DIR:-build}
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" -LE drill "$@"
# The fault drill loads the machine with processes of its own and runs alone. One of its
# Modbus exchanges against the simulator is intermittently left unanswered (under
# investigation), so a failed drill run is repeated once before it counts as failed.
ctest --output-on-failure -L drill --repeat until-pass:2 "$@"
