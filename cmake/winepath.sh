#!/bin/sh
# The Windows form of a path, as a program under wine sees it (the same
# prefix as wine-run.sh).
: "${WINEPREFIX:=${DESIGN_WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}}"
export WINEPREFIX
export WINEDEBUG=-all
# Wine's desktop integration would write menus and file types into the home
# folder when it makes the prefix.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
exec winepath "$@"
