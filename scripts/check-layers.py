#!/usr/bin/env python3
"""Checks the include graph of the tree against its layers (the map in layers.map).

Fails (exit 1) on:
  - a C++ file of product code that the map does not place: a top folder it does not name, a
    suite folder that is no library of it (suite/widgets/), a file directly in suite/ or
    suite/tools/, a service folder that is no layer;
  - an include that reaches a top folder (or a part of one) that its own top folder may not use,
    such as the simulator including a launcher header;
  - an include that goes up the suite's library map or the service's layers, or from one tool
    to another;
  - a cycle between folders: folder A includes from folder B and B, through any path, from A.

Every include is read, quoted or in angle brackets, and resolved as the build resolves it (the
including file's folder for quoted ones, then its top folder, the repository root and the
include folders the suite and the service export); an include that names no file of the tree
(system, Qt and generated headers) is left out.

The report shows each offending include first, one line each ("file:line: #include ...: why"),
then, for each folder cycle, the few lines of the cycle itself.

    scripts/check-layers.py [ROOT]
"""

import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
# Build output and hidden folders hold no sources of ours.
SKIPPED_FOLDERS = ("build",)
# Where the build lets code include from, after its own top folder and the repository root.
EXPORTED_INCLUDE_FOLDERS = ("suite", "service/include")
MAP_FILE = "layers.map"
# Folders that count as one in the cycle check. The simulator is one library whose sub-folders
# hold its command families (sim/language/, sim/motion/): the one command table and the
# controller's state in sim/ reach them all, and they use both.
WHOLE_FOLDERS = ("sim",)

Unit = collections.namedtuple("Unit", "tree name rank")


class LayerMap:
    """layers.map: the top folders with what each may use, the service's layers, the suite's
    libraries."""

    def __init__(self, path):
        self.top_uses = {}      # top folder -> paths it may include from besides itself
        self.free = set()       # folders that may include anything
        self.service = []       # the service's layers, lowest first
        self.suite = []         # (folder, rank, library), longest folder first
        with open(path, encoding="utf-8") as lines:
            for number, line in enumerate(lines, 1):
                words = line.split("#", 1)[0].split()
                if words:
                    self._take(path, number, words)
        self.suite.sort(key=lambda entry: -len(entry[0]))

    def _take(self, path, number, words):
        kind, rest = words[0], words[1:]
        if kind == "top" and rest:
            self.top_uses[rest[0]] = rest[1:]
        elif kind == "free":
            self.free.update(rest)
        elif kind == "service" and len(rest) == 1:
            self.service.append(rest[0])
        elif kind == "suite" and len(rest) == 3 and rest[0].isdigit():
            self.suite.append((rest[1], int(rest[0]), rest[2]))
        else:
            raise SystemExit("%s:%d: cannot read %r" % (path, number, " ".join(words)))

    def unit_of(self, relative):
        """The Unit of a product file, None for a free one, or the string why it is not placed."""
        parts = relative.split("/")
        top = parts[0] if len(parts) > 1 else ""
        if top in self.free:
            return None
        if top not in self.top_uses:
            return "its top folder %r is not in %s" % (top or "/", MAP_FILE)
        rest = parts[1:]
        if top == "suite":
            return self._suite_unit(rest)
        if top == "service":
            return self._service_unit(rest)
        return Unit(top, top, 0)

    def _suite_unit(self, rest):
        path = "/".join(rest)
        for folder, rank, _ in self.suite:
            if folder == "tools/*":
                if len(rest) >= 3 and rest[0] == "tools":
                    return Unit("suite", "tools/" + rest[1], rank)
            elif path.startswith(folder + "/"):
                return Unit("suite", folder, rank)
        return "suite/%s is in no library of %s" % ("/".join(rest[:-1]) or ".", MAP_FILE)

    def _service_unit(self, rest):
        layer = "root" if len(rest) == 1 or rest[0] == "include" else rest[0]
        if layer not in self.service:
            return "service/%s is no layer of %s" % (rest[0], MAP_FILE)
        return Unit("service", layer, self.service.index(layer))

    def may_use(self, source_top, target):
        """Whether code of source_top may include the repository-relative path target."""
        target_top = target.split("/", 1)[0]
        if target_top == source_top or source_top in self.free:
            return True
        return any(target == used or target.startswith(used + "/")
                   for used in self.top_uses.get(source_top, ()))


def layer_offence(source, target):
    """Why an include from one unit to another of the same tree goes up, or None when it may."""
    if source.tree != target.tree or source.name == target.name:
        return None
    # A tool includes its own low library (tools/tuner includes tools/tuner/program).
    if target.name.startswith(source.name + "/"):
        return None
    what = "library" if source.tree == "suite" else "layer"
    if target.rank > source.rank:
        return "%s %s includes from %s, above it" % (what, source.name, target.name)
    if target.rank == source.rank:
        return "%s %s includes from %s, beside it" % (what, source.name, target.name)
    return None


def source_files(root):
    for top in sorted(os.listdir(root)):
        if top.startswith(".") or top in SKIPPED_FOLDERS:
            continue
        if os.path.isfile(os.path.join(root, top)):
            if top.endswith(SOURCE_SUFFIXES):
                yield top
            continue
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = sorted(name for name in subfolders if not name.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def read_includes(root, relative):
    """(line, text as written, name, quoted) of every include of a file."""
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                quoted = match.group(1) is not None
                name = match.group(1) if quoted else match.group(2)
                written = '"%s"' % name if quoted else "<%s>" % name
                yield number, written, name, quoted


def resolve(root, relative, name, quoted):
    """The repository-relative path an include names, or None outside the tree."""
    top = relative.split("/", 1)[0]
    bases = [os.path.dirname(relative)] if quoted else []
    bases += [top, ""] + list(EXPORTED_INCLUDE_FOLDERS)
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, name))
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def cycle_folder(path):
    """The folder of a file for the cycle check: its own, or the whole folder it belongs to."""
    folder = os.path.dirname(path)
    for whole in WHOLE_FOLDERS:
        if folder == whole or folder.startswith(whole + "/"):
            return whole
    return folder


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


def shortest_path(edges, members, start, goal):
    """The folders from start to goal through members only (breadth first), both included."""
    before = {start: None}
    queue = collections.deque([start])
    while queue:
        folder = queue.popleft()
        if folder == goal:
            path = []
            while folder is not None:
                path.append(folder)
                folder = before[folder]
            return path[::-1]
        for following in sorted(edges.get(folder, ())):
            if following in members and following not in before:
                before[following] = folder
                queue.append(following)
    return [start, goal]


def describe_cycle(edges, group):
    """The include that closes a folder cycle (the edge with the fewest includes, most often the
    one that is wrong) as one line, and the cycle through it as a few lines."""
    members = set(group)
    inner = [(len(uses), source, target) for source in group
             for target, uses in edges.get(source, {}).items() if target in members]
    _, source, target = min(inner)
    loop = [source] + shortest_path(edges, members, target, source)
    relative, number, written = edges[source][target][0]
    closing = "%s:%d: #include %s: closes a folder cycle %s" % (
        relative, number, written, " -> ".join(loop))
    details = ["folder cycle %s:" % " -> ".join(loop)]
    for here, there in zip(loop, loop[1:]):
        uses = edges[here][there]
        more = " (and %d more)" % (len(uses) - 1) if len(uses) > 1 else ""
        details.append("  %s -> %s: %s:%d: #include %s%s" % (here, there, uses[0][0], uses[0][1],
                                                             uses[0][2], more))
    return closing, details


def check(root):
    """(offences, cycle details): one line per offending include or file, then the cycles."""
    layers = LayerMap(os.path.join(root, MAP_FILE))
    offences, edges = [], {}  # edges: folder -> {folder: [(file, line, include)]}
    for relative in source_files(root):
        unit = layers.unit_of(relative)
        if isinstance(unit, str):
            offences.append("%s: not placed by the layers: %s" % (relative, unit))
            continue
        top = relative.split("/", 1)[0]
        for number, written, name, quoted in read_includes(root, relative):
            target = resolve(root, relative, name, quoted)
            if target is None:
                continue
            why = None
            if unit is not None:
                target_unit = layers.unit_of(target)
                if not layers.may_use(top, target):
                    why = "%s may not include from %s" % (top, os.path.dirname(target))
                elif isinstance(target_unit, Unit):
                    why = layer_offence(unit, target_unit)
            if why:
                offences.append("%s:%d: #include %s: %s" % (relative, number, written, why))
            if unit is not None and cycle_folder(target) != cycle_folder(relative):
                edges.setdefault(cycle_folder(relative), {}).setdefault(
                    cycle_folder(target), []).append((relative, number, written))

    details = []
    for group in folder_cycles(edges):
        closing, lines = describe_cycle(edges, group)
        offences.append(closing)
        details.extend(lines)
    return offences, details


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    offences, details = check(root)
    for line in offences + details:
        print(line)
    if offences:
        print("check-layers: the includes above go against the layers (%s)" % MAP_FILE,
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
