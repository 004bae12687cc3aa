#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, as CTest's
# CMAKE_CROSSCOMPILING_EMULATOR: the sysroot's MinGW, Qt and Firebird DLLs on
# Wine's path, the program's exit status kept, and the carriage returns of
# Windows' text output removed (CTest reads the lists of tests from it).
#   TALVERA_WINDOWS_SYSROOT  the sysroot scripts/windows.sh builds
#   WINEPREFIX               the Wine prefix (scripts/windows.sh sets its own)
set -uo pipefail
sysroot="${TALVERA_WINDOWS_SYSROOT:?TALVERA_WINDOWS_SYSROOT is not set}"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEPATH="$(winpath "$sysroot/mingw/bin");$(winpath "$sysroot/firebird");$(winpath "$sysroot/qt/bin")"
wine "$@" | tr -d '\r'
