#!/usr/bin/env python3
"""Checks every #include of the game's own sources against the layering of docs/architecture.md
("Who may call whom"): the project's headers each layer may include, and the libraries it may
not. Prints one line per include that crosses the table, and exits 1 if there is any.

Usage: scripts/check-includes.py   (from anywhere in the checkout)
"""
import re
import subprocess
import sys
from pathlib import Path

CORE = ("platform", "platform/scene")
# Where a file lies -> the project's folders it may include (a header of the folder itself, not
# of a folder below it: platform/svg is not platform).
MAY_INCLUDE = {
    "app": ("app", "dressup", *CORE),
    "dressup": ("dressup", *CORE),
    "platform": CORE,
    "platform/scene": CORE,
    "platform/compose": ("platform/compose", *CORE),
    "platform/svg": ("platform/svg", *CORE),
    "platform/render": ("platform/render", "platform/compose", *CORE),
    "platform/headless": ("platform/headless", "platform/svg", "platform/render", "platform/compose", *CORE),
    "platform/sdl": ("platform/sdl", "platform/svg", "platform/render", "platform/compose", *CORE),
    "platform/web": ("platform/web", "platform/compose", *CORE),
}
# Single headers a layer may include besides its folders: the portable parts of the renderer
# (no cairo); the back ends construct the menu; the browser shares the structure pass of the
# reader and the letterbox.
PORTABLE_RENDER = ("platform/render/layers.h", "platform/render/tint.h")
MAY_ALSO = {
    "platform/compose": PORTABLE_RENDER,
    "platform/headless": ("app/doll_menu.h",),
    "platform/sdl": ("app/doll_menu.h",),
    "platform/web": ("app/doll_menu.h", "platform/svg/parse.h", "platform/svg/drawings.h",
                     "platform/svg/leaf_document.h", "platform/svg/package_rule.h",
                     "platform/svg/real.h", "platform/svg/text.h", "platform/svg/transform.h",
                     "platform/svg/style.h", "platform/svg/opacity.h", "platform/svg/background.h",
                     "platform/svg/image_header.h", "platform/svg/rule_table.h",
                     "platform/svg/style_rule.h",
                     *PORTABLE_RENDER, "platform/sdl/letterbox.h"),
}
# The program entry points build a port's bundle out of its back ends: they are the one place
# where the game's folder names a back end.
ENTRY_POINTS = {
    "app/main_desktop.cpp": ("platform/sdl", "platform/svg", "platform/render"),
    "platform/web/main.cpp": ("platform/headless",),
}
# Libraries (by the first part of their header's name) and who must never include them.
LIBRARIES = {
    "SDL": ("app", "dressup", "platform", "platform/scene", "platform/compose", "platform/svg",
            "platform/render", "platform/headless", "platform/web"),
    "gtk": ("app", "dressup", "platform", "platform/scene", "platform/compose", "platform/svg",
            "platform/render", "platform/headless", "platform/web"),
    "cairo": ("app", "dressup", "platform", "platform/scene", "platform/compose", "platform/web"),
    "librsvg": ("app", "dressup", "platform", "platform/scene", "platform/compose",
                "platform/render", "platform/web"),
    "turbojpeg": ("app", "dressup", "platform", "platform/scene", "platform/compose",
                  "platform/svg", "platform/web"),
    "pugixml": ("app", "dressup", "platform", "platform/scene", "platform/compose",
                "platform/render"),
    "emscripten": ("app", "dressup", "platform", "platform/scene", "platform/compose",
                   "platform/svg", "platform/render", "platform/headless", "platform/sdl"),
    "X11": ("app", "dressup", "platform", "platform/scene", "platform/compose", "platform/svg",
            "platform/render", "platform/headless", "platform/web"),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer a file lies in: platform/<back end> for files below platform/, else its top."""
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def crossings(path, text):
    layer = layer_of(path)
    allowed = MAY_INCLUDE.get(layer)
    if allowed is None:
        return  # tools, tests, benchmarks and the vendored code may include anything
    for number, line in enumerate(text.splitlines(), 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quoted, name = m.group(1) == '"', m.group(2)
        first = re.split(r"[/.]", name)[0]
        if not quoted or "/" not in name:
            never = LIBRARIES.get(first) or LIBRARIES.get(first.rstrip("-0123456789"))
            if never and layer in never:
                yield number, f"{layer} never includes {first} ({name})"
            continue
        if not any(name.startswith(p + "/") for p in ("app", "dressup", "platform")):
            continue  # a generated header beside the file
        target = layer_of(name)
        if target in allowed or name in MAY_ALSO.get(layer, ()):
            continue
        if target in ENTRY_POINTS.get(path, ()):
            continue
        yield number, f"{layer} may not include {name}"


def main():
    root = Path(__file__).resolve().parent.parent
    files = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard",
                            "*.cpp", "*.h"], cwd=root, capture_output=True, text=True,
                           check=True).stdout.split()
    found = 0
    for path in files:
        if not (root / path).is_file():
            continue
        for number, problem in crossings(path, (root / path).read_text(errors="replace")):
            print(f"{path}:{number}: {problem}")
            found += 1
    if found:
        print(f"check-includes: {found} includes cross the layers of docs/architecture.md")
        return 1
    print(f"check-includes: {len(files)} files keep to the layers of docs/architecture.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
