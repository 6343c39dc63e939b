#!/bin/sh
# Runs a Windows program under wine with a prefix of the build's own, so
# tests never touch the user's ~/.wine and start quietly.
: "${WINEPREFIX:=${DESIGN_WINEPREFIX:-$HOME/.cache/design-wine}}"
export WINEPREFIX
export WINEDEBUG=-all
exec wine "$@"
