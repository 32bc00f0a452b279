#!/usr/bin/env python3
"""Previews of a package in a given state, for looking at the art with rsvg-convert.

    preview.py PACKAGE OUT.svg [STEP ...]

Clips show frame 1 unless a step says otherwise. Steps, applied in order (paths from the root):
    show PATH | hide PATH | frame PATH N | tint PATH R G B | move PATH DX | zoom PATH S
A tint is drawn as an additive offset per channel, like the game's.
"""

import sys

sys.dont_write_bytecode = True
import xml.etree.ElementTree as ET

from svgdoc import LABEL, PackError, el, q, write


def find(root, path):
    e = root
    for name in path.split("/"):
        e = _child(e, name)
        if e is None:
            raise PackError(f"no node '{path}'")
    return e


def _child(e, name):
    for c in e:
        if c.get(LABEL) == name:
            return c
        if c.get(LABEL) is None and c.tag == q("g"):
            found = _child(c, name)
            if found is not None:
                return found
    return None


def set_visible(e, on):
    style = [s for s in e.get("style", "").split(";") if s.strip() and "display" not in s]
    if not on:
        style.append("display:none")
    if style:
        e.set("style", ";".join(style))
    else:
        e.attrib.pop("style", None)


def transform_parts(e):
    t = e.get("transform", "")
    x = y = 0.0
    s = 1.0
    if "translate(" in t:
        x, y = (float(v) for v in t.split("translate(")[1].split(")")[0].replace(",", " ").split())
    if "scale(" in t:
        s = float(t.split("scale(")[1].split(")")[0].split()[0])
    return x, y, s


def set_transform(e, x, y, s):
    e.set("transform", f"translate({x:g} {y:g}) scale({s:g})")


def tint(e, offsets, defs):
    """Replaces the element's tint with the offsets, as an additive filter."""
    r, g, b = (int(v) / 255 for v in offsets)
    fid = f"preview-tint-{len(defs)}"
    defs.append(el("filter", {"id": fid, "color-interpolation-filters": "sRGB"},
                   el("feComponentTransfer", {},
                      *[el(f"feFunc{c}", {"type": "linear", "slope": 1, "intercept": v})
                        for c, v in zip("RGB", (r, g, b))])))
    e.set("filter", f"url(#{fid})")


def apply(root, steps, defs):
    # Nodes start with the tint their art gives them (data-tint), as in the game.
    for e in list(root.iter()):
        if e.get("data-tint") is not None:
            tint(e, e.get("data-tint").replace(",", " ").split(), defs)
    frames = {}
    i = 0
    while i < len(steps):
        op = steps[i]
        if op in ("show", "hide"):
            set_visible(find(root, steps[i + 1]), op == "show")
            i += 2
        elif op == "frame":
            frames[steps[i + 1]] = steps[i + 2]
            i += 3
        elif op == "tint":
            tint(find(root, steps[i + 1]), steps[i + 2:i + 5], defs)
            i += 5
        elif op == "move":
            e = find(root, steps[i + 1])
            x, y, s = transform_parts(e)
            set_transform(e, x + float(steps[i + 2]), y, s)
            i += 3
        elif op == "zoom":
            e = find(root, steps[i + 1])
            x, y, _ = transform_parts(e)
            set_transform(e, x, y, float(steps[i + 2]))
            i += 3
        else:
            raise PackError(f"unknown step '{op}'")
    for path, n in frames.items():
        for c in find(root, path):
            c.set("data-shown", "1" if c.get("data-frame") == n else "0")
    for c in root.iter():
        if c.get("data-frame") is not None and c.get("data-shown") is None:
            c.set("data-shown", "1" if c.get("data-frame") == "1" else "0")
    for c in list(root.iter()):
        if c.get("data-shown") == "0":
            set_visible(c, False)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        root = ET.parse(argv[0]).getroot()
        defs = root.find(q("defs"))
        apply(root, argv[2:], defs)
        write(argv[1], root)
    except (PackError, ET.ParseError, OSError, IndexError, ValueError) as err:
        print(f"preview: {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
