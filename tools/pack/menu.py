"""The start menu: the holder for the doll screen and a grid of twelve doll portraits."""

import copy

import layout as L
from screen import Doll
from svgdoc import LABEL, document, el, node, wrap

CARD_W, CARD_H = 90, 138
PORTRAIT = (-106, -134, 212, 306)  # the doll's hair, crown to shoulders, in doll coordinates
SCENE_CROP = (150, 20, 180, 283)  # the part of the doll's backdrop behind her, in screen units


def card_position(n):
    r, c = divmod(n - 1, 3)
    return 910 + c * 96, 14 + r * 146


def flatten(elem):
    """A copy of a built doll as plain drawing: only what shows at start, with no node names."""
    e = copy.deepcopy(elem)
    _strip(e)
    return e


def _strip(e):
    for child in list(e):
        style = child.get("style", "")
        if "display:none" in style.replace(" ", ""):
            e.remove(child)
            continue
        if child.get("data-frame") not in (None, "1"):
            e.remove(child)
            continue
        _strip(child)
    for k in (LABEL, "data-clip", "data-frame"):
        e.attrib.pop(k, None)


def portrait(look, parts):
    # A picture, in doll coordinates: no starting tints, the face's middle at the origin.
    body = Doll(look.untinted(), parts).body(look.profile, origin_y=L.FACE_Y)
    body.attrib.pop("transform")
    drawing = flatten(body)
    clip_id = f"menu-card-{look.doll}"
    clip_path = el("clipPath", {"id": clip_id},
                   el("rect", {"x": 3, "y": 3, "width": CARD_W - 6, "height": CARD_H - 6,
                               "rx": 14}))
    scene = parts["backdrops"].drawing(f"backdrop_{look.backdrop}")
    inner = (3, 3, CARD_W - 6, CARD_H - 6)
    # The clip sits on an untransformed group: a clip is read in its group's own coordinates.
    return clip_path, wrap([wrap(scene, L.fit(SCENE_CROP, inner, 1.0)),
                            wrap([drawing], L.fit(PORTRAIT, (0, 3, CARD_W, CARD_H - 3), 1.0))],
                           clip_path=f"url(#{clip_id})")


def doll_button(look, parts):
    clip_path, picture = portrait(look, parts)
    x, y = card_position(look.doll)
    return clip_path, node(
        f"doll{look.doll}",
        el("rect", {"x": 0, "y": 3, "width": CARD_W, "height": CARD_H, "rx": 16,
                    "fill": "#4a1a3a", "opacity": 0.25}),
        el("rect", {"x": 0, "y": 0, "width": CARD_W, "height": CARD_H, "rx": 16,
                    "fill": "#ffffff"}),
        picture,
        el("rect", {"x": 3, "y": 3, "width": CARD_W - 6, "height": CARD_H - 6, "rx": 14,
                    "fill": "none", "stroke": "#ffffff", "stroke-width": 3}),
        x=x, y=y,
    )


def menu(looks, parts, defs):
    clips, buttons = zip(*(doll_button(l, parts) for l in looks))
    for c in clips:
        defs.append(c)
    return document(L.MENU_W, L.MENU_H, [
        defs,
        *parts["menu"].drawing("background"),
        node("screenHolder"),
        *buttons,
    ])
