#!/usr/bin/env python3
"""End-to-end runs of the desktop game in a real window.

Each run starts its own virtual X display (Xvfb), starts the game in it, plays it with xdotool and
checks what the window shows against the script driver's renders of the same moves: the desktop
must show exactly the stage that the game logic built. Sound is recorded with SDL's disk audio
driver. Usage:

    play_in_window.py --game BIN --script BIN --work DIR SCENARIO

Scenarios: play, resize, sound, no-audio, focus, save, save-without-dialog, idle, installed (needs --build).
"""

import argparse
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

WAIT = 60  # seconds any one wait may take; the checks themselves never depend on speed
SAMPLE_RATE, FRAME_BYTES = 44100, 4  # what the game opens: 16-bit stereo


class Failure(Exception):
    pass


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def wait_until(what, check):
    deadline = time.monotonic() + WAIT
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.1)


class Display:
    """An Xvfb of its own: -displayfd lets Xvfb pick a free display number."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.name = ":" + number
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


class Scenario:
    def __init__(self, args, display):
        self.args = args
        self.display = display
        self.work = os.path.join(args.work, args.scenario)
        shutil.rmtree(self.work, ignore_errors=True)
        self.home = os.path.join(self.work, "home")
        self.pictures = os.path.join(self.home, "Pictures")
        os.makedirs(self.pictures)
        os.makedirs(os.path.join(self.home, ".config"))
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_PICTURES_DIR="$HOME/Pictures"\n')
        self.audio = os.path.join(self.work, "audio.raw")
        self.env = dict(os.environ, DISPLAY=display.name, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio,
                        GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.moves = []  # the script lines that brought the game where it is
        self.shots = 0
        self.stage_size = None
        self.content = None  # the script driver's content when not the build's

    # ---- the game ----

    def start(self, **env):
        self.log = open(os.path.join(self.work, "game.log"), "w")
        # Started from an empty folder: the game must find its content without the current directory.
        cwd = os.path.join(self.work, "elsewhere")
        os.makedirs(cwd, exist_ok=True)
        self.game = subprocess.Popen([self.args.game], cwd=cwd, env=dict(self.env, **env),
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.window = wait_until("the game's window", lambda: self.find_window("^Dollhouse$"))
        self.move("settle")

    def find_window(self, name):
        if self.game.poll() is not None:
            raise Failure(f"the game ended early with {self.game.returncode}: {self.log_text()}")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                               capture_output=True, text=True, env=self.env)
        return found.stdout.split()[0] if found.stdout.split() else None

    def log_text(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def xdotool(self, *words):
        return run(["xdotool", *map(str, words)], env=self.env)

    def geometry(self):
        values = dict(line.split("=") for line in self.xdotool(
            "getwindowgeometry", "--shell", self.window).split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def close(self):
        """Closes the window as a window manager would, and expects a clean exit."""
        with X11(self.display.name) as x11:
            x11.send_close(int(self.window))
        try:
            status = self.game.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.game.kill()
            raise Failure("the game did not end when its window closed")
        if status != 0:
            raise Failure(f"the game ended with {status}: {self.log_text()}")

    # ---- the script driver: what the game logic says the stage is ----

    def script(self, *lines, out="script"):
        """Replays the moves so far in the script driver, then `lines`; saves go into `out`."""
        text = "\n".join(self.moves + list(lines)) + "\n"
        out = os.path.join(self.work, out)
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        content = ["--content", self.content] if self.content else []
        return run([self.args.script, "--out", out, *content], input=text, cwd=out)

    def move(self, line):
        self.moves.append(line)

    def expected(self):
        """The stage after the moves so far, as the script driver renders it."""
        self.shots += 1
        path = os.path.join(self.work, f"expected{self.shots}.png")
        self.script(f"render {path}")
        return path

    # ---- input ----

    def click(self, path):
        """Clicks the control at `path` where the window shows it, and makes the same move."""
        sx, sy = map(float, self.script(f"locate {path}").split())
        if not self.stage_size:
            self.stage_size = image_size(self.expected())
        stage_w, stage_h = self.stage_size
        width, height = self.geometry()
        scale = min(width / stage_w, height / stage_h)
        x0 = (width - round(stage_w * scale)) // 2
        y0 = (height - round(stage_h * scale)) // 2
        self.xdotool("mousemove", "--window", self.window, int(x0 + (sx + 0.5) * scale),
                     int(y0 + (sy + 0.5) * scale))
        self.xdotool("click", "1")
        self.move(f"tap {path}")
        self.move("settle")

    # ---- what the window shows ----

    def screenshot(self, name):
        path = os.path.join(self.work, name)
        run(["import", "-window", self.window, path], env=self.env)
        return path

    def shows(self, expected):
        """Waits until the window shows exactly the expected render; returns the screenshot."""
        last = [None]

        def matches():
            shot = self.screenshot(f"shot{self.shots}.png")
            last[0] = shot
            return shot if same_picture(shot, expected) else None
        try:
            return wait_until(f"the window to show {expected}", matches)
        except Failure:
            raise Failure(f"the window ({last[0]}) never showed {expected}")

    def shows_now(self):
        return self.shows(self.expected())


def image_size(path):
    return tuple(map(int, run(["identify", "-format", "%w %h", path]).split()))


def same_picture(a, b):
    """Same size, and at most a few pixels off by more than a rounding difference."""
    if image_size(a) != image_size(b):
        return False
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", a, b, "null:"],
                            capture_output=True, text=True)
    try:
        differing = float(result.stderr.split()[0])
    except (IndexError, ValueError):
        return False
    width, height = image_size(a)
    return differing <= width * height / 2000


class X11:
    """Just enough of Xlib, through ctypes, for what xdotool cannot do."""

    def __init__(self, display):
        self.lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XInternAtom.restype = ctypes.c_ulong
        self.lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.c_void_p]
        for name in ["XFlush", "XCloseDisplay", "XFree"]:
            getattr(self.lib, name).argtypes = [ctypes.c_void_p]
        self.dpy = self.lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise Failure(f"cannot open display {display}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.lib.XCloseDisplay(self.dpy)

    def send_close(self, window):
        """WM_DELETE_WINDOW, the message a window manager sends when the user closes a window."""

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class XEvent(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.lib.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.lib.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        self.lib.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        self.lib.XFlush(self.dpy)

    def cursor(self):
        """The pointer's current shape, as its size and pixels (XFixes)."""

        class CursorImage(ctypes.Structure):
            _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                        ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                        ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                        ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                        ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

        fixes = ctypes.cdll.LoadLibrary("libXfixes.so.3")
        fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
        fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        image = fixes.XFixesGetCursorImage(self.dpy)
        if not image:
            raise Failure("cannot read the pointer's shape")
        c = image.contents
        shape = (c.width, c.height, tuple(c.pixels[i] for i in range(c.width * c.height)))
        self.lib.XFree(image)
        return shape


# ---- sound ----

def audio_bytes(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def samples(path, start, end):
    with open(path, "rb") as f:
        f.seek(start)
        data = f.read(end - start)
    data = data[:len(data) // 2 * 2]
    return struct.unpack(f"<{len(data) // 2}h", data)


def record(path, seconds):
    """Waits for `seconds` more of recorded sound; returns the byte range it covers."""
    start = audio_bytes(path)
    end = start + int(seconds * SAMPLE_RATE) * FRAME_BYTES
    wait_until(f"{seconds} s of sound", lambda: audio_bytes(path) >= end)
    return start, end


# ---- scenarios ----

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
    """The photo button opens the save dialog in the pictures folder with "ph.jpg"; the game keeps
    reacting while it is open; Return saves the picture of the photo view as a 900x600 JPEG."""
    s.start()
    s.shows_now()
    s.click("btns/ok")
    s.shows_now()
    s.click("btns/photo")
    dialog = wait_until("the save dialog", lambda: s.find_window("^Save picture$"))
    # Out of the game's way (there is no window manager to place it), then the game must still
    # react while the dialog is open.
    s.xdotool("windowmove", "--sync", dialog, 0, 700)
    s.click("_on")
    s.shows_now()
    s.xdotool("windowfocus", "--sync", dialog)
    s.xdotool("key", "Return")
    saved = os.path.join(s.pictures, "ph.jpg")
    wait_until("the saved picture", lambda: os.path.exists(saved))
    check_picture(saved)
    # The same picture the game logic takes at that tap (the desktop always grants storage).
    s.moves = ["permission granted"] + s.moves[:s.moves.index("tap _on")]
    s.script(out="taken")
    if not same_picture(saved, os.path.join(s.work, "taken", "ph.jpg")):
        raise Failure("the saved picture is not the photo view")
    if sorted(os.listdir(s.pictures)) != ["ph.jpg"]:
        raise Failure(f"stray files next to the picture: {os.listdir(s.pictures)}")
    s.close()


def save_without_dialog(s):
    """Where GTK cannot start, each save goes into the pictures folder under a new name."""
    s.start(GDK_BACKEND="nowhere")
    s.shows_now()
    s.click("btns/ok")
    s.click("btns/photo")
    s.click("btns/photo")
    for name in ["ph.jpg", "ph (2).jpg"]:
        path = os.path.join(s.pictures, name)
        wait_until(name, lambda: os.path.exists(path))
        check_picture(path)
    s.close()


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


def no_audio(s):
    """Without an audio device the game runs silent, and plays on as usual."""
    s.start(SDL_AUDIODRIVER="none")
    s.shows_now()
    s.click("/doll7")
    s.click("_on")
    s.shows_now()
    if "playing silently" not in s.log_text():
        raise Failure(f"no word of the missing audio: {s.log_text()}")
    s.close()


def focus(s):
    """Another window taking the focus silences the game; getting it back brings the music back."""
    s.start()
    s.shows_now()
    other = subprocess.Popen(["xeyes", "-display", s.display.name], stderr=subprocess.DEVNULL)
    try:
        eyes = wait_until("another window", lambda: s.find_window("^xeyes$"))
        s.xdotool("windowfocus", "--sync", eyes)
        record(s.audio, 0.5)
        start, end = record(s.audio, 1.0)
        if any(samples(s.audio, start, end)):
            raise Failure("still heard without the focus")
        s.xdotool("windowfocus", "--sync", s.window)
        record(s.audio, 0.5)
        start, end = record(s.audio, 1.0)
        if not any(samples(s.audio, start, end)):
            raise Failure("not heard again with the focus back")
    finally:
        other.terminate()
        other.wait()
    s.close()


def installed(s):
    """Installed under a prefix, the game runs from there with the prefix's own content, started
    from a folder that holds none; a broken package there is reported and the game goes on."""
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
    s.click("/doll5")
    s.shows_now()
    s.close()


SCENARIOS = {"play": play, "resize": resize, "sound": sound, "save": save,
             "save-without-dialog": save_without_dialog, "idle": idle, "focus": focus, "no-audio": no_audio,
             "installed": installed}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--build", help="the build folder, for the installed scenario")
    parser.add_argument("scenario", choices=SCENARIOS)
    args = parser.parse_args()
    args.game, args.script, args.work = map(os.path.abspath, (args.game, args.script, args.work))
    if args.scenario == "installed" and not args.build:
        parser.error("the installed scenario needs --build")
    with Display() as display:
        s = Scenario(args, display)
        try:
            SCENARIOS[args.scenario](s)
        except Failure as failure:
            print(f"{args.scenario}: {failure}", file=sys.stderr)
            print(f"(pictures and the game's log are in {s.work})", file=sys.stderr)
            return 1
        finally:
            if getattr(s, "game", None) and s.game.poll() is None:
                s.game.kill()
                s.game.wait()
    print(f"{args.scenario}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
