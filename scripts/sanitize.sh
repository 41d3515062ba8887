#!/usr/bin/env bash
# Builds the whole project under sanitizers and runs the tests there.
#
#   AddressSanitizer + UndefinedBehaviorSanitizer (build-asan): every test of the suite but the
#     fault drill, whose pass marks are the real 2 s time-outs of the line: slowed down by the
#     sanitizers, a healthy exchange would miss them (the drill runs in the normal build).
#   ThreadSanitizer (build-tsan): the concurrency tests, i.e. the tests labelled tsan (the
#     logger's concurrency tests, the UI services' calls from other threads, the timers).
#
#   scripts/sanitize.sh [--asan-only | --tsan-only] [--jobs N]
#
# --jobs N sets both the build jobs and ctest --parallel (default: the number of cores).
# Qt itself is not instrumented: findings inside Qt's own code are suppressed by the files in
# fuzz/sanitizers/ (each entry says why), nothing of ours. The exit status is 0 only when every
# build succeeded and every test passed clean.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
run_asan=1
run_tsan=1
while [[ $# -gt 0 ]]; do
    case "$1" in
        --asan-only) run_tsan=0 ;;
        --tsan-only) run_asan=0 ;;
        --jobs) jobs=$2; shift ;;
        -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "sanitize.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
done
supp="$root/fuzz/sanitizers"

# -Werror stays off here: g++ 12 gives false stringop-overflow warnings with -fsanitize (the
# sanitizers change what the optimiser sees); the normal CI build keeps -Werror.
configure() {  # dir sanitizers [extra cmake arguments]
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSOLVANTI_SANITIZE="$2" -DSOLVANTI_WERROR=OFF "${@:3}" >/dev/null
}

status=0
started=$(date +%s)

if ((run_asan)); then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer: build-asan, whole suite"
    # -O1 and line tables only (-g1): the build of the whole tree takes about half the
    # processor time of -O2 -g (on two cores, ~12 min instead of ~23 of .ci/run), the reports
    # still name file and line, and the suite runs about as fast (AddressSanitizer's own
    # advice is -O1).
    configure "$root/build-asan" address,undefined \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
    cmake --build "$root/build-asan" -- -j"$jobs"
    ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
        ctest --test-dir "$root/build-asan" --output-on-failure --parallel "$jobs" -LE drill \
        || status=1
fi

if ((run_tsan)); then
    echo "== ThreadSanitizer: build-tsan, concurrency tests"
    configure "$root/build-tsan" thread
    # Only the binaries of those tests (and what they start): the rest of the tree is built
    # and tested under the other sanitizers above.
    cmake --build "$root/build-tsan" --target tsan_tests -- -j"$jobs"
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    # Several runs of each: a race shows on some interleavings only.
    ctest --test-dir "$root/build-tsan" --output-on-failure --parallel "$jobs" \
        -L '^tsan$' --repeat until-fail:3 || status=1
fi

verdict=$([[ $status -eq 0 ]] && echo clean || echo FAILED)
echo "sanitize.sh: $(($(date +%s) - started)) s, $verdict"
exit $status
