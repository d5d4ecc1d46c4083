#!/usr/bin/env bash
# Builds the Debian package from BUILD_DIR with CPack, installs it on this machine, checks what
# it installed, runs the installed program under a private Xvfb and openbox until q ends
# it, then removes the package and checks that nothing of it is left. Needs root.
# Usage: packaging/test_package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/installed_tree.sh"
source "$here/../scripts/x-session.sh"
build=$(cd "$1" && pwd)

fail() { echo "test_package: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' bitmap-hello 2>/dev/null | grep -q 'install ok installed'; then
    fail "bitmap-hello is installed already; this test would replace and remove it"
fi

rm -f "$build"/bitmap-hello_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
packages=("$build"/bitmap-hello_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no single package: ${packages[*]}"
package=${packages[0]}
echo "test_package: built $(basename "$package")"

# The libraries the executable links, found by dpkg-shlibdeps, not listed by hand.
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libx11-6 libdbus-1-3 libstdc++6; do
    grep -q "\b$library\b" <<< "$depends" || fail "Depends lacks $library: $depends"
done

program=
cleanup() {
    if [ -n "$program" ]; then kill "$program" 2> /dev/null || true; wait "$program" 2> /dev/null || true; fi
    stop_x_session
    if dpkg-query -W -f='${Status}' bitmap-hello 2>/dev/null | grep -q 'install ok installed'; then
        dpkg -r bitmap-hello > /dev/null || true
    fi
}
trap cleanup EXIT

dpkg -i "$package" > /dev/null
installed=$(dpkg-query -L bitmap-hello)
check_installed_tree /usr || fail "the installed package is incomplete"

start_x_session || fail "no X session"

(cd / && exec bitmap-hello) &
program=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$program" | head -n 1) || true
[ -n "$window" ] || fail "the installed program showed no window"
[ "$(command -v bitmap-hello)" = /usr/bin/bitmap-hello ] || fail "bitmap-hello is not the installed one"

# Task bars match the window to the menu entry by its class, and show the icon it carries.
class=$(xprop -id "$window" WM_CLASS)
wm_class=$(desktop_value /usr/share/applications/bitmap-hello.desktop StartupWMClass)
grep -q "\"$wm_class\"" <<< "$class" || fail "window class $class does not match StartupWMClass $wm_class"
# Read whole before matching: grep -q stops early, and the icons' dump is large enough that xprop
# then dies of SIGPIPE, which pipefail would report as a missing icon.
icons=$(xprop -id "$window" _NET_WM_ICON)
grep -q 'Icon (16 x 16)' <<< "$icons" || fail "the window carries no icon"

xdotool key --window "$window" q
status=0
for _ in $(seq 50); do kill -0 "$program" 2> /dev/null || break; sleep 0.1; done
kill -0 "$program" 2> /dev/null && fail "the installed program did not end on q"
wait "$program" || status=$?
program=
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"

dpkg -r bitmap-hello > /dev/null
dpkg-query -W -f='${Status}' bitmap-hello 2>/dev/null | grep -q 'install ok installed' &&
    fail "bitmap-hello is still installed after dpkg -r"
while read -r path; do
    [ -d "$path" ] && continue
    [ -e "$path" ] && fail "$path is left after removal"
done <<< "$installed"
echo "test_package: installed, ran and removed $(basename "$package")"
