#!/bin/sh
# Runs a Windows program under wine with a prefix of the build's own (the
# build passes it in DESIGN_WINEPREFIX; else the checkout's build folder), so
# nothing touches the home folder and programs start quietly.
: "${WINEPREFIX:=${DESIGN_WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}}"
export WINEPREFIX
export WINEDEBUG=-all
# Wine's desktop integration would write menus and file types into the home
# folder when it makes the prefix.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
exec wine "$@"
