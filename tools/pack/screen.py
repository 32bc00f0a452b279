"""Assembles one doll's screen package: the doll, the palette, the toolbar and the background."""

import layout as L
from svgdoc import LABEL, PackError, clip, collect_defs, document, el, fmt, node, wrap
from tinting import SWAPPED_HAIR_BASE, firm_lines, sheen, tinted

# The thirteen categories in toolbar order: toolbar button, then the palette group members.
CATEGORIES = [
    ("hair_1", [f"hair0{n}" for n in range(1, 7)] + [f"bang0{n}" for n in range(1, 7)]),
    ("hair_2", ["hair_2_ok", "hair_2_del"]),
    ("eye_1", ["eye_1"]),
    ("eye_2", ["eye_2_ok", "eye_2_del"]),
    ("lips", [f"lips0{n}" for n in range(1, 6)]),
    ("dress_1", [f"dress_1_{n}" for n in range(1, 7)]),
    ("dress_2", [f"dress_2_{n}" for n in range(1, 7)]),
    ("dress_3", [f"dress_3_{n}" for n in range(1, 7)]),
    ("shoes", [f"shoes_{n}" for n in range(1, 7)]),
    ("socks", [f"socks_{n}" for n in range(1, 5)]),
    ("accs", [f"accs_{n}" for n in range(1, 7)]),
    ("skins", ["body"]),
    ("backs", ["bg"]),
]
# The category buttons' colours, by what they dress: hair, face, clothes, the doll's skin and scene.
TOOL_COLOURS = {"hair_1": "hair", "hair_2": "hair", "eye_1": "face", "eye_2": "face",
                "lips": "face", "skins": "scene", "backs": "scene"}
ACTIONS = ["del", "shuffle", "ok", "for_back", "photo", "minus", "plus"]
PHOTO_ONLY = ("for_back", "photo")
WEARABLES = ("dress_", "shoes_", "socks_", "accs_")  # palette buttons of things worn

# Profiles: hair model, shoe model, default outfit, default accessory.
PROFILES = {
    1: ("layered", "set", "top_and_bottom", 1),
    2: ("layered", "set", "one_piece", 1),
    3: ("swapped", "set", "one_piece", 1),
    4: ("swapped", "set", "one_piece", 2),
    5: ("swapped", "pair", "one_piece", 1),
}

# Parts of the doll that a thumbnail frames, in doll coordinates (x, y, w, h), unless the design
# group says otherwise with data-thumb.
THUMB = {
    "tops": (-80, 56, 160, 170), "bottoms": (-75, 170, 150, 290), "dresses": (-95, 56, 190, 380),
    "shoes": (-48, 405, 96, 60), "socks": (-45, 300, 90, 165), "accessories": (-80, -90, 160, 160),
    "hair": (-95, -90, 190, 260), "bangs": (-72, -84, 144, 130), "lips": (-20, 20, 40, 26),
    "eye": (-42, -17, 40, 34), "head": (-60, -70, 120, 140),
}


class Doll:
    """The drawing of one doll in its look: every design copied and painted in its colours."""

    def __init__(self, look, parts):
        self.look = look
        self.p = parts
        self.colours = look.colours
        self.clips = {}  # clipPaths the thumbnails need, by id

    def draw(self, part, path, colours=None):
        return self.p[part].drawing(path, colours or self.colours)

    def item(self, family, part, order, n, sub=None):
        d = self.look.design(order, n) if order else n
        name = f"{family}_{d}" + (f"/{sub}" if sub else "")
        return self.p[part].drawing(name, self.look.item_colours(part, n))

    def thumb_box(self, part, path, kind):
        t = self.p[part].attr(path, "data-thumb")
        if not t:
            return THUMB[kind]
        try:
            x, y, w, h = (float(v) for v in t.split())
        except ValueError:
            raise PackError(f"{self.p[part].path}: {path}: data-thumb '{t}' is not 'x y w h'") \
                from None
        if w <= 0 or h <= 0:
            raise PackError(f"{self.p[part].path}: {path}: data-thumb needs a positive size")
        return x, y, w, h

    # --- the hair, by model ---
    def hair_layer(self, kind, style, layer, colours=None):
        return self.draw("hair", f"{kind}_{style}/{layer}", colours)

    def on_base(self, part, path):
        """A drawing for the doll's own tinted nodes: its tinted roles in their dark base."""
        return self.draw(part, path, self.look.base)

    def hair_style(self, kind, n):
        return self.look.design("hair_order" if kind == "hair" else "bang_order", n)

    def layered_hair(self, kind, container, prefix):
        styles = [self.hair_style(kind, n) for n in range(1, 7)]
        tints = {"color": self.look.tint("hair"), "shades": None, "hl": self.look.tint("hl")}
        return node(container, *[
            tinted(clip(f"{prefix}_{layer}",
                        [self.hair_layer(kind, s, layer, self.look.base) for s in styles],
                        hidden=(layer == "hl" and not self.look.highlights)), tints[layer])
            for layer in ("color", "shades", "hl")
        ])

    def swapped_hair(self, kind, container):
        # One tinted node holds colour and shading (see tinting.py), unless this is a picture in
        # the doll's own colours.
        plain = self.look.plain
        base = self.colours if plain else {**self.look.base, "hair": SWAPPED_HAIR_BASE}
        alternatives = []
        for n in range(1, 7):
            s = self.hair_style(kind, n)
            shades = self.hair_layer(kind, s, "shades", base)
            gleam = [] if plain else sheen(self.hair_layer(kind, s, "hl"))
            alternatives.append(node(f"hair_{n}", *self.hair_layer(kind, s, "color", base),
                                     *(shades if plain else firm_lines(shades)), *gleam,
                                     hidden=n != 1))
        return tinted(node(container, *alternatives), self.look.tint("hair", base["hair"]))

    def swapped_highlights(self, kind, label):
        styles = [self.hair_style(kind, n) for n in range(1, 7)]
        return tinted(clip(label, [self.hair_layer(kind, s, "hl", self.look.base) for s in styles],
                           hidden=not self.look.highlights), self.look.tint("hl"))

    def marks(self):
        return [] if self.look.marks == "none" else self.draw("figure", f"marks_{self.look.marks}")

    # --- the whole doll ---
    def body(self, profile, origin_y=L.BODY_Y):
        """The doll's node, its origin at (BODY_X, origin_y) and her face's middle at FACE_Y."""
        hair_model, shoe_model, outfit, accessory = PROFILES[profile]
        lk = self.look
        face = lk.face
        if hair_model == "layered":
            back_hair = [self.layered_hair("hair", "hairs", "hair")]
            bangs = [self.layered_hair("bang", "bangs", "bang")]
        else:
            back_hair = [self.swapped_hair("hair", "hair"),
                         self.swapped_highlights("hair", "hair_hl")]
            bangs = [self.swapped_hair("bang", "bang"), self.swapped_highlights("bang", "bang_hl")]

        def shoe(n, side):
            return self.item("shoes", "shoes", "shoe_order", n, side)

        if shoe_model == "set":
            shoes = [node("shoes", *[node(f"shoes_{n}", *shoe(n, "left"), *shoe(n, "right"),
                                          hidden=n != 1) for n in range(1, 7)])]
        else:  # one clip per foot; frame 100 is bare feet
            shoes = [clip(label, [shoe(n, side) for n in range(1, 7)], empty=(100,))
                     for label, side in (("shoesa", "left"), ("shoesb", "right"))]

        def family(label, design, part, order, worn):
            return node(label, *[node(f"dress_{n}", *self.item(design, part, order, n),
                                      hidden=not (worn and n == 1)) for n in range(1, 7)])

        e = f"eyes_{face}"
        eyes = node(
            "eyes",
            *self.draw("figure", f"{e}/whites"),
            node("eye01", *self.on_base("figure", f"{e}/iris_left"), data_tint=lk.tint("eyes")),
            node("eye02", *self.on_base("figure", f"{e}/iris_right"), data_tint=lk.tint("eyes")),
            *self.draw("figure", f"{e}/iris_lines_left"),
            *self.draw("figure", f"{e}/iris_lines_right"),
            node("eyeshadow01", *self.on_base("figure", f"{e}/shadow_left"),
                 hidden=not lk.eyeshadow, data_tint=lk.tint("shadow")),
            node("eyeshadow02", *self.on_base("figure", f"{e}/shadow_right"),
                 hidden=not lk.eyeshadow, data_tint=lk.tint("shadow")),
            *self.draw("figure", f"eyes_{face}/lashes"),
        )
        return node("body", *lowered([
            *self.draw("figure", "ground"),  # the doll's shadow on the floor
            *back_hair,
            node("body", *self.on_base("figure", "skin/fill"), data_tint=lk.tint("skin")),
            *self.draw("figure", "skin/lines"),  # outlines and shading stay untinted
            node("pant", *self.on_base("figure", "pant"), data_tint=lk.tint("pant")),
            node("pant_1", *self.on_base("figure", "pant_1"), data_tint=lk.tint("pant")),
            node("socks", *[node(f"socks_{n}", *self.item("socks", "socks", None, n), hidden=True)
                            for n in range(1, 5)]),
            *shoes,
            # A one-piece goes over a top (a blouse under a pinafore) and hides a skirt.
            family("bottoms", "bottom", "bottoms", "bottom_order", outfit == "top_and_bottom"),
            family("tops", "top", "tops", "top_order", outfit == "top_and_bottom"),
            family("dress_3", "dress", "dresses", "dress_order", outfit == "one_piece"),
            node("head", *self.on_base("figure", "head/fill"), data_tint=lk.tint("skin")),
            *self.draw("figure", "head/lines"), *self.marks(),
            eyes,
            node("eyebrows", *self.draw("figure", f"brows_{face}")),
            clip("teeth", [self.draw("figure", f"teeth_{n}") for n in range(1, 6)]),
            clip("lips", [self.draw("figure", f"lips_{n}") for n in range(1, 6)]),
            *bangs,
            *[node(f"accs_{n}", *self.item("acc", "accessories", "acc_order", n),
                   hidden=n != accessory) for n in range(1, 7)],
        ], L.FACE_Y - origin_y), x=L.BODY_X, y=origin_y)


def lowered(children, dy):
    """The doll's parts moved dy down inside her node: a node by its own transform, plain drawing
    in a group."""
    if not dy:
        return children
    move = f"translate(0 {fmt(dy)})"
    out = []
    for c in children:
        if c.get(LABEL) is None:
            out.append(wrap([c], move))
        else:
            c.set("transform", " ".join(filter(None, (move, c.get("transform")))))
            out.append(c)
    return out


# --- buttons ------------------------------------------------------------------------------------

def face(w, h, style):
    """A button's face: a rounded card that every tap lands on."""
    fills = {"item": ("url(#ui-card)", "#e7a9c4"), "marker": ("url(#ui-card)", "#e7a9c4"),
             "action": ("url(#ui-action)", "#7d5aa6"), "hair": ("url(#ui-tool-hair)", "#b76e98"),
             "face": ("url(#ui-tool-face)", "#9a6ac0"),
             "clothes": ("url(#ui-tool-clothes)", "#5a8ab8"),
             "scene": ("url(#ui-tool-scene)", "#c08a50")}
    fill, stroke = fills[style]
    r = min(w, h) * 0.22
    return [el("rect", {"x": 1, "y": 2.5, "width": w - 2, "height": h - 2, "rx": r,
                        "fill": "#5a2a4a", "opacity": 0.18}),
            el("rect", {"x": 1, "y": 1, "width": w - 2, "height": h - 2, "rx": r, "fill": fill,
                        "stroke": stroke, "stroke-width": 1.5})]


def icon(parts, name, size):
    """A toolbar icon from ui.svg (drawn in a 40 x 40 box), centred on a button of `size`."""
    s = size / 48
    return [wrap(parts["ui"].drawing(name), f"translate({4 * s:.2f} {4 * s:.2f}) scale({s:.4f})")]


def thumb(clips, drawing, box, w, h, margin=0.86):
    """The drawing fitted into a w x h card and cut to it; cards of one size share a clip."""
    clip_id = f"thumb-clip-{w:.0f}x{h:.0f}"
    clips.setdefault(clip_id, el("clipPath", {"id": clip_id}, el("rect", {
        "x": 2, "y": 2, "width": round(w - 4, 2), "height": round(h - 4, 2),
        "rx": round(min(w, h) * 0.2, 2)})))
    return [wrap([wrap(drawing, L.fit(box, (0, 0, w, h), margin))], clip_path=f"url(#{clip_id})")]


def palette_buttons(doll):
    """Every palette group member, each a card with a picture of what it does."""
    lk, p = doll.look, doll.p
    face_n = lk.face
    head = doll.draw("figure", "head")
    skin = doll.draw("figure", "skin")
    badge = {"ok": p["ui"].drawing("badge_ok"), "del": p["ui"].drawing("badge_del")}

    def hair_pic(kind, n, with_hl=True):
        s = doll.hair_style(kind, n)
        pic = doll.hair_layer(kind, s, "color") + doll.hair_layer(kind, s, "shades")
        if with_hl:
            pic += doll.hair_layer(kind, s, "hl")
        return pic

    def eye_pic(with_shadow):
        e = f"eyes_{face_n}"
        pic = (doll.draw("figure", f"{e}/whites") + doll.draw("figure", f"{e}/iris_left") +
               doll.draw("figure", f"{e}/iris_lines_left"))
        if with_shadow:
            pic += doll.draw("figure", f"{e}/shadow_left")
        return pic + doll.draw("figure", f"{e}/lashes")

    def item_pic(design, part, order, n, kind, subs=(None,)):
        d = lk.design(order, n)
        box = doll.thumb_box(part, f"{design}_{d}", kind)
        pic = []
        for sub in subs:
            pic += doll.item(design, part, order, n, sub)
        return pic, box

    pictures = {}
    for n in range(1, 7):
        pictures[f"hair0{n}"] = (hair_pic("hair", n) + head, THUMB["hair"])
        pictures[f"bang0{n}"] = (head + hair_pic("bang", n), THUMB["bangs"])
        pictures[f"dress_1_{n}"] = item_pic("top", "tops", "top_order", n, "tops")
        pictures[f"dress_2_{n}"] = item_pic("bottom", "bottoms", "bottom_order", n, "bottoms")
        pictures[f"dress_3_{n}"] = item_pic("dress", "dresses", "dress_order", n, "dresses")
        pictures[f"shoes_{n}"] = item_pic("shoes", "shoes", "shoe_order", n, "shoes",
                                          ("left", "right"))
        pictures[f"accs_{n}"] = item_pic("acc", "accessories", "acc_order", n, "accessories")
    for n in range(1, 5):
        pictures[f"socks_{n}"] = (doll.item("socks", "socks", None, n),
                                  doll.thumb_box("socks", f"socks_{n}", "socks"))
    for n in range(1, 6):
        pictures[f"lips0{n}"] = (doll.draw("figure", f"teeth_{n}") +
                                 doll.draw("figure", f"lips_{n}"), THUMB["lips"])
    hl_pic = hair_pic("hair", 1) + head + hair_pic("bang", 1)
    plain = hair_pic("hair", 1, False) + head + hair_pic("bang", 1, False)
    pictures["hair_2_ok"] = (hl_pic, THUMB["hair"], "ok")
    pictures["hair_2_del"] = (plain, THUMB["hair"], "del")
    pictures["eye_2_ok"] = (eye_pic(True), THUMB["eye"], "ok")
    pictures["eye_2_del"] = (eye_pic(False), THUMB["eye"], "del")
    pictures["eye_1"] = (eye_pic(False), THUMB["eye"])
    pictures["body"] = (skin + head + doll.draw("figure", "pant") + doll.draw("figure", "pant_1"),
                        (-110, -70, 220, 540))
    pictures["bg"] = (doll.draw("backdrops", f"backdrop_{lk.backdrop}"), (0, 0, 900, 600))

    members = []
    for i, (_, names) in enumerate(CATEGORIES):
        boxes = L.item_grid(len(names))
        for name, (x, y, w, h) in zip(names, boxes):
            pic = pictures[name]
            style = "marker" if len(names) == 1 else "item"
            # Clothes are framed by their own bounds (data-thumb), so they may fill the card.
            margin = 0.96 if name == "bg" else 0.92 if name.startswith(WEARABLES) else 0.86
            content = face(w, h, style) + thumb(doll.clips, pic[0], pic[1], w, h, margin)
            if len(pic) > 2:
                content += [wrap(badge[pic[2]], f"translate({w - 30:.2f} {h - 30:.2f})")]
            members.append(node(name, *content, x=round(x, 2), y=round(y, 2), hidden=i != 0))
    return members


def swatch_face(rgb, size):
    colour = "#" + "".join(f"{max(0, min(255, v)):02x}" for v in rgb)
    r = size / 2
    return [el("circle", {"cx": r, "cy": r + 1.2, "r": r - 1, "fill": "#5a2a4a", "opacity": 0.2}),
            el("circle", {"cx": r, "cy": r, "r": r - 1, "fill": colour, "stroke": "#ffffff",
                          "stroke-width": 2}),
            el("ellipse", {"cx": r * 0.72, "cy": r * 0.6, "rx": r * 0.32, "ry": r * 0.2,
                           "fill": "#ffffff", "opacity": 0.35})]


def palette(doll, swatches):
    s = L.SWATCH
    sw = []
    for i, rgb in enumerate(swatches):
        r, c = divmod(i, s["columns"])
        sw.append(node(f"c_{i + 1}", *swatch_face(rgb, s["size"]),
                       x=s["x"] + c * s["pitch"], y=s["y"] + r * s["pitch"]))
    return node("brder", *doll.p["ui"].drawing("panel"), *palette_buttons(doll), *sw)


def toolbar(parts):
    buttons = []
    for i, (name, _) in enumerate(CATEGORIES):
        x, y = L.category_position(i)
        size = L.CATEGORY_SIZE
        style = TOOL_COLOURS.get(name, "clothes")
        buttons.append(node(name, *face(size, size, style), *icon(parts, f"tool_{name}", size),
                            x=x, y=y))
    for name in ACTIONS:
        x, y = L.ACTIONS[name]
        size = L.ACTION_SIZE
        buttons.append(node(name, *face(size, size, "action"),
                            *icon(parts, f"tool_{name}", size), x=x, y=y,
                            hidden=name in PHOTO_ONLY))
    return node("btns", *buttons)


def sound_toggle(parts):
    x, y = L.SOUND
    size = L.ACTION_SIZE
    return [node("_on", *face(size, size, "action"), *icon(parts, "sound_on", size), x=x, y=y),
            node("_stop", *face(size, size, "action"), *icon(parts, "sound_off", size), x=x, y=y,
                 hidden=True)]


SCREEN_CUT = "screen-cut"


def package(look, parts, swatches):
    doll = Doll(look, parts)
    brder = palette(doll, swatches)
    defs = collect_defs(parts.values())
    for c in sorted(doll.clips):
        defs.append(doll.clips[c])
    # A backdrop may be drawn past the screen's edges; the part past x 900 would lie over the
    # menu's strip on the desktop and be cut off in the browser, so it is cut off for both.
    defs.append(el("clipPath", {"id": SCREEN_CUT},
                   el("rect", {"x": 0, "y": 0, "width": L.SCREEN_W, "height": L.SCREEN_H})))
    backdrop = doll.draw("backdrops", f"backdrop_{look.backdrop}")
    return document(
        L.SCREEN_W, L.SCREEN_H,
        [defs,
         node("backs", wrap(backdrop, clip_path=f"url(#{SCREEN_CUT})")),
         doll.body(look.profile),
         brder,
         toolbar(parts),
         *sound_toggle(parts)],
        data_profile=look.profile,
    )
