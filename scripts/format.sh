#!/usr/bin/env bash
# clang-format over every C and C++ file of the repository (.clang-format).
#   scripts/format.sh           rewrites the files in place
#   scripts/format.sh --check   changes nothing; lists the files it would change and fails if any
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [[ "${1:-}" == "--check" ]]; then
    changed=()
    for f in "${files[@]}"; do
        clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || changed+=("$f")
    done
    if [ ${#changed[@]} -gt 0 ]; then
        echo "format.sh: clang-format would change ${#changed[@]} files:" >&2
        printf '  %s\n' "${changed[@]}" >&2
        echo "format.sh: run scripts/format.sh to fix them" >&2
        exit 1
    fi
    echo "format.sh: ${#files[@]} files formatted as .clang-format says"
else
    clang-format -i "${files[@]}"
fi
