"""The per-doll table (content/dolls.tsv): each doll's profile and look."""

import copy
import csv
import io

from svgdoc import PackError, read_text

COLOUR_ROLES = ("skin", "hair", "hl", "eyes", "lips", "brows", "shadow", "pant")
MARKS = ("none", "freckles", "mole")  # a face's freckles or beauty mark (figure.svg: marks_*)
ORDERS = {"hair_order": 6, "bang_order": 6, "top_order": 6, "bottom_order": 6,
          "dress_order": 6, "shoe_order": 6, "acc_order": 6}
COLUMNS = ("doll", "profile", "name", *COLOUR_ROLES, "outfit", "trim", "backdrop", "face", "marks",
           *ORDERS, "eyeshadow", "highlights")

# Roles that the doll's own nodes draw on a dark neutral base, each node starting with the tint
# (data-tint) that lifts the base to the doll's colour. A swatch replaces that tint, and its
# offsets added to a near-black base show close to the colour its chip shows. The iris, small and
# mostly edge, is drawn on black, where a swatch shows its chip's own colour. The underwear,
# tinted by the shuffle alone, keeps a lighter base so that its seams, drawn inside it, still show.
TINT_BASE = {"skin": "#0c0c0c", "hair": "#101010", "hl": "#101010", "eyes": "#000000",
             "shadow": "#101010", "pant": "#3a3a3a"}

# Which colour of the outfit palette each family starts from, so that a doll's top and bottom
# of the same number differ.
FAMILY_SHIFT = {"tops": 0, "bottoms": 1, "dresses": 2, "shoes": 3, "socks": 1, "accessories": 2}


class Look:
    def __init__(self, row, where):
        self.where = where
        short = [c for c in COLUMNS if row.get(c) is None]
        if short:
            raise PackError(f"{where}: no value for {', '.join(short)}")
        self.doll = self._int(row, "doll", 1, 12)
        self.profile = self._int(row, "profile", 1, 5)
        self.name = row["name"]
        self.colours = {r: self._colour(row[r], r) for r in COLOUR_ROLES}
        self.outfit = [self._colour(c, "outfit") for c in row["outfit"].split(",")]
        self.trim = [self._colour(c, "trim") for c in row["trim"].split(",")]
        if len(self.outfit) < 3:
            raise PackError(f"{where}: outfit needs at least three colours")
        self.backdrop = self._int(row, "backdrop", 1, 12)
        self.face = self._int(row, "face", 1, 3)
        self.marks = row["marks"].strip()
        if self.marks not in MARKS:
            raise PackError(f"{where}: marks must be one of {', '.join(MARKS)}, not '{self.marks}'")
        self.orders = {k: self._order(row[k], k, n) for k, n in ORDERS.items()}
        self.eyeshadow = self._flag(row, "eyeshadow")
        self.highlights = self._flag(row, "highlights")
        self.plain = False  # every role in its own colour, no starting tints (untinted())
        self.base = {**self.colours, **TINT_BASE}

    def untinted(self):
        """The same look with every role drawn in its own colour and no starting tints: for
        pictures of the doll that are not her scene nodes (the menu's portraits)."""
        other = copy.copy(self)
        other.plain = True
        other.base = dict(self.colours)
        return other

    def tint(self, role, base=None):
        """The starting data-tint ("R G B") that lifts the role's base to the doll's colour, or
        None for a picture in the doll's own colours. `base` overrides the role's base colour."""
        if self.plain:
            return None
        own, under = rgb(self.colours[role]), rgb(base or self.base[role])
        return " ".join(str(a - b) for a, b in zip(own, under))

    def item_colours(self, family, n):
        """Colour roles for item n of a family: main and accent from the outfit's dark colours
        (a swatch's offsets then show close to its own colour), detail from the light trims."""
        k = FAMILY_SHIFT[family] + n - 1
        p, t = self.outfit, self.trim
        return {**self.colours, "main": p[k % len(p)], "accent": p[(k + 1) % len(p)],
                "detail": t[k % len(t)]}

    def design(self, order, n):
        """Which drawn design item n of a family shows on this doll."""
        return self.orders[order][n - 1]

    def _int(self, row, key, lo, hi):
        try:
            v = int(row[key])
        except (TypeError, ValueError):
            raise PackError(f"{self.where}: {key} '{row[key]}' is not a number") from None
        if not lo <= v <= hi:
            raise PackError(f"{self.where}: {key} {v} is outside {lo}..{hi}")
        return v

    def _colour(self, text, key):
        t = (text or "").strip().lower()
        if len(t) != 7 or t[0] != "#" or any(c not in "0123456789abcdef" for c in t[1:]):
            raise PackError(f"{self.where}: {key} '{text}' is not a #rrggbb colour")
        return t

    def _order(self, text, key, n):
        digits = [int(c) for c in (text or "") if c.isdigit()]
        if sorted(digits) != list(range(1, n + 1)):
            raise PackError(f"{self.where}: {key} '{text}' must list 1..{n} once each")
        return digits

    def _flag(self, row, key):
        v = row[key].strip()
        if v not in ("on", "off"):
            raise PackError(f"{self.where}: {key} must be on or off, not '{v}'")
        return v == "on"


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def read_looks(path):
    with io.StringIO(read_text(path), newline="") as f:
        lines = [l for l in f if l.strip() and not l.startswith("#")]
    reader = csv.DictReader(lines, delimiter="\t")
    missing = [c for c in COLUMNS if c not in (reader.fieldnames or [])]
    if missing:
        raise PackError(f"{path}: missing columns: {', '.join(missing)}")
    looks = [Look(row, f"{path}: doll row {i}") for i, row in enumerate(reader, start=1)]
    numbers = sorted(l.doll for l in looks)
    if numbers != list(range(1, 13)):
        raise PackError(f"{path}: needs one row for each doll 1..12, has {numbers}")
    used = {l.profile for l in looks}
    if used != {1, 2, 3, 4, 5}:
        raise PackError(f"{path}: every profile 1..5 must be used, got {sorted(used)}")
    return sorted(looks, key=lambda l: l.doll)


def read_swatches(path):
    """The 48 swatch offsets, (r, g, b) per swatch, from content/swatches.tsv."""
    rows = []
    try:
        for line in io.StringIO(read_text(path)):
            if line.strip() and not line.startswith("#"):
                n, r, g, b = (int(v) for v in line.split())
                rows.append((n, (r, g, b)))
    except ValueError as err:
        raise PackError(f"{path}: cannot read swatches: {err}") from None
    if [n for n, _ in rows] != list(range(1, 49)):
        raise PackError(f"{path}: needs swatches 1..48 in order")
    return [rgb for _, rgb in rows]
