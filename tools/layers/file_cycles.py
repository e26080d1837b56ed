#!/usr/bin/env python3
"""Lists the cycles between the modules of the portable libraries.

A module is a header with its source beside it (x.h and x.cpp). Module a uses
module b when a.h or a.cpp includes b.h. Prints every strongly connected group
of more than one module, one line each, so that a change can see the cycles it
adds or removes.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def modules(root, tops):
    found = {}
    for top in tops:
        for h in (root / top).rglob("*.h"):
            rel = h.relative_to(root)
            found[str(rel.with_suffix(""))] = [h] + [p for p in [h.with_suffix(".cpp")] if p.exists()]
    return found


def main(root, tops):
    root = pathlib.Path(root)
    mods = modules(root, tops)
    uses = {m: set() for m in mods}
    for m, files in mods.items():
        for f in files:
            for inc in INCLUDE.findall(f.read_text(encoding="latin-1")):
                target = str(pathlib.Path(inc).with_suffix(""))
                if target in mods and target != m:
                    uses[m].add(target)
    # Tarjan's strongly connected components.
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
    for v in sorted(mods):
        if v not in index:
            visit(v)
    for g in sorted(groups):
        print(" <-> ".join(g))
    print(f"{len(groups)} cycles among {len(mods)} modules")
    return 0


if __name__ == "__main__":
    here = pathlib.Path(__file__).resolve().parents[2]
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else here,
                  ["common", "core", "acquisition", "views", "readout"]))
