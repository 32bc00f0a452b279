#!/usr/bin/env python3
"""End-to-end runs of what the desktop window adds around the game: the marks on the control
under the pointer or held down, keyboard play, full screen, notices after a save, the window's
icon and first frames, and its quiet and clear exits. Usage:

    feel_in_window.py --game BIN --script BIN --work DIR SCENARIO

Scenarios: hover, keyboard, full-screen, launch, renderer, sharp-first-frame, failed-save,
quiet-without-sound, no-display.
"""

import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree

from window_driver import (WAIT, Failure, image_size, run, run_scenarios, same_picture,
                           wait_until)


def changed_box(a, b):
    """The box (x, y, width, height) around the pixels that differ between two pictures of one
    size by more than a rounding difference; None when none do."""
    out = subprocess.run(["convert", a, b, "-compose", "difference", "-composite",
                          "-threshold", "3%", "-format", "%@", "info:"],
                         capture_output=True, text=True, timeout=WAIT).stdout
    size, x, y = out.split("+")
    w, h = map(int, size.split("x"))
    return (int(x), int(y), w, h) if w and h else None


def contains(box, point):
    x, y, w, h = box
    return x <= point[0] < x + w and y <= point[1] < y + h


def new_shot(s, before, name):
    """The next screenshot that differs from `before`."""
    return wait_until(f"the window to change ({name})",
                      lambda: (lambda shot: shot if changed_box(shot, before) else None)(
                          s.screenshot(name)))


def saved_picture(s, name):
    path = os.path.join(s.pictures, name)
    wait_until(name, lambda: os.path.exists(path))
    return path


def notice_shown(s, what):
    """Waits until the window differs from the stage by a notice alone: low over the stage, in
    the middle, narrower than the stage."""
    expected = s.expected()
    width, height = image_size(expected)
    seen = []

    def shown():
        box = changed_box(s.screenshot(f"{what}-notice.png"), expected)
        seen[:] = [box]
        if not box:
            return None
        x, y, w, h = box
        low, middle = y >= height * 0.8, abs(x + w / 2 - width / 2) <= 20
        return box if low and middle and w < width * 0.8 else None
    try:
        return wait_until(f"the {what} notice", shown)
    except Failure:
        raise Failure(f"no {what} notice: the window differed from the stage at {seen}")


def hover(s):
    """The control under the pointer, and the one held down, look different there and nowhere
    else; a release elsewhere taps nothing; pictures saved with the pointer over a control, or
    with a notice showing, hold neither."""
    s.start(GDK_BACKEND="nowhere")
    plain = s.shows_now()
    for path in ["btns/dress_2", "brder/c_17", "/doll4"]:
        at = s.point(path)
        s.xdotool("mousemove", "--window", s.window, *at)
        hovered = new_shot(s, plain, "hovered.png")
        s.xdotool("mousedown", "1")
        pressed = new_shot(s, hovered, "pressed.png")
        for what, shot in [("hover", hovered), ("press", pressed)]:
            x, y, w, h = changed_box(shot, plain)
            if not contains((x, y, w, h), at) or w > 160 or h > 220:
                raise Failure(f"the {what} mark on {path} at {at} changed {w}x{h}+{x}+{y}")
        # Released over nothing: no tap, and no mark left.
        s.xdotool("mousemove", "--window", s.window, 90, 200)
        s.xdotool("mouseup", "1")
        s.shows(plain)
    s.click("btns/ok")
    s.shows_now()
    s.click("btns/photo")  # the pointer stays on the button: hovered as the picture is taken
    first = saved_picture(s, "ph.jpg")
    s.park()
    notice_shown(s, "saved")
    s.click("btns/photo")  # taken as the notice goes
    second = saved_picture(s, "ph (2).jpg")
    taken = s.script_saves(["permission granted"] + s.moves)
    for mine, theirs in [(first, "ph.jpg"), (second, "ph (2).jpg")]:
        if not same_picture(mine, os.path.join(taken, theirs)):
            raise Failure(f"{mine} is not the photo view's picture")
    s.close()


def tab_to(s, path, key="Tab"):
    """Presses `key` until the focus ring is around the control at `path`."""
    target = s.point(path)
    base = s.expected()
    ring = changed_box(s.screenshot("focus.png"), base)
    for _ in range(200):
        s.xdotool("key", key)
        # The ring is all that differs from the stage; each press moves it.
        ring = wait_until("the ring to move", lambda: (
            lambda box: box if box and box != ring else None)(
                changed_box(s.screenshot("focus.png"), base)))
        if contains(ring, target) and ring[2] < 200 and ring[3] < 240:
            return
    raise Failure(f"{key} never reached {path}")


def tap_with(s, key, path):
    s.xdotool("key", key)
    s.move(f"tap {path}")
    s.move("settle")


def keyboard(s):
    """Tab, Shift+Tab and the arrows move a focus ring; Enter and Space tap through it. Played
    with the keyboard alone, the game reaches the same scene and saves the same picture as the
    same taps do."""
    s.start(GDK_BACKEND="nowhere")
    s.shows_now()
    s.park()  # marks come from the keys alone
    s.xdotool("windowfocus", "--sync", s.window)
    tab_to(s, "btns/dress_2")
    tap_with(s, "Return", "btns/dress_2")
    tab_to(s, "brder/dress_2_3")
    tap_with(s, "KP_Enter", "brder/dress_2_3")
    tab_to(s, "brder/c_17")
    # Within the swatch grid, the arrows go to the neighbours.
    for key, path in [("Right", "brder/c_18"), ("Left", "brder/c_17")]:
        before = s.screenshot("focus0.png")
        s.xdotool("key", key)
        box = changed_box(new_shot(s, before, "focus1.png"), s.expected())
        if not (box and contains(box, s.point(path))):
            raise Failure(f"{key} did not bring the ring to {path}: {box}")
    tap_with(s, "space", "brder/c_17")
    tab_to(s, "btns/ok", key="shift+Tab")
    tap_with(s, "Return", "btns/ok")
    tab_to(s, "btns/photo")
    tap_with(s, "Return", "btns/photo")
    saved = saved_picture(s, "ph.jpg")
    # A click on nothing puts the ring away: the window then shows the stage the taps built.
    s.xdotool("mousemove", "--window", s.window, 90, 200)
    s.xdotool("click", "1")
    s.shows_now()
    if not same_picture(saved, os.path.join(s.script_saves(["permission granted"] + s.moves),
                                            "ph.jpg")):
        raise Failure("the keyboard's picture is not the one the same taps save")
    s.close()


class WindowManager:
    """openbox, for what only a window manager does (full screen)."""

    def __init__(self, display):
        self.display = display

    def __enter__(self):
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL,
                                     env=dict(os.environ, DISPLAY=self.display.name))
        # A game started while openbox is still taking over the screen can be sent to a window
        # of openbox's that is gone by then: wait until openbox names itself on the screen.
        wait_until("openbox to manage the screen", self._managing)
        return self

    def _managing(self):
        env = dict(os.environ, DISPLAY=self.display.name)

        def prop(*args):
            done = subprocess.run(["xprop", *args], env=env, capture_output=True, text=True)
            return done.stdout if done.returncode == 0 else ""

        check = prop("-root", "_NET_SUPPORTING_WM_CHECK").split("#")
        return len(check) == 2 and "Openbox" in prop("-id", check[1].strip(), "_NET_WM_NAME")

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def full_screen(s):
    """F11 and Alt+Enter switch full screen on and off, Escape leaves it; Ctrl+Q quits with 0."""
    with WindowManager(s.display):
        s.start()
        s.shows_now()
        windowed = s.geometry()
        screen = (1280, 720)
        for on, off in [("F11", "F11"), ("alt+Return", "Escape")]:
            s.xdotool("windowfocus", "--sync", s.window)
            s.xdotool("key", on)
            wait_until(f"{on} to fill the screen", lambda: s.geometry() == screen)
            s.xdotool("key", off)
            wait_until(f"{off} to give the window back", lambda: s.geometry() == windowed)
        s.xdotool("key", "ctrl+q")
        status = s.game.wait(WAIT)
        if status != 0:
            raise Failure(f"Ctrl+Q ended the game with {status}")


def launch(s):
    """The window carries the game's icon and shows the menu in its very first frame."""
    s.start()
    first = s.screenshot("first.png")
    mean = float(run(["convert", first, "-format", "%[fx:mean]", "info:"]))
    if mean < 0.1:
        raise Failure(f"the first frame is black (mean {mean:.3f})")
    icon = run(["xprop", "-id", s.window, "_NET_WM_ICON"], env=s.env)
    if "Icon (128 x 128)" not in icon:
        raise Failure(f"no window icon: {icon[:200]}")
    s.close()


def renderer(s):
    """Xvfb cannot render directly, so the window draws with SDL's software renderer and OpenGL
    is never loaded; SDL_RENDER_DRIVER set by the user still wins."""
    for asked, loads_opengl in [(None, False), ("opengl", True)]:
        s.start(**({"SDL_RENDER_DRIVER": asked} if asked else {}))
        s.shows_now()
        with open(f"/proc/{s.game.pid}/maps") as f:
            loaded = "libGLX" in f.read()
        s.close()
        if loaded != loads_opengl:
            raise Failure(f"SDL_RENDER_DRIVER {asked or 'unset'}: OpenGL loaded: {loaded}")


def sharp_first_frame(s):
    """On a screen twice the stage's size the window opens at twice its size, and a doll's first
    frame there is as sharp as the frames after it."""
    s.start()
    stage_w, stage_h = image_size(s.expected())
    if s.geometry() != (2 * stage_w, 2 * stage_h):
        raise Failure(f"a {s.geometry()} window on a 2560x1440 screen")
    launch_shot = s.screenshot("launch.png")
    s.click("/doll3")
    doll3 = s.expected()

    def shows_doll3():
        shot = s.screenshot("first.png")
        small = os.path.join(s.work, "first-small.png")
        run(["convert", shot, "-resize", f"{stage_w}x{stage_h}!", small])
        result = subprocess.run(["compare", "-metric", "RMSE", small, doll3, "null:"],
                                capture_output=True, text=True, timeout=WAIT)
        error = float(result.stderr.split("(")[1].split(")")[0])
        return shot if error < 0.05 and changed_box(shot, launch_shot) else None
    first = wait_until("doll 3's screen", shows_doll3)
    time.sleep(1.5)
    later = s.screenshot("later.png")
    if not same_picture(first, later):
        raise Failure(f"doll 3's first frame ({first}) is not as sharp as a later one ({later})")
    s.close()


def failed_save(s):
    """A save that fails says so over the stage until the next tap; it is in no picture."""
    with open(os.path.join(s.home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_PICTURES_DIR="/proc/self"\n')  # a folder nobody, root included, can write in
    s.start(GDK_BACKEND="nowhere")
    s.shows_now()  # doll 10 is in: her buttons can be clicked
    s.click("btns/ok")
    s.shows_now()
    s.click("btns/photo")
    s.park()
    wait_until("word of the failure on stderr", lambda: "picture not saved" in s.log_text())
    notice_shown(s, "failed")
    s.click("_on")  # the next tap puts it away
    s.shows_now()
    s.close()


def quiet_without_sound(s):
    """With no audio device the game says so in one line, and nothing else."""
    s.start(SDL_AUDIODRIVER="alsa", AUDIODEV="no-such-device")
    s.shows_now()
    s.close()
    lines = s.log_text().splitlines()
    if lines != ["dollhouse: no audio device; playing silently"]:
        raise Failure(f"stderr was {lines}")


def no_display(s):
    """Without a display the game says so and ends with 1, instead of running unseen."""
    env = {k: v for k, v in s.env.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    result = subprocess.run([s.args.game], env=env, capture_output=True, text=True, timeout=WAIT)
    if result.returncode != 1 or result.stderr != \
            "dollhouse: no display (set DISPLAY or WAYLAND_DISPLAY)\n":
        raise Failure(f"exit {result.returncode}, stderr {result.stderr!r}")


SCENARIOS = {"hover": hover, "keyboard": keyboard, "full-screen": full_screen, "launch": launch,
             "renderer": renderer, "sharp-first-frame": sharp_first_frame,
             "failed-save": failed_save,
             "quiet-without-sound": quiet_without_sound, "no-display": no_display}

SCREENS = {"sharp-first-frame": "2560x1440x24"}


if __name__ == "__main__":
    sys.exit(run_scenarios(SCENARIOS, SCREENS))
