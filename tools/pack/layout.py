"""Where things sit on the 900 x 600 doll screen and the 1200 x 600 menu."""

SCREEN_W, SCREEN_H = 900, 600
MENU_W, MENU_H = 1200, 600

# Where the middle of the doll's face (the origin of the doll's art) is on screen at scale 1.
FACE_X, FACE_Y = 240, 118
# The doll's node origin, about which zoom scales her: high on her face, so that at scale 2 the
# top of every hair style and her chin stay on screen, and at scale 4 her eyes and mouth do. The
# art under it is moved down to match, so nothing moves at scale 1. The photo view moves the doll
# 210 to the right, to the middle of the screen.
BODY_X, BODY_Y = FACE_X, 22

# The palette panel on the right.
PANEL = (462, 8, 430, 584)
CATEGORY_SIZE = 52
ITEMS = (470, 142, 414, 252)  # x, y, w, h of the item buttons' area
SWATCH = dict(x=478, y=408, pitch=34, size=30, columns=12)

# The toolbar's category buttons: two rows across the top of the panel.
def category_position(i):
    row, col = divmod(i, 7)
    return 474 + col * 60 + row * 30, 18 + row * 60


# The toolbar's other buttons: a column on the left edge.
ACTIONS = {
    "minus": (12, 300), "plus": (12, 360), "del": (12, 420), "shuffle": (12, 480),
    "ok": (12, 540), "for_back": (12, 76), "photo": (12, 540),
}
SOUND = (12, 12)
ACTION_SIZE = 48


def item_grid(n):
    """Boxes (x, y, w, h) for n item buttons in the item area."""
    x0, y0, w, h = ITEMS
    if n == 1:
        s = 200
        return [(x0 + (w - s) / 2, y0 + (h - s) / 2, s, s)]
    cols = 6 if n > 6 else (2 if n in (2, 4) else 3)
    rows = (n + cols - 1) // cols
    gap = 8
    bw = (w - gap * (cols - 1)) / cols
    bh = min((h - gap * (rows - 1)) / rows, bw * (1.5 if n > 6 else 1.1 if n > 2 else 0.9))
    top = y0 + (h - (rows * bh + gap * (rows - 1))) / 2
    boxes = []
    for i in range(n):
        r, c = divmod(i, cols)
        in_row = min(cols, n - r * cols)
        left = x0 + (w - (in_row * bw + gap * (in_row - 1))) / 2
        boxes.append((left + c * (bw + gap), top + r * (bh + gap), bw, bh))
    return boxes


def fit(box, inner, margin=0.9):
    """Transform text that fits the doll-space rectangle `box` into the button-space `inner`."""
    bx, by, bw, bh = box
    ix, iy, iw, ih = inner
    s = min(iw / bw, ih / bh) * margin
    tx = ix + (iw - bw * s) / 2 - bx * s
    ty = iy + (ih - bh * s) / 2 - by * s
    return f"translate({tx:.2f} {ty:.2f}) scale({s:.4f})"
