#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, as the tests' emulator
# (CMAKE_CROSSCOMPILING_EMULATOR): a private Wine prefix, no Wine debug
# output, the library folders on WINEPATH (LZK_WINEPATH, set by
# scripts/test-windows.sh), and LF line ends (Windows writes CR LF).
set -o pipefail
export WINEPREFIX=${LZK_WINEPREFIX:-/tmp/lzk-wine-$(id -u)}
export WINEDEBUG=-all LANG=C.UTF-8
# No Mono or Gecko installer, no X display: the programs are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export WINEPATH=${LZK_WINEPATH:-}
wine "$@" | sed 's/\r$//'
