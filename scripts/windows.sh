#!/usr/bin/env bash
# The Windows build, proven under Wine: cross-builds the core, its unit tests and solvanti-cli
# with MinGW-w64 (cmake/mingw-w64-x86_64.cmake) into build-win/ (or $WIN_BUILD_DIR), runs the
# unit tests under Wine through CTest, then runs solvanti-cli.exe against solvanti-sim on a
# pseudo-terminal that Wine serves as COM7: a framed exchange (9600 8N1) and a Modbus read
# (9600 8E1), both through the Win32 serial backend.
#
# A pseudo-terminal has no parity: after an open with even parity the kernel keeps INPCK but
# not PARENB, and Wine's next SetCommState with even parity then fails (tcsetattr: Invalid
# argument), so the open reports "-1 port not opened". The line's flags are therefore put back
# (stty -parenb -inpck) before each Modbus run here; a real COM port has no such state.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${WIN_BUILD_DIR:-build-win}
native_dir=${BUILD_DIR:-build}
jobs=$(nproc)
werror=OFF
[ -n "${CI:-}" ] && werror=ON

scripts/setup.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSOLVANTI_WERROR=$werror >/dev/null
cmake --build "$build_dir" --parallel "$jobs"
# Wine's server ends a few seconds after its last client, and a test that starts just then
# loses its connection ("wine client error: recvmsg: Connection reset by peer"), a fault of the
# rig, not of the test. So the prefix is made first and one persistent server serves every
# test; one more try stays for a test that still meets a dying server.
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-solvanti}
scripts/wine-run.sh --version >/dev/null
/usr/lib/wine/wineserver -p
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --repeat until-pass:2
/usr/lib/wine/wineserver -k || true

# ---- solvanti-cli.exe against the simulator through a Wine COM port ----
[ -x "$native_dir/bin/solvanti-sim" ] || BUILD_TARGETS=solvanti-sim scripts/build.sh
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-solvanti}
export WINEDEBUG=-all
wine=scripts/wine-run.sh
cli="$build_dir/bin/solvanti-cli.exe"
work=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "${holder_pid:-}" ] && kill "$holder_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/commands"
sleep 600 >"$work/commands" &  # keeps the simulator's command input open
holder_pid=$!
"$native_dir/bin/solvanti-sim" --steady <"$work/commands" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
pty=$(head -1 "$work/sim.out")
[ -c "$pty" ] || { echo "windows.sh: the simulator gave no pseudo-terminal" >&2; exit 1; }

"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM7 /t REG_SZ /d "$pty" /f >/dev/null
/usr/lib/wine/wineserver -k || true  # the port map is read when the server starts

passed=0
failed=0
check() {  # name expected-pattern command...
    local name=$1 pattern=$2 out
    shift 2
    # A Windows program ends its lines with CR LF.
    if out=$("$@" 2>&1) && out=${out//$'\r'/} && [[ $out =~ $pattern ]]; then
        echo "windows.sh: $name: $out"
        passed=$((passed + 1))
    else
        echo "windows.sh: $name FAILED: $out" >&2
        failed=$((failed + 1))
    fi
}
mode() {
    echo "mode $1" >"$work/commands"
    for _ in $(seq 50); do grep -q "ok mode $1" "$work/sim.out" && return 0; sleep 0.1; done
    return 1
}

check "framed GetCounts! on COM7 (8N1)" '^812$' "$wine" "$cli" --port 7 zeta 'GetCounts!'
check "framed GetIDN! on COM7 (8N1)" '^Solvanti SMS-1$' "$wine" "$cli" --port 7 zeta 'GetIDN!'
check "settings on COM7 (the operations, CLI11)" '^firmware_version: V1\.03' \
    "$wine" "$cli" --port 7 settings
check "measure on COM7 as JSON (nlohmann/json)" '"counts":812,' "$wine" "$cli" --port 7 --json measure
mode modbus
stty -F "$pty" -parenb -inpck
check "Modbus read of the counts on COM7 (8E1)" '^812$' "$wine" "$cli" --port 7 modbus read 1 3
stty -F "$pty" -parenb -inpck
# The address register is written at the service address only, as the sensor takes it.
check "Modbus write echo on COM7 (8E1)" '^4 1$' "$wine" "$cli" --port 7 modbus write 253 4 1
stty -F "$pty" -parenb -inpck
check "Modbus switch back to framed on COM7 (8E1)" '' "$wine" "$cli" --port 7 modbus select-zeta
check "framed after the switch on COM7 (8N1)" '^812$' "$wine" "$cli" --port 7 zeta 'GetCounts!'

"$wine" reg delete 'HKLM\Software\Wine\Ports' /v COM7 /f >/dev/null || true
echo "windows.sh: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
