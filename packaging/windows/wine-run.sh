#!/usr/bin/env bash
# Runs a program of the Windows cross build under Wine, finding its DLLs in
# the dependency cache and the MinGW runtime: ctest's emulator for the Windows
# test build (CMAKE_CROSSCOMPILING_EMULATOR), usable by hand as well.
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The Wine prefix is build/windows/wineprefix unless WINEPREFIX names another.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$(cd "$here/../.." && pwd)/build/windows/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko into a new prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

deps=$("$here/build-dependencies.sh" prefix)
dirs=("$deps/bin" "$deps/lib")
for dll in libstdc++-6.dll libwinpthread-1.dll; do
  dirs+=("$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")")")
done
# Wine's search path is a Windows one; its drive Z: is the Unix root.
path=""
for dir in "${dirs[@]}"; do path+="Z:${dir//\//\\};"; done
export WINEPATH="$path${WINEPATH:-}"

case " $* " in
  *" --gtest_list_tests "*)
    # GoogleTest's discovery reads the list line by line and would keep each
    # line's CR, which Windows' text mode writes.
    set -o pipefail
    wine "$@" | tr -d '\r'
    ;;
  *) exec wine "$@" ;;
esac
