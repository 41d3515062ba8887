#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for a bounded time.
#
#   scripts/fuzz.sh --short [SECONDS]   CI: about 45 s of wall time in all (default): one target
#                                        per processor at a time, each group of them for an equal
#                                        share of 45 s (10 to 45 s); SECONDS sets the time per
#                                        target instead. Fails on any crash, leak, time-out
#                                        (-timeout=5) or out-of-memory
#   scripts/fuzz.sh --long [SECONDS]    a long run, 600 s per target by default; prints the
#                                        executions and run time of every target
# Options:
#   --target NAME      run only this target (repeatable); the list is build-fuzz/fuzz/targets.txt
#   --workers N        fuzzing processes per target (default 1 for --short, 2 for --long)
#   --parallel N       targets run at the same time (default: processors / workers, at least 1)
#   --work DIR         scratch folder for grown corpora, logs and crash inputs (default: a new
#                      folder under ${TMPDIR:-/tmp}); the repository is never written to...
#   --save-corpus      ...unless this is given: then the grown corpus of each target is merged
#                      (minimised) into fuzz/corpus/<target>
#   --build-dir DIR    default: build-fuzz in the repository
#
# A target with a dictionary (fuzz/<target>.dict) is given it (-dict).
# Before fuzzing, every target replays its seeds and fuzz/regressions/<target>; a failure there
# fails the run at once. The exit status is 0 only when every target ran clean.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mode=""
seconds=""
workers=""
parallel=""
work=""
save_corpus=0
build_dir="$root/build-fuzz"
targets=()

usage() { sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }

while [[ $# -gt 0 ]]; do
    case "$1" in
        --short|--long)
            mode=${1#--}
            if [[ ${2:-} =~ ^[0-9]+$ ]]; then seconds=$2; shift; fi ;;
        --target) targets+=("$2"); shift ;;
        --workers) workers=$2; shift ;;
        --parallel) parallel=$2; shift ;;
        --work) work=$2; shift ;;
        --save-corpus) save_corpus=1 ;;
        --build-dir) build_dir=$2; shift ;;
        -h|--help) usage 0 ;;
        *) echo "fuzz.sh: unknown argument '$1'" >&2; usage ;;
    esac
    shift
done
[[ -n $mode ]] || usage
if [[ $mode == short ]]; then
    workers=${workers:-1}
else
    seconds=${seconds:-600}; workers=${workers:-2}
fi

# ---- build ----
if ! grep -qs '^SOLVANTI_FUZZ:BOOL=ON' "$build_dir/CMakeCache.txt"; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DSOLVANTI_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
mapfile -t all_targets < <(grep -v '^$' "$build_dir/fuzz/targets.txt")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
cmake --build "$build_dir" --target "${targets[@]}" -- -j"${SOLVANTI_BUILD_JOBS:-$(nproc)}"
bin="$build_dir/bin"
# One fuzzing process per processor: more would only share the processors.
slots=$(( $(nproc) / workers )); ((slots >= 1)) || slots=1
parallel=${parallel:-$slots}
((parallel <= ${#targets[@]})) || parallel=${#targets[@]}
if [[ -z $seconds ]]; then
    # --short: the whole run stays near 45 s however many targets there are: the targets run
    # in groups of --parallel, one after the other, and each group gets an equal share; a
    # machine with more processors runs fewer groups, each for longer, up to 45 s.
    groups=$(( (${#targets[@]} + parallel - 1) / parallel ))
    seconds=$(( 45 / groups ))
    ((seconds >= 10)) || seconds=10
    ((seconds <= 45)) || seconds=45
fi

own_work=0
[[ -n $work ]] || { work=$(mktemp -d "${TMPDIR:-/tmp}/solvanti-fuzz.XXXXXX"); own_work=1; }
mkdir -p "$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Qt's one-time allocations, if any show, are not ours to report (see the file).
lsan_supp=$root/fuzz/sanitizers/lsan.supp
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$lsan_supp:print_suppressions=0}

# ---- replay what once failed, and the seeds ----
status=0
for t in "${targets[@]}"; do
    for set in corpus regressions; do
        dir="$root/fuzz/$set/$t"
        [[ -d $dir ]] || continue
        if ! "$bin/$t" -runs=0 "$dir" >"$work/$t.$set.log" 2>&1; then
            echo "FAIL $t: an input in fuzz/$set/$t fails (log: $work/$t.$set.log)"
            status=1
        fi
    done
done
[[ $status -eq 0 ]] || exit $status

# ---- fuzz ----
fuzz_one() {  # target worker
    local t=$1 w=$2
    mkdir -p "$work/corpus/$t" "$work/artifacts/$t"
    local dict=()
    [[ -f $root/fuzz/$t.dict ]] && dict=(-dict="$root/fuzz/$t.dict")
    "$bin/$t" "$work/corpus/$t" "$root/fuzz/corpus/$t" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -reload=30 -artifact_prefix="$work/artifacts/$t/" \
        >"$work/$t.$w.log" 2>&1
}

echo "fuzzing ${targets[*]}: $seconds s each, $workers process(es) per target; scratch: $work"
# Targets run in groups of --parallel; a group ends when all its processes have.
declare -A failed
for ((i = 0; i < ${#targets[@]}; i += parallel)); do
    group=("${targets[@]:i:parallel}")
    declare -A pids=()
    for t in "${group[@]}"; do
        for ((w = 1; w <= workers; ++w)); do
            fuzz_one "$t" "$w" &
            pids["$t.$w"]=$!
        done
    done
    for t in "${group[@]}"; do
        failed[$t]=0
        for ((w = 1; w <= workers; ++w)); do
            wait "${pids[$t.$w]}" || failed[$t]=1
        done
    done
    unset pids
done

printf '%-24s %14s %10s %10s %8s  %s\n' target executions "run s" "exec/s" corpus result
for t in "${targets[@]}"; do
    execs=0; run_s=0
    for ((w = 1; w <= workers; ++w)); do
        log="$work/$t.$w.log"
        n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        s=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
        execs=$((execs + ${n:-0}))
        [[ -n $s ]] && ((s > run_s)) && run_s=$s
    done
    corpus=$(find "$work/corpus/$t" "$root/fuzz/corpus/$t" -type f 2>/dev/null | wc -l)
    rate=$(( run_s > 0 ? execs / run_s : 0 ))
    result=ok
    if ((failed[$t])); then
        result="FAIL: $(ls "$work/artifacts/$t" | tr '\n' ' ')"
        status=1
    fi
    printf '%-24s %14d %10d %10d %8d  %s\n' "$t" "$execs" "$run_s" "$rate" "$corpus" "$result"
    if ((failed[$t])); then
        for ((w = 1; w <= workers; ++w)); do
            grep -E 'ERROR|fuzz check failed|SUMMARY' "$work/$t.$w.log" | head -5 | sed 's/^/    /'
        done
        echo "    crash inputs in $work/artifacts/$t; logs $work/$t.*.log"
    fi
done

if ((save_corpus)); then
    for t in "${targets[@]}"; do
        "$bin/$t" -merge=1 "$root/fuzz/corpus/$t" "$work/corpus/$t" >"$work/$t.merge.log" 2>&1 ||
            { echo "merge of $t failed (log: $work/$t.merge.log)"; status=1; }
    done
fi
# A scratch folder of our own goes once the run is clean; after a failure it stays, with the
# crash inputs and logs named above.
((own_work && status == 0)) && rm -rf "$work"
exit $status
