#!/usr/bin/env python3
"""End-to-end runs of the game's marks in the desktop window and of zooming with the wheel.
Each kind of mark shows around its control, and never in a saved picture; each notch of the
wheel over the stage is one tap on a zoom button. Usage:

    marks_in_window.py --game BIN --script BIN --work DIR SCENARIO

Scenarios: mark-open, mark-chosen, mark-on-show, wheel-zoom.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

from window_driver import WAIT, Failure, run_scenarios, same_picture, wait_until

# The game's marks are left out of the window for the other tests (window_driver.py).
MARKS_ON = {"DOLLHOUSE_WINDOW_MARKS": "on"}


def differing(a, b, box):
    """How many pixels of `box` (x, y, width, height) differ between two pictures by more than a
    rounding difference."""
    x, y, w, h = box
    crop = f"{w}x{h}+{x}+{y}"
    out = subprocess.run(["convert", "(", a, "-crop", crop, ")", "(", b, "-crop", crop, ")",
                          "-compose", "difference", "-composite", "-threshold", "3%",
                          "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True, timeout=WAIT).stdout
    return float(out or 0)


def around(point, half_w, half_h):
    return (point[0] - half_w, point[1] - half_h, 2 * half_w, 2 * half_h)


def marked_then_saved(s, path, box_of, moves=()):
    """After `moves`, the window shows the stage with a mark near `path` and nowhere far from
    it; the photo view's saved picture is the script driver's, mark-free."""
    s.start(GDK_BACKEND="nowhere", **MARKS_ON)  # no save dialog: saved into Pictures
    for move in moves:
        s.click(move)
    expected = s.expected()
    box = box_of(s.point(path))
    seen = []

    def marked():
        shot = s.screenshot(f"marked{s.shots}.png")
        seen[:] = [differing(shot, expected, box)]
        return shot if seen[0] > 40 else None
    s.park()
    try:
        shot = wait_until(f"a mark near {path}", marked)
    except Failure:
        raise Failure(f"no mark near {path} in {box}: {seen} pixels differ from the stage")
    # Far from the marks, the window is the stage.
    far = (20, 400, 60, 120)  # the zoom and reset buttons' column, never marked
    if differing(shot, expected, far) > 0:
        raise Failure("the window differs from the stage where nothing is marked")
    s.click("btns/ok")
    s.click("btns/photo")
    mine = os.path.join(s.pictures, "ph.jpg")
    wait_until("ph.jpg", lambda: os.path.exists(mine))
    theirs = os.path.join(s.script_saves(["permission granted"] + s.moves), "ph.jpg")
    if not same_picture(mine, theirs):
        raise Failure(f"{mine} is not the photo view's picture: a mark was saved in it")
    s.close()


def mark_open(s):
    """The toolbar button of the open category is underlined."""
    marked_then_saved(s, "btns/dress_1", lambda p: (p[0] - 35, p[1] + 15, 70, 30),
                      moves=["btns/dress_1"])


def mark_chosen(s):
    """The palette thumbnail of the top just worn is ringed."""
    marked_then_saved(s, "brder/dress_1_3", lambda p: around(p, 80, 110),
                      moves=["btns/dress_1", "brder/dress_1_3"])


def mark_on_show(s):
    """The menu card of the doll on show is ringed."""
    marked_then_saved(s, "/doll4", lambda p: around(p, 70, 95), moves=["/doll4"])


def wheel_zoom(s):
    """Over the stage each notch of the wheel up is one tap on zoom in, each notch down one on
    zoom out, past the zoom's bounds too (where its taps do nothing)."""
    s.start()
    s.shows_now()
    width, height = s.geometry()
    over_stage = (int(width * 0.2), int(height * 0.85))
    s.xdotool("mousemove", "--window", s.window, *over_stage)
    for button, taps in [("4", ["btns/plus"] * 5), ("5", ["btns/minus"] * 2),
                         ("5", ["btns/minus"] * 6)]:
        s.xdotool("mousemove", "--window", s.window, *over_stage)
        s.xdotool("click", "--repeat", len(taps), "--delay", "30", button)
        for tap in taps:
            s.move(f"tap {tap}")
        s.move("settle")
        s.shows_now()
    s.close()


SCENARIOS = {"mark-open": mark_open, "mark-chosen": mark_chosen, "mark-on-show": mark_on_show,
             "wheel-zoom": wheel_zoom}


if __name__ == "__main__":
    sys.exit(run_scenarios(SCENARIOS, {}))
