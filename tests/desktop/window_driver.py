#!/usr/bin/env python3
"""Driving the desktop game in a virtual X display: Xvfb, the game, xdotool input, screenshots,
the script driver's renders of the same moves, and the sound that SDL's disk audio driver
records."""

import argparse
import ctypes
import os
import shutil
import struct
import subprocess
import sys
import time

WAIT = 60  # seconds any one wait may take; the checks themselves never depend on speed
SAMPLE_RATE, FRAME_BYTES = 44100, 4  # what the game opens: 16-bit stereo


class Failure(Exception):
    pass


# No helper program may hang a run: a stuck one fails the test instead.
TOOL_TIMEOUT = 60


def run(cmd, **kw):
    kw.setdefault("timeout", TOOL_TIMEOUT)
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
    """An Xvfb of its own: -displayfd lets Xvfb pick a free display number. By default Xvfb resets
    itself whenever its last client leaves, and a connection made meanwhile is refused: a game
    started again right after one closed failed with "x11 not available" on a loaded machine."""

    def __init__(self, screen):
        self.screen = screen

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0", self.screen,
             "-nolisten", "tcp"],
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
                        GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1",
                        DOLLHOUSE_WINDOW_MARKS="off")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.moves = []  # the script lines that brought the game where it is
        self.shots = 0
        self.stage_size = None
        self.content = None  # the script driver's content when not the build's

    # ---- the game ----

    def start(self, **env):
        self.log = open(os.path.join(self.work, "game.log"), "w")
        # Started from an empty folder: the game finds its content without the current directory.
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
                               capture_output=True, text=True, env=self.env,
                               timeout=TOOL_TIMEOUT)
        return found.stdout.split()[0] if found.stdout.split() else None

    def visible_windows(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""],
                               capture_output=True, text=True, env=self.env,
                               timeout=TOOL_TIMEOUT)
        return set(found.stdout.split())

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

    def script_saves(self, moves):
        """Runs `moves` alone in the script driver; returns the folder its saves went into."""
        kept, self.moves = self.moves, moves
        try:
            self.script(out="saves")
        finally:
            self.moves = kept
        return os.path.join(self.work, "saves")

    def move(self, line):
        self.moves.append(line)

    def expected(self):
        """The stage after the moves so far, as the script driver renders it."""
        self.shots += 1
        path = os.path.join(self.work, f"expected{self.shots}.png")
        self.script(f"render {path}")
        return path

    # ---- input ----

    def point(self, path):
        """Where the window shows the control at `path`: a point that a click there reaches."""
        sx, sy = map(float, self.script(f"locate {path}").split())
        if not self.stage_size:
            self.stage_size = image_size(self.expected())
        stage_w, stage_h = self.stage_size
        width, height = self.geometry()
        scale = min(width / stage_w, height / stage_h)
        x0 = (width - round(stage_w * scale)) // 2
        y0 = (height - round(stage_h * scale)) // 2
        return int(x0 + (sx + 0.5) * scale), int(y0 + (sy + 0.5) * scale)

    def click(self, path):
        """Clicks the control at `path` where the window shows it, and makes the same move."""
        self.xdotool("mousemove", "--window", self.window, *self.point(path))
        self.xdotool("click", "1")
        self.move(f"tap {path}")
        self.move("settle")

    # ---- what the window shows ----

    def screenshot(self, name):
        path = os.path.join(self.work, name)
        run(["import", "-window", self.window, path], env=self.env)
        return path

    def park(self):
        """Moves the pointer off the window, where it marks no control."""
        self.xdotool("mousemove", "0", "0")

    def shows(self, expected):
        """Waits until the window shows exactly the expected render; returns the screenshot.
        The pointer is parked first: the mark on a control under it is no part of the stage."""
        self.park()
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


def stacking(s):
    """The game's top-level windows from the bottom up: the window manager's stacking list where
    one runs (it wraps each window in a frame of its own), else the root's children."""
    managed = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=s.env)
    if "#" in managed:
        return [str(int(w, 16)) for w in managed.split("#", 1)[1].replace(",", " ").split()]
    tree = run(["xwininfo", "-root", "-children"], env=s.env)
    # xwininfo lists them from the top down.
    return [str(int(line.split()[0], 16)) for line in reversed(tree.splitlines())
            if line.strip().startswith("0x")]


def above(s, upper, lower):
    """Whether window `upper` lies above window `lower`."""
    order = stacking(s)
    return upper in order and lower in order and order.index(upper) > order.index(lower)


def play_scenario(args, screen, body):
    """Runs body(scenario) in a display of its own; on a failure says why and returns False. The
    game never outlives the run."""
    with Display(screen) as display:
        s = Scenario(args, display)
        try:
            body(s)
        except Failure as failure:
            print(f"{args.scenario}: {failure}", file=sys.stderr)
            print(f"(pictures and the game's log are in {s.work})", file=sys.stderr)
            return False
        finally:
            if getattr(s, "game", None) and s.game.poll() is None:
                s.game.kill()
                s.game.wait()
    return True


def image_size(path):
    return tuple(map(int, run(["identify", "-format", "%w %h", path]).split()))


def same_picture(a, b):
    """Same size, and at most a few pixels off by more than a rounding difference."""
    if image_size(a) != image_size(b):
        return False
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", a, b, "null:"],
                            capture_output=True, text=True, timeout=TOOL_TIMEOUT)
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


# ---- running a scenario ----

def run_scenarios(scenarios, screens, needs_build=()):
    """The command line of a test file: runs the scenario named on it in a display of its own;
    a run that passes leaves nothing behind, a failed one its pictures and the game's log."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--build", help="the build folder, for " + (", ".join(needs_build) or "-"))
    parser.add_argument("scenario", choices=scenarios)
    args = parser.parse_args()
    args.game, args.script, args.work = map(os.path.abspath, (args.game, args.script, args.work))
    if args.scenario in needs_build and not args.build:
        parser.error(f"the {args.scenario} scenario needs --build")
    if not play_scenario(args, screens.get(args.scenario, "1280x720x24"), scenarios[args.scenario]):
        return 1
    shutil.rmtree(os.path.join(args.work, args.scenario), ignore_errors=True)
    print(f"{args.scenario}: ok")
    return 0
