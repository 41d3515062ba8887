#!/usr/bin/env bash
# Runs a Windows program under Wine, in the project's own prefix (WINEPREFIX, default
# ~/.wine-solvanti), quietly. The prefix is made on first use (wineboot -i, some 20 s).
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-solvanti}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
loader=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Two first uses at once (ctest --parallel) must not both make the prefix.
    (
        flock 9
        [ -f "$WINEPREFIX/system.reg" ] || "$loader" wineboot -i >/dev/null 2>&1
        /usr/lib/wine/wineserver -w || true
    ) 9>"$WINEPREFIX.lock"
fi
exec "$loader" "$@"
