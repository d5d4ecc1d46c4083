# Checks an installed tree of the program below PREFIX: the executable, the desktop entry (valid,
# and naming the executable and icon installed), the software centres' entry (valid, and naming
# that desktop entry), the icon files at every size, the manual page, the changelog and the
# copyright file.
# Sourced by the install test and the package test; prints what is wrong and returns 1.
# Usage: check_installed_tree PREFIX [ID]   (ID: the component id, which names the software centres' entry)

# The sizes the build installs, read from their one list in text/program_icon.h.
icon_header=$(dirname "${BASH_SOURCE[0]}")/../text/program_icon.h
read -r -a icon_sizes < <(sed -n 's/^inline constexpr int ProgramIconSizes\[\] = {\([0-9, ]*\)};$/\1/p' \
    "$icon_header" | tr -d ,)

# The value of KEY in the desktop entry FILE.
desktop_value() {
    sed -n "s/^$2=//p" "$1" | head -n 1
}

# Whether FILE is a PNG of SIZE x SIZE with 8-bit RGBA pixels.
png_is_rgba_square() {
    local file=$1 size=$2 header expected
    header=$(od -An -tx1 -N26 "$file" | tr -d ' \n')
    printf -v expected '89504e470d0a1a0a0000000d49484452%08x%08x0806' "$size" "$size"
    [ "$header" = "$expected" ]
}

check_installed_tree() {
    local prefix=$1 id=${2:-} faults=0 entry manual try_exec entries metainfo
    fault() { echo "installed tree: $*" >&2; faults=$((faults + 1)); }

    [ -x "$prefix/bin/bitmap-hello" ] || fault "no executable $prefix/bin/bitmap-hello"

    # The desktop entry has the window's own name; the software centres' entry is named by the
    # component id, which the build derives from its settings: without ID, the prefix's only one.
    if [ -z "$id" ]; then
        entries=("$prefix"/share/metainfo/*.metainfo.xml)
        if [ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ]; then
            id=$(basename "${entries[0]}" .metainfo.xml)
        else
            fault "not one software centre entry in $prefix/share/metainfo: ${entries[*]}"
        fi
    fi
    entry=$prefix/share/applications/bitmap-hello.desktop
    if [ -f "$entry" ]; then
        desktop-file-validate "$entry" >&2 || fault "$entry does not validate"
        [ "$(desktop_value "$entry" Exec)" = bitmap-hello ] || fault "$entry does not run bitmap-hello"
        # An empty TryExec would test the bin folder itself, which is always executable.
        try_exec=$(desktop_value "$entry" TryExec)
        [[ -n $try_exec && -x $prefix/bin/$try_exec ]] || fault "TryExec of $entry is not installed"
        [ "$(desktop_value "$entry" Icon)" = bitmap-hello ] || fault "$entry names another icon"
    else
        fault "no desktop entry $entry"
    fi

    metainfo=$prefix/share/metainfo/$id.metainfo.xml
    if [ -n "$id" ] && [ -f "$metainfo" ]; then
        appstreamcli validate --no-net "$metainfo" >&2 || fault "$metainfo does not validate"
        grep -q "<id>$id</id>" "$metainfo" || fault "$metainfo is not the component $id"
        grep -q "<launchable type=\"desktop-id\">bitmap-hello.desktop</launchable>" "$metainfo" ||
            fault "$metainfo does not launch bitmap-hello.desktop"
    else
        fault "no software centre entry $metainfo"
    fi

    [ ${#icon_sizes[@]} -gt 0 ] || fault "no ProgramIconSizes list in $icon_header"
    for size in "${icon_sizes[@]}"; do
        local icon=$prefix/share/icons/hicolor/${size}x${size}/apps/bitmap-hello.png
        if [ ! -f "$icon" ]; then
            fault "no icon $icon"
        elif ! png_is_rgba_square "$icon" "$size"; then
            fault "$icon is not an RGBA PNG of $size x $size"
        fi
    done

    manual=$prefix/share/man/man1/bitmap-hello.1.gz
    if [ -f "$manual" ]; then
        gzip -t "$manual" || fault "$manual is not gzip"
        local lint text
        lint=$(mandoc -Tlint -Wwarning "$manual" 2>&1) || fault "$manual: $lint"
        # Read whole: grep -q on a pipe may end zcat early, and pipefail would call that a fault.
        text=$(zcat "$manual") || fault "$manual does not decompress"
        for section in NAME SYNOPSIS DESCRIPTION KEYS 'EXIT STATUS' 'WITHOUT A DISPLAY'; do
            grep -qx "\\.SH \"\\?$section\"\\?" <<< "$text" || fault "$manual has no section $section"
        done
    else
        fault "no manual page $manual"
    fi

    local doc=$prefix/share/doc/bitmap-hello
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" ||
        fault "$doc/copyright is missing or not machine-readable"
    gzip -t "$doc/changelog.gz" || fault "$doc/changelog.gz is missing or not gzip"
    [ "$faults" -eq 0 ]
}
