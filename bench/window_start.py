#!/usr/bin/env python3
"""The window's start-and-exit figure: the game started on a fresh store, shown until its first
frame is drawn and answered, and closed, beside a bare SDL program that shows one frame in a
window of the same size and quits (bench/bare_window.cpp). The two run in turn, A B A B ..., and
the ratio is taken pair by pair; the median of the pairs is printed. Then the game's peak memory
after every screen (the frame bench's every-screen script), at the window's size and at the full
canvas.

    bench/window_start.py [--build build] [--runs 21] [--size 540x960]

Without DISPLAY it runs itself again under xvfb-run. Each figure is the operating system's own
accounting of the finished child (wall time around the child, its peak resident memory)."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FIRST_FRAME = "get MenuManager.where\n"

# Every screen and panel once (the frame bench's kEveryScreenScript).
EVERY_SCREEN = """frames 10
call MenuManager.ContinueWelcome
frames 2
call MenuManager.EnterParametre
frames 2
call MenuManager.EnterLangues
frames 2
call MenuManager.QuitLangues
call MenuManager.EnterCredits
frames 2
call MenuManager.QuitCredits
call MenuManager.QuitParametre
call MenuManager.EnterChoixClassiques
wait 0.5
call GameManager.EnterChoixLogoClass 0
wait 0.5
tap GameManager.ContentChoixLogoClass/3
wait 0.5
tap GameManager.choixLettres/0
tap GameManager.choixLettres/4
frames 2
call InGameManager.RecompenseADS
wait 1
key back
wait 0.5
key back
wait 0.5
key back
wait 0.5
call MenuManager.EnterChoixModes
wait 0.5
call GameManager.EnterChoixLogoModes 0
wait 0.5
tap GameManager.ContentChoixLogoModes/0
wait 0.5
call XmlReader.ValueChangeCheck 1
frames 2
key back
wait 0.5
key back
wait 0.5
key back
wait 0.5
get MenuManager.where
"""


def run(command):
    """Runs `command` to its end: (wall seconds, peak resident MiB, exit status)."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_maxrss / 1024.0, child.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--size", default="540x960")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            sys.exit("window_start.py: no DISPLAY and no xvfb-run")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x2000x24", sys.executable] + sys.argv)

    game = os.path.join(args.build, "emblem")
    bare = os.path.join(args.build, "bench", "bare_window")
    for program in (game, bare):
        if not os.access(program, os.X_OK):
            sys.exit(f"window_start.py: {program} is missing: cmake --build {args.build} --target emblem bare_window")

    with tempfile.TemporaryDirectory(prefix="emblem-window-start-") as folder:
        first = os.path.join(folder, "first.script")
        every = os.path.join(folder, "every.script")
        with open(first, "w") as out:
            out.write(FIRST_FRAME)
        with open(every, "w") as out:
            out.write(EVERY_SCREEN)

        def game_command(script, run_number, size):
            prefs = os.path.join(folder, f"prefs-{run_number}.sqlite")   # a new player each time
            return [game, "--script", script, "--prefs", prefs, "--size", size]

        games, bares, ratios = [], [], []
        for number in range(-1, args.runs):   # run -1 warms the file cache
            game_wall, _, status = run(game_command(first, number, args.size))
            if status != 0:
                sys.exit(f"window_start.py: the game ended with status {status}")
            bare_wall, _, status = run([bare, args.size])
            if status != 0:
                sys.exit(f"window_start.py: the bare SDL program ended with status {status}")
            if number >= 0:
                games.append(game_wall)
                bares.append(bare_wall)
                ratios.append(game_wall / bare_wall)

        def spread(values, scale=1000.0):
            return f"{statistics.median(values) * scale:.0f} (min {min(values) * scale:.0f}, max {max(values) * scale:.0f})"

        print(f"start, first frame and exit at {args.size}, {args.runs} pairs, under {os.environ['DISPLAY']}:")
        print(f"  game          {spread(games)} ms")
        print(f"  bare SDL      {spread(bares)} ms")
        print(f"  ratio         {statistics.median(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})")

        for size in dict.fromkeys([args.size, "1080x1920"]):
            peaks = []
            for number in range(3):
                _, peak, status = run(game_command(every, 1000 + number, size))
                if status != 0:
                    sys.exit(f"window_start.py: the every-screen script ended with status {status}")
                peaks.append(peak)
            print(f"peak memory after every screen at {size}: {statistics.median(peaks):.1f} MiB (median of 3)")


if __name__ == "__main__":
    main()
