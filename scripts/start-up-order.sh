#!/usr/bin/env bash
# Writes src/app/start_up_order.txt: the program's own functions that run from the window's
# start until it has been idle a while after its first paint, which the link places side by
# side (cmake/SolvantiStartUpLayout.cmake). It runs the benchmarks' startup_subject (the real
# start-up, built in release mode as bench.sh and the package build it) under callgrind on a
# virtual display. Run it again when the start-up has changed much; a stale list costs
# resident pages, never correctness.
#
#   scripts/start-up-order.sh           rewrite the list
#   scripts/start-up-order.sh --check   only say how many listed names the binary lacks
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
list=$root/src/app/start_up_order.txt
check=0
case "${1:-}" in
    --check) check=1 ;;
    "") ;;
    *) echo "start-up-order.sh: unknown argument '$1'" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVANTI_BENCH=ON \
    -DSOLVANTI_WERROR=ON -DCMAKE_CXX_FLAGS=-Wno-restrict >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" --target startup_subject >/dev/null
subject=$build/bin/startup_subject

if ((check)); then
    nm --defined-only "$subject" | awk '{print $3}' | sort -u >"$build/start_up_symbols.txt"
    grep -v '^#' "$list" | sort -u >"$build/start_up_listed.txt"
    listed=$(wc -l <"$build/start_up_listed.txt")
    missing=$(comm -23 "$build/start_up_listed.txt" "$build/start_up_symbols.txt" | wc -l)
    echo "start-up order: $listed functions listed, $missing of them not in the binary"
    exit 0
fi

command -v valgrind >/dev/null || { echo "start-up-order.sh: needs valgrind" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime \
    xvfb-run -a -s "-screen 0 1280x900x24" \
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/callgrind.out" \
    "$subject" >/dev/null 2>"$work/valgrind.log" || {
    cat "$work/valgrind.log" >&2
    exit 1
}

# callgrind names each object ("ob=(id) path") and function ("fn=(id) name") once, then by id;
# a function's costs follow its "fn=" line under the object last named.
python3 - "$work/callgrind.out" "$subject" "$list" <<'EOF'
import os, re, sys

out, subject, target = sys.argv[1:4]
subject = os.path.realpath(subject)
objects, functions, current, ours = {}, {}, None, set()
name_line = re.compile(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$")
for line in open(out, errors="replace"):
    m = name_line.match(line.rstrip("\n"))
    if not m:
        continue
    kind, ident, name = m.groups()
    table = objects if kind in ("ob", "cob") else functions
    if name:
        table[ident] = name
    if kind == "ob":
        current = os.path.realpath(objects[ident])
    elif kind == "fn" and current == subject:
        ours.add(functions[ident])
# "'2" marks a recursive call's level; "(below main)" and bare addresses have no symbol.
names = sorted({re.sub(r"'\d+$", "", n) for n in ours if not n.startswith(("(", "0x"))})
with open(target, "w") as f:
    f.write("# Written by scripts/start-up-order.sh: the functions the window runs at start,\n")
    f.write("# placed side by side by the link (cmake/SolvantiStartUpLayout.cmake).\n")
    f.write("".join(n + "\n" for n in names))
print(f"start-up order: {len(names)} functions in {target}")
EOF
