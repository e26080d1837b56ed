#!/usr/bin/env python3
"""Lists the cycles between the modules of the program's libraries.

A module is a header with its source beside it (x.h and x.cpp); a source
without a header is a module of its own. Module a uses module b when a.h or
a.cpp includes b.h. Prints every strongly connected group of more than one
module, one line each with the folders it spans, so that a change can see the
cycles it adds or removes; then how many of them span more than one folder,
and the groups of folders that include each other round a circle.

    file_cycles.py [ROOT] [--portable]

Every layer and its Windows halves by default; --portable keeps to the
portable libraries (no win/ folder, no app/).
"""
import pathlib
import re
import sys

LAYERS = ["common", "protocols", "core", "acquisition", "views", "readout", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def modules(root, tops, portable):
    found = {}
    for top in tops:
        for f in sorted((root / top).rglob("*")):
            rel = f.relative_to(root)
            if f.suffix not in (".h", ".cpp") or (portable and "win" in rel.parts):
                continue
            found.setdefault(str(rel.with_suffix("")), []).append(f)
    return found


def strongly_connected(uses):
    """Tarjan's strongly connected components of more than one node."""
    index, low, stack, on, groups, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(uses[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(uses):
        if v not in index:
            visit(v)
    return sorted(groups)


def main(root, portable):
    root = pathlib.Path(root)
    tops = [t for t in LAYERS if not (portable and t == "app")]
    mods = modules(root, tops, portable)
    uses = {m: set() for m in mods}
    for m, files in mods.items():
        for f in files:
            for inc in INCLUDE.findall(f.read_text(encoding="latin-1")):
                target = str(pathlib.Path(inc).with_suffix(""))
                if target in mods and target != m:
                    uses[m].add(target)
    groups = strongly_connected(uses)
    across = 0
    for g in groups:
        folders = sorted({folder(m) for m in g})
        across += len(folders) > 1
        print(f"{len(g)} modules in {', '.join(folders)}: " + " <-> ".join(g))
    print(f"{len(groups)} cycles among {len(mods)} modules, {across} across folders")
    folder_uses = {folder(m): set() for m in mods}
    for m, targets in uses.items():
        folder_uses[folder(m)] |= {folder(t) for t in targets} - {folder(m)}
    folder_groups = strongly_connected(folder_uses)
    for g in folder_groups:
        print("folders: " + " <-> ".join(g))
    print(f"{len(folder_groups)} cycles among {len(folder_uses)} folders")
    return 0


def folder(module):
    return str(pathlib.Path(module).parent)


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--portable"]
    here = pathlib.Path(__file__).resolve().parents[2]
    sys.exit(main(args[0] if args else here, "--portable" in sys.argv[1:]))
