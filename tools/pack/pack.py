#!/usr/bin/env python3
"""Packs the art sources under content/ into the game's packages: menu.svg and doll1..doll12.svg.

    pack.py --content CONTENT_DIR --out OUT_DIR

Same sources, same bytes. Problems in the sources are reported on stderr, naming the file, and
nothing is written over the previous packages.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when the build runs us
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from looks import read_looks, read_swatches  # noqa: E402
from menu import menu  # noqa: E402
from screen import package  # noqa: E402
from svgdoc import Part, PackError, collect_defs, write_all  # noqa: E402

PART_FILES = ("figure", "hair", "tops", "bottoms", "dresses", "shoes", "socks", "accessories",
              "backdrops", "ui", "menu")


def load_parts(art_dir):
    return {name: Part(os.path.join(art_dir, f"{name}.svg")) for name in PART_FILES}


def build(content_dir):
    """Every package as {file name: bytes}; raises PackError on a broken source."""
    parts = load_parts(os.path.join(content_dir, "art"))
    looks = read_looks(os.path.join(content_dir, "dolls.tsv"))
    swatches = read_swatches(os.path.join(content_dir, "swatches.tsv"))
    out = {f"doll{l.doll}.svg": package(l, parts, swatches) for l in looks}
    out["menu.svg"] = menu(looks, parts, collect_defs(parts.values()))
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description="Pack the doll art into screen packages.")
    ap.add_argument("--content", required=True, help="the content folder (dolls.tsv, art/)")
    ap.add_argument("--out", required=True, help="where the packages go")
    args = ap.parse_args(argv)
    try:
        packages = build(args.content)  # everything is built before anything is written
        os.makedirs(args.out, exist_ok=True)
        write_all({os.path.join(args.out, name): packages[name] for name in sorted(packages)})
    except OSError as err:
        print(f"pack: cannot create {args.out}: {err.strerror}", file=sys.stderr)
        return 1
    except PackError as err:
        print(f"pack: {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
