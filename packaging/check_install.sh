#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install` and checks the installed tree.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
here=$(dirname "$0")
source "$here/installed_tree.sh"
prefix=$(mktemp -d /tmp/bitmap-hello-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" > /dev/null
check_installed_tree "$prefix"
