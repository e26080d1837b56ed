#!/usr/bin/env python3
"""Checks that the libraries stack one way and that portable code stays portable.

The layers, from the bottom: common, protocols, core, acquisition, views, readout, app
(the program). A file may include headers of its own layer and of the layers
below it; app/win, the shell's library, does not include the program's own
headers in app/. Files outside a win/ folder and outside app/ are portable: they
include neither <windows.h> nor any other Windows header; so do the drivers'
files outside their win/ folders and outside the frame's own folder, and the
files of setup/ and outside/ outside their win/ folders.

The views sit in one folder each (views/<view>/, its Windows half in
views/<view>/win/), with what more than one view uses in views/common/. A
view's portable half includes nothing of a win/ folder; its Windows half may
use the shell's pieces in app/win but nothing else of app/. A view includes
no other view's files: what views share goes through views/common/, which
includes no view's. The print-outs in views/print/ sit above the views: they
may include any view's files (their portable half only the portable ones).
Prints each offending include and exits with 1 when there is one.
"""
import pathlib
import re
import sys

LAYERS = ["common", "protocols", "core", "acquisition", "views", "readout", "app"]
WINDOWS_HEADERS = {"windows.h", "winsock2.h", "ws2tcpip.h", "wininet.h", "commctrl.h", "commdlg.h",
                   "shellapi.h", "shlobj.h", "setupapi.h", "ddeml.h", "dde.h", "mmsystem.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    top = path.parts[0]
    return LAYERS.index(top) if top in LAYERS else None


def view_faults(rel, n, inc):
    """The views' own rules for one include of rel (a file under views/)."""
    faults = []
    if len(rel.parts) < 3:
        return [f"{rel}:{n}: a view's file outside a view folder"]
    view = rel.parts[1]
    if "win" not in rel.parts and "win" in inc.parts[:-1]:
        faults.append(f"{rel}:{n}: the portable half of {view} includes the Windows half {inc}")
    # views/common includes views/common only; a view itself and views/common.
    # The print-outs (views/print) print every view and so reach each view's
    # print hook and column list; no view includes them.
    if (inc.parts[0] == "views" and len(inc.parts) > 2 and inc.parts[1] not in (view, "common")
            and view != "print"):
        faults.append(f"{rel}:{n}: {view} includes {inc} of the view {inc.parts[1]}")
    return faults


def main(root):
    root = pathlib.Path(root)
    faults = []
    for top in LAYERS:
        for f in sorted((root / top).rglob("*")):
            if f.suffix not in (".cpp", ".h"):
                continue
            rel = f.relative_to(root)
            own = layer_of(rel)
            portable = top != "app" and "win" not in rel.parts
            for n, line in enumerate(f.read_text(encoding="latin-1").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, name = m.groups()
                if kind == "<" and portable and name.lower() in WINDOWS_HEADERS:
                    faults.append(f"{rel}:{n}: portable file includes <{name}>")
                if kind == '"':
                    target = layer_of(pathlib.Path(name))
                    inc = pathlib.Path(name)
                    # A view's Windows half shows itself through the shell's
                    # pieces in app/win.
                    view_win_on_shell = (top == "views" and "win" in rel.parts
                                         and inc.parts[:2] == ("app", "win"))
                    if target is not None and target > own and not view_win_on_shell:
                        faults.append(f"{rel}:{n}: {top} includes {name} from the layer above it")
                    if top == "views":
                        faults += view_faults(rel, n, inc)
                    # app/win is the shell's library, below the program's own files.
                    if (rel.parts[:2] == ("app", "win") and inc.parts[0] == "app"
                            and inc.parts[1:2] != ("win",)):
                        faults.append(f"{rel}:{n}: app/win includes the program's {name}")
    # The drivers' portable halves: every folder under drivers/ but the
    # frame's own Windows files at drivers/frame/ and the win/ folders; the
    # installer's and the outside pieces' portable halves likewise.
    others = [f for top in ("drivers", "setup", "outside") for f in sorted((root / top).rglob("*"))]
    for f in others:
        rel = f.relative_to(root)
        if f.suffix not in (".cpp", ".h") or "win" in rel.parts or rel.parent == pathlib.Path("drivers/frame"):
            continue
        for n, line in enumerate(f.read_text(encoding="latin-1").splitlines(), 1):
            m = INCLUDE.match(line)
            if m and m.group(1) == "<" and m.group(2).lower() in WINDOWS_HEADERS:
                faults.append(f"{rel}:{n}: portable file includes <{m.group(2)}>")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]))
