#!/usr/bin/env python3
"""Prints the SVG of the app icon: the top of doll 10's card in the menu's own art, square.

Usage: icon.py MENU.svg SIZE
"""
import re
import sys
import xml.etree.ElementTree as ET

LABEL = "{http://www.inkscape.org/namespaces/inkscape}label"


def main():
    menu, size = sys.argv[1], int(sys.argv[2])
    tree = ET.parse(menu)
    root = tree.getroot()
    card = next(el for el in root.iter() if el.get(LABEL) == "doll10")
    x, y = (float(v) for v in re.findall(r"[-\d.]+", card.get("transform", "0 0"))[:2])
    width = float(next(el for el in card.iter() if el.tag.endswith("rect")).get("width"))
    root.set("viewBox", f"{x} {y} {width} {width}")
    root.set("width", str(size))
    root.set("height", str(size))
    ET.register_namespace("", "http://www.w3.org/2000/svg")
    ET.register_namespace("inkscape", "http://www.inkscape.org/namespaces/inkscape")
    sys.stdout.write(ET.tostring(root, encoding="unicode"))


if __name__ == "__main__":
    main()
