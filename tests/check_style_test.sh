#!/usr/bin/env bash
# scripts/check-style's format check on small trees of its own in a scratch folder: it passes a
# formatted file, fails a misformatted one (naming it), fails a tree with no source at all, finds
# its files without git (a tarball of the sources) and leaves out the build trees; in a git work
# tree it also checks a file that is not committed yet. Touches only the scratch folder.
# Usage: check_style_test.sh REPOSITORY
set -euo pipefail
repository=$(cd "$1" && pwd)
check_style=$repository/scripts/check-style
scratch=$(mktemp -d /tmp/check-style-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
faults=0
fault() { echo "check_style_test: $*" >&2; faults=$((faults + 1)); }

formatted='int Twice(int value) { return value * 2; }'
misformatted='int   Twice( int value ){return value*2;}'

# A new tree with the project's .clang-format and the given files (PATH=TEXT ...).
make_tree() {
    local tree=$scratch/$1 entry
    shift
    mkdir -p "$tree"
    cp "$repository/.clang-format" "$tree/"
    for entry in "$@"; do
        mkdir -p "$(dirname "$tree/${entry%%=*}")"
        printf '%s\n' "${entry#*=}" > "$tree/${entry%%=*}"
    done
    echo "$tree"
}

# Runs the format check on TREE; EXPECTED is pass or fail; the output must match PATTERN.
expect() {
    local tree=$1 expected=$2 pattern=$3 output status=0
    output=$("$check_style" --format "$tree" 2>&1) || status=$?
    if [ "$expected" = pass ] && [ "$status" -ne 0 ]; then
        fault "$(basename "$tree"): failed, should pass: $output"
    elif [ "$expected" = fail ] && [ "$status" -eq 0 ]; then
        fault "$(basename "$tree"): passed, should fail: $output"
    elif ! grep -q -- "$pattern" <<< "$output"; then
        fault "$(basename "$tree"): output lacks \"$pattern\": $output"
    fi
}

# Without .git, as in a tarball of the sources.
expect "$(make_tree formatted app/twice.cpp="$formatted" app/twice.h='int Twice(int value);')" \
    pass '2 files formatted'
expect "$(make_tree misformatted app/twice.cpp="$formatted" text/bad.cpp="$misformatted")" \
    fail 'text/bad.cpp'
expect "$(make_tree empty README='no sources here')" fail 'no C++ sources'
# A build tree's generated sources are not the project's to format.
tree=$(make_tree with-build app/twice.cpp="$formatted" build-x/gen/bad.cpp="$misformatted")
touch "$tree/build-x/CMakeCache.txt"
expect "$tree" pass '1 files formatted'

# In a git work tree: committed files and a new file not yet added.
tree=$(make_tree git app/twice.cpp="$formatted")
git -C "$tree" init --quiet
git -C "$tree" add -A
git -C "$tree" -c user.name=test -c user.email=test@example.org commit --quiet -m sources
expect "$tree" pass '1 files formatted'
printf '%s\n' "$misformatted" > "$tree/app/new.cpp"
expect "$tree" fail 'app/new.cpp'

[ "$faults" -eq 0 ] || exit 1
echo "check_style_test: every case behaved"
