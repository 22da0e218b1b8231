#!/usr/bin/python3
"""The code points down only: every quoted include of a file names a folder that the file's
folder may use, and every project target of a CMakeLists.txt links only targets of folders that
its own folder may use, with no circle among the targets. Fails with each edge against the
layers, and with each file or target in a folder that has no layer.

    common                                   -> (itself only: no Qt Gui in it)
    common/desktop                           -> common
    monitor/sip, calls, store, platform,     -> common
      broker
    monitor/app                              -> the five above, common
    monitor/ui                               -> app and below, common, common/desktop
    monitor (the programs, monitor/*.cpp)    -> every monitor folder, common, common/desktop
    importer/sources                         -> common, common/desktop (the browser for consent)
    importer/export                          -> sources, common
    importer/session                         -> export, sources, common
    importer/ui                              -> session, export, sources, common, common/desktop
    importer (the flat folder, the program)  -> every importer folder, common, common/desktop
    probe                                    -> common, common/desktop
    testkit                                  -> monitor/app and below, common
    tests, tools, bench                      -> anything

Each folder also uses itself. A layer's subfolders belong to it, except in a folder whose
subfolders are layers of their own (common, monitor, importer): there a new subfolder needs
rules here first.
"""
import os
import pathlib
import re
import sys

MONITOR_LOWER = ["monitor/sip", "monitor/calls", "monitor/store", "monitor/platform",
                 "monitor/broker"]
MONITOR = ["monitor/ui", "monitor/app", *MONITOR_LOWER]
IMPORTER = ["importer/ui", "importer/session", "importer/export", "importer/sources"]
USES = {
    "common": [],
    "common/desktop": ["common"],
    **{folder: ["common"] for folder in MONITOR_LOWER},
    "monitor/app": [*MONITOR_LOWER, "common"],
    "monitor/ui": ["monitor/app", *MONITOR_LOWER, "common", "common/desktop"],
    "monitor": [*MONITOR, "common", "common/desktop"],
    "importer/sources": ["common", "common/desktop"],
    "importer/export": ["importer/sources", "common"],
    "importer/session": ["importer/export", "importer/sources", "common"],
    "importer/ui": ["importer/session", "importer/export", "importer/sources", "common",
                    "common/desktop"],
    "importer": [*IMPORTER, "common", "common/desktop"],
    "probe": ["common", "common/desktop"],
    "testkit": ["monitor/app", *MONITOR_LOWER, "common"],
}
ANYTHING = ["tests", "tools", "bench"]
for folder in ANYTHING:
    USES[folder] = [*USES, *ANYTHING]
# Folders whose subfolders are layers of their own.
PARENTS = {a for a in USES for b in USES if b.startswith(a + "/")}
SOURCE_SUFFIXES = {".cpp", ".h", ".in"}


def layer_of(path: str) -> str:
    """The layer a project path (a file, or a folder's file) belongs to; a name outside USES
    when it belongs to none."""
    for layer in sorted(USES, key=len, reverse=True):
        if path.startswith(layer + "/"):
            if layer in PARENTS and "/" in path[len(layer) + 1:]:
                return path.rsplit("/", 1)[0]  # an unknown subfolder of a split folder
            return layer
    return path.rsplit("/", 1)[0] if "/" in path else path


def may_use(layer: str, used: str) -> bool:
    return used == layer or used in USES.get(layer, [])


def project_files(root: pathlib.Path, wanted):
    """The project's files that `wanted` takes, as (path, path relative to the root); build
    folders and hidden ones are left out."""
    for folder, subfolders, names in os.walk(root):
        top = pathlib.Path(folder) == root
        subfolders[:] = sorted(name for name in subfolders if not name.startswith(".") and
                               not (top and name.startswith("build")))
        for name in sorted(names):
            path = pathlib.Path(folder, name)
            if wanted(path):
                yield path, path.relative_to(root).as_posix()


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def check_includes(root: pathlib.Path, bad: list) -> int:
    edges = 0
    for source, relative in project_files(root, lambda p: p.suffix in SOURCE_SUFFIXES):
        layer = layer_of(relative)
        if layer not in USES:
            bad.append(f"{relative}: {layer} is in no layer (give it rules in layers_test.py)")
            continue
        for target in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
            if "/" not in target:
                continue  # a header of the folder itself, or one generated for it
            edges += 1
            used = layer_of(target)
            if not may_use(layer, used):
                bad.append(f"{relative}: includes {target} ({layer} may not use {used})")
    return edges


IDENTIFIER = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)[ \t]*\(")
BRACKET_OPEN = re.compile(r"\[(=*)\[")
UNQUOTED = re.compile(r'[^\s()#"]+')
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
                 "LINK_INTERFACE_LIBRARIES", "debug", "optimized", "general"}


def skip_bracket(text: str, i: int) -> int:
    """The index after a bracket text ([[...]], [=[...]=]) starting at i; i when none starts."""
    m = BRACKET_OPEN.match(text, i)
    if not m:
        return i
    end = text.find("]" + m.group(1) + "]", m.end())
    return len(text) if end < 0 else end + len(m.group(1)) + 2


def skip_comment(text: str, i: int) -> int:
    """The index after the comment starting with # at i (a line, or a bracket comment)."""
    after = skip_bracket(text, i + 1)
    if after != i + 1:
        return after
    end = text.find("\n", i)
    return len(text) if end < 0 else end


def arguments(text: str, i: int):
    """The unquoted and quoted arguments of a command whose "(" ended before i, and the index
    after its ")". Bracket arguments are left out: they are never target names."""
    args, depth = [], 1
    while i < len(text):
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "#":
            i = skip_comment(text, i)
        elif c == "[" and skip_bracket(text, i) != i:
            i = skip_bracket(text, i)
        elif c == '"':
            end = i + 1
            while end < len(text) and text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            args.append(text[i + 1:end])
            i = end + 1
        elif c == "(":
            depth += 1
            i += 1
        elif c == ")":
            depth -= 1
            i += 1
            if depth == 0:
                break
        else:
            m = UNQUOTED.match(text, i)
            args.append(m.group(0))
            i = m.end()
    return args, i


def commands(text: str):
    """Each command call of a CMake file, as (lower-case name, arguments)."""
    i = 0
    while i < len(text):
        if text[i] == "#":
            i = skip_comment(text, i)
            continue
        m = IDENTIFIER.match(text, i)
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            args, i = arguments(text, m.end())
            yield m.group(1).lower(), args
            continue
        i += 1


def named_targets(item: str):
    """The names a link item may give: itself, or each word inside a generator expression."""
    return re.findall(r"[\w.+-]+", item) if "$<" in item else [item]


def check_links(root: pathlib.Path, bad: list) -> int:
    layers = {}  # target -> layer of the CMakeLists.txt that makes it
    links = []   # (CMakeLists.txt, target, linked item)
    for cmake, relative in project_files(root, lambda p: p.name == "CMakeLists.txt"):
        folder_layer = layer_of(relative)
        for name, args in commands(cmake.read_text(encoding="utf-8", errors="replace")):
            if not args or "${" in args[0]:
                continue  # a target made inside a function: its name is not known here
            if name in ("add_library", "add_executable") and "IMPORTED" not in args:
                layers[args[0]] = folder_layer
                if folder_layer not in USES:
                    bad.append(f"{relative}: {args[0]} is made in {folder_layer}, which is in "
                               f"no layer (give it rules in layers_test.py)")
            elif name == "target_link_libraries":
                links += [(relative, args[0], item) for item in args[1:]
                          if item not in LINK_KEYWORDS]
    graph = {target: set() for target in layers}
    for relative, target, item in links:
        for linked in named_targets(item):
            if linked not in layers or target not in layers:
                continue  # a package's target, or a target not made here
            graph[target].add(linked)
            if not may_use(layers[target], layers[linked]):
                bad.append(f"{relative}: {target} links {linked} ({layers[target]} may not use "
                           f"{layers[linked]})")
    for circle in circles(graph):
        bad.append("link circle: " + " -> ".join(circle))
    return sum(len(edges) for edges in graph.values())


def circles(graph: dict):
    """One path around each circle of the graph (depth first, each circle reported once)."""
    found, state, path = [], {}, []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                found.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        path.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    bad = []
    includes = check_includes(root, bad)
    links = check_links(root, bad)
    for line in bad:
        print(line)
    print(f"layers_test: {includes} includes and {links} link edges checked, {len(bad)} against "
          f"the layers")
    return 1 if bad or includes == 0 or links == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
