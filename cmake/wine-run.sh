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
# Wine maps data of its own at fixed addresses; with address-space
# randomisation the kernel now and then has put something there first, and
# the start fails ("failed to map the shared user data", exit status 1, about
# one start in a few hundred). A fixed layout never collides.
exec setarch "$(uname -m)" -R wine "$@"
