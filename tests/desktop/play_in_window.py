#!/usr/bin/env python3
"""End-to-end runs of the desktop game in a real window.

Each run starts its own virtual X display (Xvfb), starts the game in it, plays it with xdotool and
checks what the window shows against the script driver's renders of the same moves: the desktop
must show exactly the stage that the game logic built. Sound is recorded with SDL's disk audio
driver. Usage:

    play_in_window.py --game BIN --script BIN --work DIR SCENARIO

Scenarios: play, resize, sound, no-audio, no-mixer, focus, save, save-without-dialog,
save-without-gtk (these two need DOLLHOUSE_HIDE_LIBRARY, the library that hides another), idle,
small-screen, and installed (which needs --build).
"""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree

from window_driver import (FRAME_BYTES, SAMPLE_RATE, WAIT, X11, Failure, above, image_size,
                           record, run, run_scenarios, same_picture, samples, wait_until)


def play(s):
    """Launch shows the menu with doll 10; a doll button switches the screen; a category and an
    item change the doll; closing the window ends the game cleanly."""
    s.start()
    launch = s.shows_now()
    shutil.copy(launch, os.path.join(s.args.work, "desktop.png"))  # for the docs
    s.click("/doll3")
    switched = s.shows_now()
    if same_picture(launch, switched):
        raise Failure("doll 3's screen looks like doll 10's")
    s.click("btns/dress_1")
    tops = s.shows_now()
    s.click("brder/dress_1_4")
    dressed = s.shows_now()
    if same_picture(tops, dressed):
        raise Failure("putting on top 4 changed nothing on the doll")
    s.close()


def resize(s):
    """At another window size the stage is letterboxed and clicks still land; back at full size
    the art is drawn sharp again at scale 1, not a stretched copy."""
    s.start()
    s.shows_now()
    s.xdotool("windowsize", "--sync", s.window, 700, 650)
    wait_until("the new size", lambda: s.geometry() == (700, 650))
    s.click("/doll5")
    # A hand over what a click would tap; something else over the bars beside the stage.
    with X11(s.display.name) as x11:
        over_button = x11.cursor()
        s.xdotool("mousemove", "--window", s.window, 350, 2)
        wait_until("the pointer over the bar", lambda: x11.cursor() != over_button)
        s.click("/doll5")
        wait_until("the hand over the button", lambda: x11.cursor() == over_button)
    s.xdotool("windowsize", "--sync", s.window, *s.stage_size)
    s.shows_now()
    s.close()


def sound(s):
    """The music is heard at launch, the sound toggle silences everything with exact zeros, and
    switching it back on brings the music back."""
    s.start()
    s.shows_now()
    start, end = record(s.audio, 1.0)
    if not any(samples(s.audio, start, end)):
        raise Failure("no music at launch")
    s.click("_on")
    s.shows_now()
    start, end = record(s.audio, 1.5)
    # The first few buffers may have been mixed before the click.
    quiet = samples(s.audio, start + SAMPLE_RATE * FRAME_BYTES // 2, end)
    if any(quiet):
        raise Failure(f"{sum(1 for v in quiet if v)} non-zero samples with the sound off")
    s.click("_stop")
    s.shows_now()
    record(s.audio, 0.5)
    start, end = record(s.audio, 1.0)
    if not any(samples(s.audio, start, end)):
        raise Failure("the music did not come back with the sound on")
    s.close()


def save(s):
    """The photo button opens the save dialog in the pictures folder with "ph.jpg"; while it is
    open a click on the game taps nothing and brings the dialog up, and once it is gone the game
    takes taps again; Return saves the picture of the photo view as a 900x600 JPEG, Escape saves
    nothing, and an existing file is replaced only after the dialog's question."""
    s.start()
    s.shows_now()
    s.click("btns/ok")
    s.shows_now()
    dialog = open_dialog(s)
    # The dialog is modal to the game: a click on the game, over the dialog, brings it up again.
    s.xdotool("windowraise", s.window)
    wait_until("the game over the dialog", lambda: above(s, s.window, dialog))
    s.xdotool("mousemove", "--window", s.window, *s.point("btns/for_back"))
    s.xdotool("click", "1")
    wait_until("the dialog brought up", lambda: above(s, dialog, s.window))
    s.shows_now()  # and the click tapped nothing: the back button's tap changes the whole stage
    taken = ["permission granted"] + s.moves
    s.xdotool("windowfocus", "--sync", dialog)
    s.xdotool("key", "Return")
    saved = os.path.join(s.pictures, "ph.jpg")
    wait_until("the saved picture", lambda: os.path.exists(saved))
    check_picture(saved)
    # The same picture the game logic takes at that tap (the desktop always grants storage).
    if not same_picture(saved, os.path.join(s.script_saves(taken), "ph.jpg")):
        raise Failure("the saved picture is not the photo view")
    if sorted(os.listdir(s.pictures)) != ["ph.jpg"]:
        raise Failure(f"stray files next to the picture: {os.listdir(s.pictures)}")
    wait_until("the dialog to close", lambda: dialog not in s.visible_windows())
    s.click("btns/for_back")
    s.shows_now()
    s.click("btns/ok")

    # Cancel: the dialog goes, and nothing is written.
    with open(saved, "wb") as f:
        f.write(b"older picture")
    dialog = open_dialog(s)
    s.xdotool("windowfocus", "--sync", dialog)
    s.xdotool("key", "Escape")
    wait_until("the dialog to close", lambda: dialog not in s.visible_windows())
    if sorted(os.listdir(s.pictures)) != ["ph.jpg"] or read(saved) != b"older picture":
        raise Failure("a cancelled save wrote something")

    # Replacing: the name of a file already there (the dialog suggests a free one), then Return
    # brings the dialog's question first; a second Return replaces the file.
    dialog = open_dialog(s)
    s.xdotool("windowfocus", "--sync", dialog)
    s.xdotool("key", "ctrl+a")
    s.xdotool("type", "ph.jpg")
    before = s.visible_windows()
    s.xdotool("key", "Return")
    question = wait_until("the question", lambda: s.visible_windows() - before)
    if read(saved) != b"older picture":
        raise Failure("the file was replaced before the question was answered")
    s.xdotool("windowfocus", "--sync", next(iter(question)))
    s.xdotool("key", "Return")
    wait_until("the replaced picture", lambda: read(saved) != b"older picture")
    check_picture(saved)
    s.close()


def open_dialog(s):
    """Taps the photo button and moves the dialog out of the game's way (there is no window
    manager to place it)."""
    s.click("btns/photo")
    dialog = wait_until("the save dialog", lambda: s.find_window("^Save picture$"))
    s.xdotool("windowmove", "--sync", dialog, 0, 700)
    return dialog


def read(path):
    with open(path, "rb") as f:
        return f.read()


def save_without_dialog(s, **no_dialog):
    """Where GTK cannot start, each save goes into the pictures folder under a new name."""
    s.start(**(no_dialog or {"GDK_BACKEND": "nowhere"}))
    s.shows_now()
    s.click("btns/ok")
    s.click("btns/photo")
    s.click("btns/photo")
    for name in ["ph.jpg", "ph (2).jpg"]:
        path = os.path.join(s.pictures, name)
        wait_until(name, lambda: os.path.exists(path))
        check_picture(path)
    s.close()


def save_without_gtk(s):
    """Where GTK cannot be loaded at all, the saves go the same way, and stderr says why."""
    save_without_dialog(s, LD_PRELOAD=os.environ["DOLLHOUSE_HIDE_LIBRARY"],
                        DOLLHOUSE_HIDDEN="libgtk-3")
    if "cannot load GTK" not in s.log_text():
        raise Failure(f"no word of the missing GTK: {s.log_text()}")


def check_picture(path):
    kind = run(["identify", "-format", "%m %w %h", path])
    if kind != "JPEG 900 600":
        raise Failure(f"{path} is {kind}, not a 900x600 JPEG")


def idle(s):
    """With nothing happening the game uses (almost) no CPU; SIGTERM ends it cleanly."""
    s.start()
    s.shows_now()
    time.sleep(1)
    ticks = os.sysconf("SC_CLK_TCK")

    def cpu_seconds():
        with open(f"/proc/{s.game.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime

    before, started = cpu_seconds(), time.monotonic()
    time.sleep(5)
    used = (cpu_seconds() - before) / (time.monotonic() - started)
    print(f"idle CPU: {used * 100:.2f} %")
    if used > 0.02:
        raise Failure(f"the idle game used {used * 100:.1f} % CPU")
    s.game.send_signal(signal.SIGTERM)
    if s.game.wait(WAIT) != 0:
        raise Failure(f"the game ended with {s.game.returncode} on SIGTERM")


def no_audio(s, **missing):
    """Without an audio device the game runs silent, and plays on as usual."""
    s.start(**(missing or {"SDL_AUDIODRIVER": "none"}))
    s.shows_now()
    s.click("/doll7")
    s.click("_on")
    s.shows_now()
    if "playing silently" not in s.log_text():
        raise Failure(f"no word of the missing audio: {s.log_text()}")
    s.close()


def no_mixer(s):
    """Where SDL_mixer cannot be loaded at all, the same, and stderr says why."""
    no_audio(s, LD_PRELOAD=os.environ["DOLLHOUSE_HIDE_LIBRARY"], DOLLHOUSE_HIDDEN="libSDL2_mixer")
    if "cannot load SDL_mixer" not in s.log_text():
        raise Failure(f"no word of the missing SDL_mixer: {s.log_text()}")


def until_heard(audio, heard):
    """Records whole seconds of sound until one is heard (or silent), for as long as a wait may
    take: a loaded machine may take its time to pass a focus change on to the game."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        start, end = record(audio, 1.0)
        if any(samples(audio, start, end)) == heard:
            return True
    return False


def focus(s):
    """Another window taking the focus silences the game; getting it back brings the music back."""
    s.start()
    s.shows_now()
    other = subprocess.Popen(["xeyes", "-display", s.display.name], stderr=subprocess.DEVNULL)
    try:
        eyes = wait_until("another window", lambda: s.find_window("^xeyes$"))
        s.xdotool("windowfocus", "--sync", eyes)
        if not until_heard(s.audio, False):
            raise Failure("still heard without the focus")
        s.xdotool("windowfocus", "--sync", s.window)
        if not until_heard(s.audio, True):
            raise Failure("not heard again with the focus back")
    finally:
        other.terminate()
        other.wait()
    s.close()


def small_screen(s):
    """On a screen smaller than the stage the window opens shrunk to fit, keeping its shape."""
    s.start()
    stage_w, stage_h = image_size(s.expected())
    shrink = min(1024 / stage_w, 500 / stage_h)
    if s.geometry() != (int(stage_w * shrink), int(stage_h * shrink)):
        raise Failure(f"a {s.geometry()} window on a 1024x500 screen, stage {stage_w}x{stage_h}")
    s.close()


def installed(s):
    """Installed under a prefix, the game runs from there with the prefix's own content, started
    from a folder that holds none; a broken package or a missing track there is reported and the
    game goes on."""
    prefix = os.path.join(s.work, "prefix")
    run(["cmake", "--install", s.args.build, "--prefix", prefix])
    for part in ["share/applications/dollhouse.desktop",
                 "share/icons/hicolor/scalable/apps/dollhouse.svg"]:
        if not os.path.isfile(os.path.join(prefix, part)):
            raise Failure(f"{part} is not installed")
    s.args.game = os.path.join(prefix, "bin", "dollhouse")
    s.start()
    s.shows_now()
    # The music streams from its file, so the open files tell where the content came from.
    content = os.path.realpath(os.path.join(prefix, "share", "dollhouse"))
    fds = f"/proc/{s.game.pid}/fd"
    opened = [os.path.realpath(os.path.join(fds, fd)) for fd in os.listdir(fds)]
    if os.path.join(content, "track10.ogg") not in opened:
        raise Failure(f"the installed game does not play from {content}: {opened}")
    # A broken package: a message on stderr, an empty holder, and the game goes on.
    with open(os.path.join(content, "doll3.svg"), "w") as f:
        f.write("<svg")
    s.content = content
    s.click("/doll3")
    s.shows_now()
    if "cannot show doll3" not in s.log_text():
        raise Failure(f"no word of the broken package: {s.log_text()}")
    # A missing track: a message, and the doll's screen all the same.
    os.remove(os.path.join(content, "track5.ogg"))
    s.click("/doll5")
    s.shows_now()
    if "cannot play track5" not in s.log_text():
        raise Failure(f"no word of the missing track: {s.log_text()}")
    s.close()


SCENARIOS = {"play": play, "resize": resize, "sound": sound, "no-audio": no_audio,
             "no-mixer": no_mixer, "focus": focus, "save": save, "save-without-dialog": save_without_dialog,
             "save-without-gtk": save_without_gtk, "idle": idle, "small-screen": small_screen,
             "installed": installed}

SCREENS = {"small-screen": "1024x500x24"}


if __name__ == "__main__":
    sys.exit(run_scenarios(SCENARIOS, SCREENS, needs_build={"installed"}))
