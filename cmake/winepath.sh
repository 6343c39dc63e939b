#!/bin/sh
# The Windows form of a path, as a program under wine sees it (the same
# prefix as wine-run.sh).
: "${WINEPREFIX:=${DESIGN_WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}}"
export WINEPREFIX
export WINEDEBUG=-all
exec winepath "$@"
