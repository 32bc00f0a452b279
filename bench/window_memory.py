#!/usr/bin/env python3
"""Resident memory of the desktop game where players run it: the real window in an X display,
24 doll taps through the menu with xdotool at scale 1, read from /proc at launch, right after the
taps and 12 s later; and the script driver's peak over 24 quick doll switches. Writes the figures
as benchmark JSON for bench/run's table.

  window_memory.py OUT.json GAME SCRIPT_DRIVER CONTENT DISPLAY
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time

TAPS = 24
LATER_S = 12
WAIT_S = 60  # no one wait may take longer; the figures never depend on speed
DOLLS = [f"doll{n}" for n in range(1, 13)]


class Failure(Exception):
    pass


def status(pid):
    """VmRSS and VmHWM of a process, in MiB."""
    figures = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                figures[key] = int(value.split()[0]) / 1024
    return figures["VmRSS"], figures["VmHWM"]


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def wait_idle(game, quiet_s=0.4):
    """Until the game has used no CPU for `quiet_s`: its load, frame and the art it draws after
    the first frame are done, as they are by the time a player taps again."""
    deadline = time.monotonic() + WAIT_S
    last, since = cpu_ticks(game.pid), time.monotonic()
    while time.monotonic() - since < quiet_s:
        if game.poll() is not None:
            raise Failure(f"the game ended early with {game.returncode}")
        if time.monotonic() > deadline:
            raise Failure("the game never went idle")
        time.sleep(0.05)
        now = cpu_ticks(game.pid)
        if now != last:
            last, since = now, time.monotonic()


def xdotool(env, *words):
    return subprocess.run(["xdotool", *map(str, words)], env=env, check=True, timeout=WAIT_S,
                          capture_output=True, text=True).stdout


def find_window(game, env):
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        if game.poll() is not None:
            raise Failure(f"the game ended early with {game.returncode}")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Dollhouse$"],
                               env=env, capture_output=True, text=True, timeout=WAIT_S).stdout
        if found.split():
            return found.split()[0]
        time.sleep(0.1)
    raise Failure("the game's window never showed")


def stage_points(driver, content, work):
    """Each doll card's stage point that a tap reaches, and the stage's size, from the driver."""
    lines = [f"locate /{doll}" for doll in DOLLS] + ["render stage.png"]
    out = subprocess.run([driver, "--content", content, "--out", work], input="\n".join(lines),
                         check=True, capture_output=True, text=True, timeout=WAIT_S).stdout
    points = [tuple(map(float, line.split())) for line in out.splitlines()]
    with open(os.path.join(work, "stage.png"), "rb") as f:
        width, height = struct.unpack(">II", f.read(24)[16:24])
    return points, (width, height)


def window_point(point, stage, window_size):
    """The window pixel showing a stage point, through the window's letterbox."""
    (sx, sy), (stage_w, stage_h), (width, height) = point, stage, window_size
    scale = min(width / stage_w, height / stage_h)
    x0 = (width - round(stage_w * scale)) // 2
    y0 = (height - round(stage_h * scale)) // 2
    return int(x0 + (sx + 0.5) * scale), int(y0 + (sy + 0.5) * scale)


def figure(name, rss, peak):
    return {"name": name, "run_name": name, "run_type": "iteration", "rss_mib": rss,
            "peak_mib": peak, "real_time": 0, "time_unit": "ms"}


def measure_window(game_path, driver, content, display, work):
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
               HOME=work)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("DOLLHOUSE_START_LINE", None)
    points, stage = stage_points(driver, content, work)
    game = subprocess.Popen([game_path], env=env, cwd=work, stdout=subprocess.DEVNULL)
    try:
        window = find_window(game, env)
        wait_idle(game)
        launch = status(game.pid)
        values = dict(line.split("=") for line in
                      xdotool(env, "getwindowgeometry", "--shell", window).split())
        size = int(values["WIDTH"]), int(values["HEIGHT"])
        if window_point((0, 0), stage, size) != window_point((0, 0), stage, stage):
            print(f"window_memory: the window is {size[0]}x{size[1]}, not at scale 1",
                  file=sys.stderr)
        for tap in range(TAPS):
            x, y = window_point(points[tap % len(points)], stage, size)
            xdotool(env, "mousemove", "--window", window, x, y)
            xdotool(env, "click", "1")
            wait_idle(game)
        taps = status(game.pid)
        time.sleep(LATER_S)
        later = status(game.pid)
    finally:
        game.terminate()
        try:
            game.wait(WAIT_S)
        except subprocess.TimeoutExpired:
            game.kill()
            game.wait()
    return [figure("Memory/window_launch", *launch), figure("Memory/window_taps", *taps),
            figure("Memory/window_later", *later)]


def measure_driver(driver, content, work):
    """24 quick doll switches: each tap settled (her art all drawn) and the next tap at once."""
    lines = []
    for tap in range(TAPS):
        lines += [f"tap /{DOLLS[tap % len(DOLLS)]}", "settle"]
    p = subprocess.Popen([driver, "--content", content, "--out", work], stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL)
    # Reaped here, not by Popen, for the child's own peak (ru_maxrss).
    timer = threading.Timer(WAIT_S, p.kill)
    timer.start()
    try:
        p.stdin.write(("\n".join(lines) + "\n").encode())
        p.stdin.close()
        _, code, usage = os.wait4(p.pid, 0)
    finally:
        timer.cancel()
    p.returncode = os.waitstatus_to_exitcode(code)
    if p.returncode != 0:
        raise Failure(f"the driver ended with {p.returncode}")
    return [figure("Memory/driver_switches", None, usage.ru_maxrss / 1024)]


def main():
    out, display = sys.argv[1], sys.argv[5]
    game, driver, content = map(os.path.abspath, sys.argv[2:5])
    with tempfile.TemporaryDirectory() as work:
        benchmarks = measure_window(game, driver, content, display, work)
        benchmarks += measure_driver(driver, content, work)
    with open(out, "w") as f:
        json.dump({"benchmarks": benchmarks}, f)


if __name__ == "__main__":
    try:
        main()
    except (Failure, subprocess.SubprocessError, OSError) as e:
        sys.exit(f"window_memory: {e}")
