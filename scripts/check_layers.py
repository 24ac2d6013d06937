#!/usr/bin/env python3
"""Checks that every folder depends only downward.

The "Layers" section of docs/architecture.md numbers the layers, lowest first, one line each (the
same list gives each library its layer in cmake/TsLayers.cmake):

    1. `platform/`, `sdk/`
    2. `registry/`, `drawing/`

A source file belongs to the longest folder of that list that holds it. Its quoted include lines may
name headers of its own layer or of a lower one; a header of a higher layer, a cycle of includes
between folders, a source file in no listed folder and a listed folder that does not exist all fail
the check. Exits 1 with one line per fault, 0 when the tree keeps to its layers.
"""

import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")
LAYER_LINE = re.compile(r"^(\d+)\.\s")
FOLDER = re.compile(r"`([\w./-]+)/`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
MAP = "docs/architecture.md"


def read_layers(document):
    """Returns {folder: layer} from the numbered lines of the document's Layers section."""
    layers = {}
    in_layout = False
    for line in document.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            in_layout = line.strip() == "## Layers"
            continue
        match = LAYER_LINE.match(line) if in_layout else None
        if not match:
            continue
        for folder in FOLDER.findall(line):
            if folder in layers:
                raise SystemExit(f"{MAP}: folder {folder}/ is listed twice")
            layers[folder] = int(match.group(1))
    if not layers:
        raise SystemExit(f"{MAP}: no numbered layers in the Layers section")
    return layers


def folder_of(path, layers):
    """The longest listed folder that holds `path`, or None."""
    parts = pathlib.PurePosixPath(path).parts[:-1]
    for length in range(len(parts), 0, -1):
        candidate = "/".join(parts[:length])
        if candidate in layers:
            return candidate
    return None


def tracked_sources():
    listing = subprocess.run(
        ["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True
    ).stdout.decode("utf-8")
    return sorted(p for p in listing.split("\0") if p.endswith(SOURCE_SUFFIXES))


def resolve(include, source, known):
    """The tracked path an include names: root-relative first, then beside the including file."""
    if include in known:
        return include
    beside = str(pathlib.PurePosixPath(source).parent / include)
    return beside if beside in known else None


def find_cycle(edges):
    """One cycle of the folder graph as a list of folders, or None."""
    state = {}

    def visit(node, trail):
        state[node] = "open"
        trail.append(node)
        for target in sorted(edges.get(node, ())):
            if state.get(target) == "open":
                return trail[trail.index(target):] + [target]
            if target not in state:
                cycle = visit(target, trail)
                if cycle:
                    return cycle
        state[node] = "done"
        trail.pop()
        return None

    for node in sorted(edges):
        if node not in state:
            cycle = visit(node, [])
            if cycle:
                return cycle
    return None


def main():
    layers = read_layers(ROOT / MAP)
    faults = [f"{MAP} lists {f}/, which does not exist" for f in layers if not (ROOT / f).is_dir()]
    sources = tracked_sources()
    known = set(sources)
    edges = {}
    for source in sources:
        folder = folder_of(source, layers)
        if folder is None:
            faults.append(f"{source}: in no folder of the layers in {MAP}")
            continue
        text = (ROOT / source).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            target = resolve(match.group(1), source, known) if match else None
            target_folder = folder_of(target, layers) if target else None
            if target_folder is None or target_folder == folder:
                continue
            if layers[target_folder] > layers[folder]:
                faults.append(
                    f"{source}:{number}: {folder}/ (layer {layers[folder]}) includes "
                    f"{target} from {target_folder}/ (layer {layers[target_folder]})"
                )
            edges.setdefault(folder, set()).add(target_folder)
    cycle = find_cycle(edges)
    if cycle:
        faults.append("folders include each other: " + " -> ".join(f + "/" for f in cycle))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"layers: {len(sources)} source files in {len(layers)} folders depend only downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
