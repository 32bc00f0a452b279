#!/usr/bin/env python3
"""How close each swatch comes to its chip on the doll: for each of the twelve dolls, reset so
nothing is worn over them, taps every swatch on the skin, the hair, the highlights and the eyes
(irises), renders through
the game's own renderer, and compares the mean colour of the tinted pixels with the chip's colour
(CIE76 colour difference, D65).

    tools/pack/swatch_delta.py BUILD_DIR [--content PACKED_DIR] [--dolls 1,5] [--rows]

Prints a Markdown summary per part (median over every doll and swatch, the worst with its doll
and swatch, and how many swatches exceed 10 and 25 on some doll), and with --rows each swatch's
median over the dolls. Needs dollhouse-script and ImageMagick's convert.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from looks import read_swatches  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DOLLS = tuple(range(1, 13))
# Part measured: the toolbar button that opens its category (a highlight swatch also shows the
# highlights of a doll who starts without them).
PARTS = {"skin": "skins", "hair": "hair_1", "highlights": "hair_2", "eyes": "eye_1"}
# Swatches 1 and 3 move every channel of any tinted pixel by at least 180 (-180 and +225,
# clamped): where their renders differ a long way is the part, whatever colour it is drawn in.
PROBES = (1, 3)
CROP = (100, 0, 360, 600)  # the doll's side of the 900 x 600 screen: x, y, w, h


def script(dolls, swatch_count):
    lines = ["settle"]
    for d in dolls:
        lines += [f"tap /doll{d}", "settle", "tap btns/del"]  # no garment or accessory over it
        for part, button in PARTS.items():
            lines.append(f"tap btns/{button}")
            for s in range(1, swatch_count + 1):
                lines += [f"tap brder/c_{s}", f"render d{d}_{part}_{s}.png"]
    return "\n".join(lines) + "\n"


def pixels(path):
    x, y, w, h = CROP
    raw = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                          "rgb:-"], check=True, capture_output=True).stdout
    return raw


def mask(a, b):
    """Pixels whose three channels all move a long way between the two probe swatches."""
    return [i for i in range(0, len(a), 3) if all(abs(a[i + c] - b[i + c]) > 120 for c in range(3))]


def lab(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    xyz = (0.4124 * r + 0.3576 * g + 0.1805 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
           0.0193 * r + 0.1192 * g + 0.9505 * b)
    white = (0.95047, 1.0, 1.08883)

    def f(t):
        return t ** (1 / 3) if t > (6 / 29) ** 3 else t / (3 * (6 / 29) ** 2) + 4 / 29
    fx, fy, fz = (f(v / w) for v, w in zip(xyz, white))
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def delta_e(rgb1, rgb2):
    return sum((p - q) ** 2 for p, q in zip(lab(rgb1), lab(rgb2))) ** 0.5


def measure(build, content, work, dolls):
    swatches = read_swatches(os.path.join(REPO, "content", "swatches.tsv"))
    with open(os.path.join(work, "measure.txt"), "w") as f:
        f.write(script(dolls, len(swatches)))
    subprocess.run([os.path.join(build, "tools", "script", "dollhouse-script"), "--content",
                    content, "--out", work, os.path.join(work, "measure.txt")], check=True)
    results = {part: {} for part in PARTS}  # part -> swatch -> [(dE, doll) per doll]
    for d in dolls:
        for part in PARTS:
            shots = {s: pixels(os.path.join(work, f"d{d}_{part}_{s}.png"))
                     for s in range(1, len(swatches) + 1)}
            where = mask(shots[PROBES[0]], shots[PROBES[1]])
            for s, rgb in enumerate(swatches, start=1):
                px = shots[s]
                mean = [sum(px[i + c] for i in where) / len(where) for c in range(3)]
                chip = [max(0, min(255, v)) for v in rgb]
                results[part].setdefault(s, []).append((delta_e(mean, chip), d))
    return results


def report(results, rows):
    out = ["| part | median ΔE | worst ΔE (doll, swatch) | swatches over 10 | over 25 |",
           "|---|---|---|---|---|"]
    for part, per_swatch in results.items():
        values = [v for vs in per_swatch.values() for v, _ in vs]
        (worst, doll), s = max((max(vs), s) for s, vs in per_swatch.items())
        over = lambda limit: sum(1 for vs in per_swatch.values() if max(vs)[0] > limit)  # noqa: E731
        out.append(f"| {part} | {statistics.median(values):.1f} | {worst:.1f} ({doll}, {s}) | "
                   f"{over(10)} | {over(25)} |")
    if rows:
        out += ["", "| swatch | " + " | ".join(results) + " |",
                "|---|" + "---|" * len(results)]
        for s in sorted(next(iter(results.values()))):
            cells = [f"{statistics.median(v for v, _ in results[p][s]):.1f}" for p in results]
            out.append(f"| {s} | " + " | ".join(cells) + " |")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("build", help="a build folder with dollhouse-script")
    ap.add_argument("--content", help="the packed packages (default: BUILD/content)")
    ap.add_argument("--dolls", default=",".join(map(str, DOLLS)),
                    help="which dolls, comma separated (default: all twelve)")
    ap.add_argument("--rows", action="store_true", help="also print every swatch's median")
    args = ap.parse_args()
    content = args.content or os.path.join(args.build, "content")
    dolls = [int(d) for d in args.dolls.split(",")]
    with tempfile.TemporaryDirectory() as work:
        print(report(measure(args.build, content, work, dolls), args.rows))


if __name__ == "__main__":
    main()
