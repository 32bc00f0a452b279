#!/usr/bin/env python3
"""End-to-end runs of the desktop's save dialog in a real window: how it stands to the game's
window under a window manager, and the names it suggests. Usage:

    save_in_window.py --game BIN --script BIN --work DIR SCENARIO

Scenarios: dialog-above, save-names.
"""

import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree

from feel_in_window import WindowManager
from window_driver import Failure, above, run, run_scenarios, wait_until


def open_dialog(s):
    s.click("btns/photo")
    return wait_until("the save dialog", lambda: s.find_window("^Save picture$"))


def click_on_game(s, path):
    """A click on the control at `path` that is no move of the game's: it must tap nothing. The
    back button is the one to try, beside the dialog: its tap changes the whole stage."""
    s.xdotool("mousemove", "--window", s.window, *s.point(path))
    s.xdotool("click", "1")


def dialog_above(s):
    """Under openbox the dialog belongs to the game's window: transient for it and modal, so a
    click on the game leaves the dialog on top with the focus and taps nothing; once the dialog
    is gone the game takes taps again."""
    with WindowManager(s.display):
        s.start()
        s.click("btns/ok")
        s.shows_now()
        dialog = open_dialog(s)
        props = run(["xprop", "-id", dialog, "WM_TRANSIENT_FOR", "_NET_WM_STATE"], env=s.env)
        if f"window id # {int(s.window):#x}" not in props:
            raise Failure(f"the dialog is not transient for the game's window: {props}")
        if "_NET_WM_STATE_MODAL" not in props:
            raise Failure(f"the dialog is not modal: {props}")
        wait_until("the dialog with the focus", lambda: s.xdotool("getactivewindow").strip()
                   == dialog)
        click_on_game(s, "btns/for_back")

        def dialog_on_top():
            return (above(s, dialog, s.window)
                    and s.xdotool("getactivewindow").strip() == dialog)
        wait_until("the dialog on top with the focus", dialog_on_top)
        run(["import", "-window", "root", os.path.join(s.work, "dialog.png")], env=s.env)
        s.xdotool("key", "Escape")
        wait_until("the dialog to close", lambda: dialog not in s.visible_windows())
        s.shows_now()  # the click under the dialog tapped nothing
        s.click("btns/for_back")
        s.shows_now()
        s.close()


def save_names(s):
    """Each dialog suggests the first free name in the folder the last picture went to (the
    pictures folder at first): Return alone saves ph.jpg, then ph (2).jpg, and after a picture
    saved into another folder, the first free name there."""
    albums = os.path.join(s.home, "Albums")
    os.makedirs(albums)
    s.start()
    s.click("btns/ok")
    s.shows_now()

    def save(path, typed=None):
        dialog = open_dialog(s)
        s.xdotool("windowfocus", "--sync", dialog)
        if typed:
            s.xdotool("key", "ctrl+a")
            s.xdotool("type", typed)
        s.xdotool("key", "Return")
        # A suggestion that names a file already there asks first, and nothing is written.
        wait_until(path, lambda: os.path.exists(path))
        try:
            wait_until("the dialog to close", lambda: not s.find_window("^Save picture$"))
        except Failure:  # what the screen shows then, for whoever reads the failure
            run(["import", "-window", "root", os.path.join(s.work, "stuck.png")], env=s.env)
            raise

    save(os.path.join(s.pictures, "ph.jpg"))
    first = os.path.getmtime(os.path.join(s.pictures, "ph.jpg"))
    save(os.path.join(s.pictures, "ph (2).jpg"))
    save(os.path.join(albums, "mine.jpg"), typed=os.path.join(albums, "mine.jpg"))
    save(os.path.join(albums, "ph.jpg"))
    if sorted(os.listdir(s.pictures)) != ["ph (2).jpg", "ph.jpg"] or \
            sorted(os.listdir(albums)) != ["mine.jpg", "ph.jpg"]:
        raise Failure(f"saved {os.listdir(s.pictures)} and {os.listdir(albums)}")
    if os.path.getmtime(os.path.join(s.pictures, "ph.jpg")) != first:
        raise Failure("the first picture was written again")
    s.close()


SCENARIOS = {"dialog-above": dialog_above, "save-names": save_names}

if __name__ == "__main__":
    sys.exit(run_scenarios(SCENARIOS, {}))
