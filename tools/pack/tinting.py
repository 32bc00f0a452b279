"""Drawing for the doll's tinted nodes: the helpers that keep shading readable under a tint.

A swatch adds its offsets to every pixel of a node and clamps, so inside one tinted node only
pixels darker than about 30 stay darker than the rest under the white swatch (+225), and only
pixels lighter than about 180 stay lighter under the black one (-180).
"""

# The single-layer (SwappedHair) dolls tint colour and shading together: a base a little above
# black, firm strand lines that stay dark under the white swatch, and a pale gleam in the
# highlight shapes, the only shading that still shows under the black one.
SWAPPED_HAIR_BASE = "#161616"


def firm_lines(drawing):
    """Strand and outline strokes made near-opaque, so they stay dark under a light swatch."""
    for e in drawing:
        for shape in e.iter():
            if shape.get("fill") == "none" and shape.get("stroke-opacity") is not None:
                shape.set("stroke-opacity", str(max(float(shape.get("stroke-opacity")), 0.75)))
    return drawing


def sheen(drawing):
    """The highlight shapes as a soft pale gleam (hair.svg's gradient `hair-sheen`)."""
    for e in drawing:
        for shape in e.iter():
            if shape.get("fill") is not None:
                shape.set("fill", "url(#hair-sheen)")
    return drawing


def tinted(group, tint):
    """The group with its starting tint, when it has one."""
    if tint is not None:
        group.set("data-tint", tint)
    return group
