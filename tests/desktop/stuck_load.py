#!/usr/bin/env python3
"""A package whose drawing never ends in time must not take the desktop game with it.

Doll 3's package is replaced by one within the package rules whose drawing takes seconds, longer
than the load deadline (0.75 s here, set through DOLLHOUSE_LOAD_SECONDS). Three taps on doll 3 are
each given up and reported; doll 5 then loads and shows; and the window closes within 2 s although
the workers that drew doll 3 are still busy. Doll 4 gets a wardrobe item not worn whose drawing
takes as long, while measuring it does not: doll 4 shows at once, the job drawing the art her
first frame does not need is given up with a line, and the game goes on. Usage:

    stuck_load.py --game BIN --script BIN --work DIR
"""

import argparse
import os
import shutil
import sys
import time

from window_driver import X11, Failure, play_scenario, wait_until

DEADLINE_SECONDS = 0.75
CLOSE_SECONDS = 2

# About as costly as the package rule and a load's budgets allow, in one run over twice the stage:
# 120 uses of sixteen translucent rectangles, then 56 masked ones (seconds of drawing).
FULL = 'x="-450" y="-300" width="1800" height="1200"'
COSTLY = ('<defs><g id="sixteen">' + f'<rect {FULL} fill-opacity="0.1"/>' * 16 + '</g>'
          + f'<mask id="m"><rect {FULL} fill="#fff" fill-opacity="0.9"/></mask></defs>'
          + '<use href="#sixteen"/>' * 120 + f'<rect {FULL} fill="#369" mask="url(#m)"/>' * 56)
SLOW_ART = f'<g inkscape:label="slow">{COSTLY}</g>'

# The same in an item not worn: librsvg measures it at once and takes seconds to draw it.
HIDDEN_SLOW_ART = f'<g inkscape:label="flood" display="none">{COSTLY}</g>'


def with_art(doll, art):
    end = doll.rindex("</svg>")
    return doll[:end] + art + doll[end:]


def installed_copy(game, content, prefix):
    """The game under `prefix`, where it finds `prefix`/share/dollhouse as its content, with doll
    3 replaced by the slow package and doll 4 by one whose hidden art is slow."""
    bin_dir = os.path.join(prefix, "bin")
    share = os.path.join(prefix, "share", "dollhouse")
    os.makedirs(bin_dir)
    os.makedirs(share)
    copy = os.path.join(bin_dir, "dollhouse")
    try:
        os.link(game, copy)  # a hard link: the game finds its content beside its own path
    except OSError:
        shutil.copy2(game, copy)
    changed = {"doll3.svg": SLOW_ART, "doll4.svg": HIDDEN_SLOW_ART}
    for name in os.listdir(content):
        if name not in changed:
            os.symlink(os.path.join(content, name), os.path.join(share, name))
    for name, art in changed.items():
        with open(os.path.join(content, name)) as f:
            doll = f.read()
        with open(os.path.join(share, name), "w") as f:
            f.write(with_art(doll, art))
    return copy, share


def stuck_load(s, content):
    s.args.game, s.content = installed_copy(s.args.game, content, os.path.join(s.work, "prefix"))
    s.start()
    s.shows_now()
    for tap in range(1, 4):
        s.click("/doll3")
        wait_until(f"refusal {tap} of doll 3",
                   lambda: s.log_text().count("cannot show doll3: took longer than") >= tap)
    s.click("/doll4")
    s.shows_now()
    wait_until("the hidden art of doll 4 given up",
               lambda: "doll4\" took longer than" in s.log_text())
    if "cannot show doll4" in s.log_text():
        raise Failure(f"doll 4 was not shown: {s.log_text()}")
    s.click("/doll5")
    s.shows_now()
    started = time.monotonic()
    with X11(s.display.name) as x11:
        x11.send_close(int(s.window))
    wait_until("the game to end", lambda: s.game.poll() is not None)
    took = time.monotonic() - started
    if s.game.returncode != 0:
        raise Failure(f"the game ended with {s.game.returncode}: {s.log_text()}")
    if took > CLOSE_SECONDS:
        raise Failure(f"the game took {took:.1f} s to end after its window closed")
    return took


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--content", required=True)
    args = parser.parse_args()
    args.game, args.script, args.work = map(os.path.abspath, (args.game, args.script, args.work))
    args.scenario = "stuck-load"
    # The game and the script driver's renders of the same moves give up at the same deadline.
    os.environ["DOLLHOUSE_LOAD_SECONDS"] = str(DEADLINE_SECONDS)
    content = os.path.abspath(args.content)
    took = []
    if not play_scenario(args, "1280x720x24", lambda s: took.append(stuck_load(s, content))):
        return 1
    shutil.rmtree(os.path.join(args.work, args.scenario), ignore_errors=True)
    print(f"stuck-load: ok (closed in {took[0]:.2f} s)")
    return 0

if __name__ == "__main__":
    sys.exit(main())
