#!/usr/bin/env python3
"""Checks the include graph of the tree against its layers.

Fails (exit 1) on:
  - an include that goes up the suite's library map: each library may use only those below it
    (settings, then data with the two low tool libraries, client, language, framework, plot,
    the tools, which never include each other, shell, app);
  - an include that goes up the service's layers: platform, core, net, transport, device,
    discovery, client, then the root wiring (the files in service/ itself);
  - a cycle between folders: folder A includes from folder B and B, through any path, from A.

Prints each offence as file:line: the include, and why. Standard library only; it reads the
files and resolves each quoted include the way the build does (the including file's folder,
then the folder the tree includes from, then the repository root), so system and Qt headers and
generated files (ui_*.h) are left out.

    scripts/check-layers.py [ROOT]
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
# The folders of product code; tests, benches and fuzz targets may reach into any layer.
PRODUCT_FOLDERS = ("common", "helper", "devicelink", "service", "suite", "sim", "tray", "helpviewer")

# The suite's libraries (suite/CMakeLists.txt), lowest first; a library may include only its own files and those of a
# lower rank. Longer prefixes first, so that the low tool libraries are found before their tool.
SUITE_LIBRARIES = [
    ("settings/", "settings", 1),
    ("data/", "data", 2),
    ("tools/tuner/program/", "tools/tuner/program", 2),
    ("tools/config/items/", "tools/config/items", 2),
    ("client/", "client", 3),
    ("language/", "language", 4),
    ("framework/", "framework", 5),
    ("plot/", "plot", 6),
    ("tools/", None, 7),  # tools/<tool>: one library per tool
    ("shell/", "shell", 8),
    ("app/", "app", 9),
]

# The service's layers, lowest first; the files directly in service/ are the root wiring.
SERVICE_LAYERS = ["platform", "core", "net", "transport", "device", "discovery", "client"]
SERVICE_ROOT_RANK = len(SERVICE_LAYERS)


def suite_library(path):
    """(library, rank) of a path relative to suite/, or None for files outside the map."""
    for prefix, name, rank in SUITE_LIBRARIES:
        if path.startswith(prefix):
            if name is None:
                parts = path.split("/")
                if len(parts) < 3:
                    return None
                name = "tools/" + parts[1]
            return name, rank
    return None


def service_layer(path):
    """(layer, rank) of a path relative to service/."""
    parts = path.split("/")
    if len(parts) == 1:
        return "root wiring", SERVICE_ROOT_RANK
    if parts[0] in SERVICE_LAYERS:
        return parts[0], SERVICE_LAYERS.index(parts[0])
    if parts[0] == "include":  # the library's public interface, set up by the root
        return "root wiring", SERVICE_ROOT_RANK
    return None


def unit_of(relative):
    """(tree, unit, rank) of a repository-relative path, or None outside both layered trees."""
    tree, _, rest = relative.partition("/")
    if tree == "suite":
        found = suite_library(rest)
    elif tree == "service":
        found = service_layer(rest)
    else:
        return None
    return (tree,) + found if found else None


def source_files(root):
    for top in PRODUCT_FOLDERS:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def resolve(root, relative, included):
    """The repository-relative path that an include names, or None (system or generated)."""
    tree = relative.split("/", 1)[0]
    for base in (os.path.dirname(relative), tree, ""):
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def read_includes(root, relative):
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def layer_offence(source_unit, target_unit):
    """Why an include from source_unit to target_unit goes up, or None when it may."""
    if not source_unit or not target_unit or source_unit[0] != target_unit[0]:
        return None
    tree, source_name, source_rank = source_unit
    _, target_name, target_rank = target_unit
    if source_name == target_name:
        return None
    # A tool includes its own low library (tools/tuner includes tools/tuner/program).
    if target_name.startswith(source_name + "/"):
        return None
    what = "library" if tree == "suite" else "layer"
    if target_rank > source_rank:
        return "%s %s includes from %s, above it" % (what, source_name, target_name)
    if target_rank == source_rank:
        return "%s %s includes from %s, beside it" % (what, source_name, target_name)
    return None


def folder_cycles(edges):
    """The strongly connected groups of more than one folder (Tarjan, iterative)."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return groups


# Folders that count as one in the cycle check. The simulator is one library whose sub-folders
# hold its command families (sim/language/, sim/motion/): the one command table and the
# controller's state in sim/ reach them all, and they use both.
WHOLE_FOLDERS = ("sim",)


def cycle_folder(path):
    """The folder of a file for the cycle check: its own, or the whole folder it belongs to."""
    folder = os.path.dirname(path)
    for whole in WHOLE_FOLDERS:
        if folder == whole or folder.startswith(whole + "/"):
            return whole
    return folder


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    offences = []
    edges = {}  # folder -> {folder: [(file, line, include)]}
    for relative in source_files(root):
        source_unit = unit_of(relative)
        source_folder = cycle_folder(relative)
        for number, included in read_includes(root, relative):
            target = resolve(root, relative, included)
            if target is None:
                continue
            why = layer_offence(source_unit, unit_of(target))
            if why:
                offences.append('%s:%d: #include "%s": %s' % (relative, number, included, why))
            target_folder = cycle_folder(target)
            if target_folder != source_folder:
                edges.setdefault(source_folder, {}).setdefault(target_folder, []).append(
                    (relative, number, included))

    for group in folder_cycles(edges):
        members = set(group)
        offences.append("folder include cycle between %s:" % ", ".join(group))
        for source_folder in group:
            for target_folder, uses in sorted(edges.get(source_folder, {}).items()):
                if target_folder in members:
                    for relative, number, included in uses:
                        offences.append('  %s:%d: #include "%s"' % (relative, number, included))

    for offence in offences:
        print(offence)
    if offences:
        print("check-layers: the includes above go against the layers (the suite's map is in "
              "suite/CMakeLists.txt, the service's at the top of this script)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
