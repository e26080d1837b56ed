# Sourced by scripts/wine-session.sh and tools/wine/wine-run.sh, so that both
# pick the same Wine and the same prefix.
# Sets VT_WINE_BUILD to the build whose programs this Wine runs: "win" (the
# 32-bit deliverables) where the kernel starts 32-bit programs, otherwise
# "win64" (the same tree built for 64-bit Windows) with 64-bit Wine, reached
# through a "wine" shim first on the PATH. WINEPREFIX defaults to
# build/wineprefix-$VT_WINE_BUILD. VT_NO_WINE32=1 takes this host for one whose
# kernel cannot start 32-bit programs, so that that path can be tried anywhere.
wine_choice_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -z "${VT_WINE_BUILD:-}" ]; then
  if [ "${VT_NO_WINE32:-0}" != 1 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    export VT_WINE_BUILD=win
  else
    export VT_WINE_BUILD=win64
  fi
fi
if [ "$VT_WINE_BUILD" = win64 ]; then
  wine_choice_shims=$wine_choice_root/build/wine64-shims
  if [ ! -x "$wine_choice_shims/wine" ]; then
    mkdir -p "$wine_choice_shims"
    printf '#!/bin/sh\nexport WINELOADER=/usr/lib/wine/wine64\nexec /usr/lib/wine/wine64 "$@"\n' \
      >"$wine_choice_shims/wine"
    chmod +x "$wine_choice_shims/wine"
  fi
  case ":$PATH:" in *":$wine_choice_shims:"*) ;; *) export PATH=$wine_choice_shims:$PATH ;; esac
fi
export WINEPREFIX=${WINEPREFIX:-$wine_choice_root/build/wineprefix-$VT_WINE_BUILD}
