#!/usr/bin/env python3
"""Checks that the libraries stack one way and that portable code stays portable.

The layers, from the bottom: common, protocols, core, acquisition, views,
readout, app (the program). A file may include headers of its own layer and
of the layers below it, never of a layer above: where a window needs a
higher layer (the channel set-up opens the bar display's limits, the menus
ask which views stand) the program installs a hook.

A subsystem is a folder of core/ or of views/ (core/shell, views/yt), or
one of the other layers as a whole (acquisition, readout). Its Windows half
is its win/ folder. Files outside a win/ folder and outside app/ are
portable: they include neither <windows.h> nor any other Windows header, nor
anything of a win/ folder but their own folder's platform half where a
posix/ twin stands beside it (the formula guard's inline half). A Windows half includes its own subsystem, the
portable halves of its layer and the layers below with their Windows halves,
but no other subsystem's Windows half of its own layer, except:
- the shell's Windows pieces (core/shell/win: the UI helpers, boxes, texts,
  hints, menus, status line), through which every window of the program
  shows itself;
- the views' common part (views/common/win: the view windows' table and
  classes, the scale dialogs), which every view's window uses;
- the print-outs (views/print/win) print every view and reach each view's
  print hook.

The views sit in one folder each (views/<view>/, its Windows half in
views/<view>/win/), with what more than one view uses in views/common/. A
view includes no other view's files: what views share goes through
views/common/, which includes no view's. The print-outs in views/print/ sit
above the views: they may include any view's files (their portable half only
the portable ones). app/ may include anything of the layers; nothing else
includes app/.

Every include of the layers names a file of the layers. The driver libraries
sit above them all: their portable halves build on common/ and protocols/
(what a driver and the program both read, such as the scanner's work record,
lives there), their Windows halves also on the acquisition's port, and the
program reaches a driver only through its exports. So no file of the layers,
app/ included, includes a driver's file, nor one of the other deliverables
and tools outside the layers (lancab/, setup/, scrubo/, outside/, tools/, ...).

The drivers' files outside their win/ folders and outside the frame's own
folder, and the files of setup/ and outside/ outside their win/ folders,
are portable too.
Prints each offending include and exits with 1 when there is one.
"""
import pathlib
import re
import sys

LAYERS = ["common", "protocols", "core", "acquisition", "views", "readout", "app"]
WINDOWS_HEADERS = {"windows.h", "winsock2.h", "ws2tcpip.h", "wininet.h", "commctrl.h", "commdlg.h",
                   "shellapi.h", "shlobj.h", "setupapi.h", "ddeml.h", "dde.h", "mmsystem.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Windows halves that the other subsystems' Windows halves of the same layer
# may include (see above).
SHARED_WINDOWS_HALVES = {"core/shell", "views/common"}


def layer_of(path):
    top = path.parts[0]
    return LAYERS.index(top) if top in LAYERS else None


def subsystem(path):
    if path.parts[0] in ("core", "views") and len(path.parts) > 2:
        return "/".join(path.parts[:2])
    return path.parts[0]


def windows_half(path):
    return "win" in path.parts[:-1]


def view_faults(rel, n, inc):
    """The views' own rules for one include of rel (a file under views/)."""
    faults = []
    if len(rel.parts) < 3:
        return [f"{rel}:{n}: a view's file outside a view folder"]
    view = rel.parts[1]
    # views/common includes views/common only; a view itself and views/common.
    # The print-outs (views/print) print every view and so reach each view's
    # print hook and column list; no view includes them.
    if (inc.parts[0] == "views" and len(inc.parts) > 2 and inc.parts[1] not in (view, "common")
            and view != "print"):
        faults.append(f"{rel}:{n}: {view} includes {inc} of the view {inc.parts[1]}")
    return faults


def platform_twin(root, rel, inc):
    """inc is rel's own folder's Windows half of a header with a posix/ twin."""
    return inc.parent == rel.parent / "win" and (root / rel.parent / "posix" / inc.name).exists()


def include_faults(root, rel, n, inc):
    """The layering rules for one quoted include of rel."""
    own, target = layer_of(rel), layer_of(inc)
    if target is None:
        if inc.parts[0] == "drivers":
            return [f"{rel}:{n}: {rel.parts[0]} includes {inc} of a driver library, which sits above the layers"]
        return [f"{rel}:{n}: {rel.parts[0]} includes {inc}, which belongs to no layer"]
    if target > own:
        return [f"{rel}:{n}: {rel.parts[0]} includes {inc} from the layer above it"]
    if rel.parts[0] == "app":
        return []
    faults = []
    if not windows_half(rel) and windows_half(inc) and not platform_twin(root, rel, inc):
        faults.append(f"{rel}:{n}: the portable file includes the Windows half {inc}")
    elif (windows_half(inc) and target == own and subsystem(inc) != subsystem(rel)
          and subsystem(inc) not in SHARED_WINDOWS_HALVES and subsystem(rel) != "views/print"):
        faults.append(f"{rel}:{n}: the Windows half of {subsystem(rel)} includes {inc}, "
                      f"the Windows half of {subsystem(inc)}")
    if rel.parts[0] == "views":
        faults += view_faults(rel, n, inc)
    return faults


def main(root):
    root = pathlib.Path(root)
    faults = []
    for top in LAYERS:
        for f in sorted((root / top).rglob("*")):
            if f.suffix not in (".cpp", ".h"):
                continue
            rel = f.relative_to(root)
            portable = top != "app" and not windows_half(rel)
            for n, line in enumerate(f.read_text(encoding="latin-1").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, name = m.groups()
                if kind == "<" and portable and name.lower() in WINDOWS_HEADERS:
                    faults.append(f"{rel}:{n}: portable file includes <{name}>")
                if kind == '"':
                    faults += include_faults(root, rel, n, pathlib.Path(name))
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
