#!/bin/sh
# The Windows form of a path, as a program under wine sees it.
: "${WINEPREFIX:=${DESIGN_WINEPREFIX:-$HOME/.cache/design-wine}}"
export WINEPREFIX
export WINEDEBUG=-all
exec winepath "$@"
