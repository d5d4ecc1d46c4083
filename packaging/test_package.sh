#!/usr/bin/env bash
# Builds the Debian package from BUILD_DIR with CPack, checks it with lintian (any error, warning
# or note fails), builds it again from the same sources in a scratch folder and checks that the two
# are the same bytes, installs it on this machine, checks what it installed, runs the installed
# program under a private Xvfb and openbox until q ends it, then removes the package and checks
# that nothing of it is left. Needs root; touches the package database, the scratch folder and
# BUILD_DIR's packages only.
# Usage: packaging/test_package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sources=$(cd "$here/.." && pwd)
source "$here/installed_tree.sh"
source "$here/../scripts/x-session.sh"
build=$(cd "$1" && pwd)

fail() { echo "test_package: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' bitmap-hello 2>/dev/null | grep -q 'install ok installed'; then
    fail "bitmap-hello is installed already; this test would replace and remove it"
fi

# The second build goes to another file system than BUILD_DIR's where there is one: folder sizes,
# for one, differ between file systems, and must not reach the package.
parent=/tmp
for candidate in /tmp /dev/shm; do
    if [ -d "$candidate" ] && [ -w "$candidate" ] && [ "$(stat -c %d "$candidate")" != "$(stat -c %d "$build")" ]; then
        parent=$candidate
        break
    fi
done
scratch=$(mktemp -d "$parent/bitmap-hello-package-XXXXXX")
program=
cleanup() {
    if [ -n "$program" ]; then kill "$program" 2> /dev/null || true; wait "$program" 2> /dev/null || true; fi
    stop_x_session
    if dpkg-query -W -f='${Status}' bitmap-hello 2>/dev/null | grep -q 'install ok installed'; then
        dpkg -r bitmap-hello > /dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# The times inside the package come from the sources, not the clock: the last commit's, or in
# sources without git the newest changelog entry's, as Debian's own tools take it. The sources may
# belong to another user than root, which git would refuse without the safe.directory setting.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if SOURCE_DATE_EPOCH=$(git -c safe.directory='*' -C "$sources" log -1 --format=%ct 2> /dev/null); then
        echo "test_package: times from the last commit"
    else
        # Checked before date reads it: date takes an empty string for today.
        released=$(sed -n 's/^ -- .*  \([A-Z][a-z][a-z], .*\)$/\1/p' "$sources/packaging/changelog.in" | head -n 1)
        [ -n "$released" ] && SOURCE_DATE_EPOCH=$(date -d "$released" +%s) ||
            fail "no time for the package: no git history and no date in packaging/changelog.in"
        echo "test_package: times from the changelog"
    fi
fi
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH is not a time: $SOURCE_DATE_EPOCH"
export SOURCE_DATE_EPOCH

# The one package that cpack makes in FOLDER.
make_package() {
    local folder=$1 made
    rm -f "$folder"/bitmap-hello_*.deb
    (cd "$folder" && cpack -G DEB > "$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed in $folder"; }
    made=("$folder"/bitmap-hello_*.deb)
    [ ${#made[@]} -eq 1 ] && [ -f "${made[0]}" ] || fail "cpack made no single package in $folder: ${made[*]}"
    echo "${made[0]}"
}
package=$(make_package "$build")
echo "test_package: built $(basename "$package")"

# What a distribution holds a package to. Overrides, each with its reason, are in
# packaging/lintian-overrides.
lint_status=0
lintian --display-info --fail-on error,warning,info "$package" > "$scratch/lintian.log" 2>&1 || lint_status=$?
# As root lintian says that it would rather not be, which is no finding about the package.
grep -v '^running with root privileges is not recommended!$' "$scratch/lintian.log" >&2 || true
[ "$lint_status" -eq 0 ] || fail "lintian found the faults above (status $lint_status)"
echo "test_package: lintian reports nothing"

# The same sources, the same settings, another folder: the same bytes.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
again=$scratch/build
cmake -S "$sources" -B "$again" -G "$(cached CMAKE_GENERATOR)" -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" \
    -DCMAKE_CXX_FLAGS="$(cached CMAKE_CXX_FLAGS)" -DBITMAP_HELLO_SANITIZE="$(cached BITMAP_HELLO_SANITIZE)" \
    -DBITMAP_HELLO_MAINTAINER="$(cached BITMAP_HELLO_MAINTAINER)" \
    -DBITMAP_HELLO_HOMEPAGE="$(cached BITMAP_HELLO_HOMEPAGE)" > "$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "configuring the second build failed"; }
cmake --build "$again" -j "$("$sources/scripts/job-cap")" > "$scratch/build.log" 2>&1 || { cat "$scratch/build.log" >&2; fail "the second build failed"; }
second=$(make_package "$again")
if ! cmp "$package" "$second"; then
    # Which files differ, and how for the text ones, to start the search from.
    mkdir -p "$scratch/first" "$scratch/second"
    dpkg-deb -R "$package" "$scratch/first"
    dpkg-deb -R "$second" "$scratch/second"
    diff -r "$scratch/first" "$scratch/second" >&2 || true
    fail "two builds of the same sources gave different packages"
fi
echo "test_package: a second build in $again gave the same $(stat -c %s "$package") bytes"
# lintian cannot see the checked calls (none is needed, packaging/lintian-overrides says why);
# the compiler must still be asked for them.
if [ "$(cached CMAKE_BUILD_TYPE)" != Debug ] && [ "$(cached BITMAP_HELLO_SANITIZE)" != ON ]; then
    grep -q -- '-D_FORTIFY_SOURCE=2 .*app/main\.cpp"' "$again/compile_commands.json" ||
        fail "the program is not compiled with -D_FORTIFY_SOURCE=2"
fi

# The libraries the executable links, found by dpkg-shlibdeps, not listed by hand.
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libx11-6 libdbus-1-3 libstdc++6; do
    grep -q "\b$library\b" <<< "$depends" || fail "Depends lacks $library: $depends"
done

dpkg -i "$package" > /dev/null
installed=$(dpkg-query -L bitmap-hello)
# An empty list would make the check after removal pass on nothing.
grep -qx /usr/bin/bitmap-hello <<< "$installed" || fail "dpkg lists no /usr/bin/bitmap-hello: $installed"
entry=$(grep -x '/usr/share/applications/[^/]*\.desktop' <<< "$installed") || fail "the package has no desktop entry"
[ "$entry" = /usr/share/applications/bitmap-hello.desktop ] || fail "the package's desktop entries: $entry"
metainfo=$(grep -x '/usr/share/metainfo/[^/]*\.metainfo\.xml' <<< "$installed") || fail "the package has no software centre entry"
[ "$(wc -l <<< "$metainfo")" -eq 1 ] || fail "the package has more than one software centre entry: $metainfo"
check_installed_tree /usr "$(basename "$metainfo" .metainfo.xml)" || fail "the installed package is incomplete"

start_x_session || fail "no X session"

(cd / && exec bitmap-hello) &
program=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$program" | head -n 1) || true
[ -n "$window" ] || fail "the installed program showed no window"
[ "$(command -v bitmap-hello)" = /usr/bin/bitmap-hello ] || fail "bitmap-hello is not the installed one"

# Task bars match the window to the menu entry by its class, and show the icon it carries.
class=$(xprop -id "$window" WM_CLASS)
wm_class=$(desktop_value "$entry" StartupWMClass)
grep -q "\"$wm_class\"" <<< "$class" || fail "window class $class does not match StartupWMClass $wm_class"
# Read whole before matching: grep -q stops early, and the icons' dump is large enough that xprop
# then dies of SIGPIPE, which pipefail would report as a missing icon.
icons=$(xprop -id "$window" _NET_WM_ICON)
grep -q 'Icon (16 x 16)' <<< "$icons" || fail "the window carries no icon"

end_with_q "$program" "$window" || fail "q did not end the installed program as it should"
program=

dpkg -r bitmap-hello > /dev/null
dpkg-query -W -f='${Status}' bitmap-hello 2>/dev/null | grep -q 'install ok installed' &&
    fail "bitmap-hello is still installed after dpkg -r"
while read -r path; do
    [ -d "$path" ] && continue
    [ -e "$path" ] && fail "$path is left after removal"
done <<< "$installed"
echo "test_package: installed, ran and removed $(basename "$package")"
