#!/bin/bash
# Runs a Windows program of the cross build under wine64, in a wine prefix of
# the project's own (WINEPREFIX, by default ~/.cache/cep-atualiza-wine, made
# on first use), without wine's own chatter. The prefix draws no windows
# (wine's null graphics driver): programs still make them, and find each
# other's, without a display.
#
#   tools/wine-run.sh PROGRAM.exe [ARGUMENTS...]
#   tools/wine-run.sh --init       only make the prefix ready
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/cep-atualiza-wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Debian's wine64 keeps its loader out of the search path.
WINE64=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -f "$WINEPREFIX/.cep-ready" ]; then
  mkdir -p "$WINEPREFIX"
  "$WINE64" wineboot --init >/dev/null 2>&1 || true
  "$WINE64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver --wait || true
  touch "$WINEPREFIX/.cep-ready"
fi
[ "${1:-}" = --init ] && exit 0
exec "$WINE64" "$@"
