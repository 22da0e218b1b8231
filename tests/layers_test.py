#!/usr/bin/python3
"""The include graph of the code points down only: every quoted include of a folder's files
names a folder that the folder may use. Fails with each upward (or sideways) edge it finds.

    common          -> common
    common/desktop  -> common
    monitor/sip, monitor/calls, monitor/store, monitor/platform -> common (and themselves)
    monitor/app     -> the four above, common
    monitor/ui      -> app and below, common/desktop
    monitor/*.cpp   -> (the programs) anything of monitor, common
    importer, probe -> common, common/desktop (and themselves)
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
LOWER = ["monitor/sip", "monitor/calls", "monitor/store", "monitor/platform"]
ALLOWED = {
    "common/desktop": ["common"],
    "common": ["common"],
    **{folder: [folder, "common"] for folder in LOWER},
    "monitor/app": ["monitor/app", "common", *LOWER],
    "monitor/ui": ["monitor/ui", "monitor/app", "common", *LOWER],
    "monitor": ["monitor", "common"],
    "importer": ["importer", "common"],
    "probe": ["probe", "common"],
}
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path: str) -> str:
    """The most specific layer a project path belongs to."""
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if path == layer or path.startswith(layer + "/"):
            return layer
    return path.split("/", 1)[0]


def may_use(layer: str, target: str) -> bool:
    if layer == "common" and target.startswith("common/desktop/"):
        return False  # Qt Gui stays out of the Core-only library
    return any(target == a or target.startswith(a + "/") for a in ALLOWED[layer])


edges = 0
bad = []
for source in sorted(root.glob("**/*")):
    if source.suffix not in {".cpp", ".h", ".in"} or not source.is_file():
        continue
    relative = source.relative_to(root).as_posix()
    if relative.startswith(("build", "tests/", "testkit/", "tools/", "bench/", ".")):
        continue
    layer = folder_of(relative)
    if layer not in ALLOWED:
        continue
    for target in include.findall(source.read_text(encoding="utf-8")):
        if "/" not in target:
            continue  # a generated header of the folder itself
        edges += 1
        if not may_use(layer, target):
            bad.append(f"{relative}: includes {target} ({layer} may not use {folder_of(target)})")

for line in bad:
    print(line)
print(f"layers_test: {edges} includes checked, {len(bad)} against the layers")
sys.exit(1 if bad or edges == 0 else 0)
