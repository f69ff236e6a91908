#!/usr/bin/env python3
"""Kills a console that wins logos as fast as it can, at random moments, and checks the store.

After every SIGKILL the store must pass SQLite's integrity check, open again in the game, have
every category total and level found counter equal to what its found flags say, and hold every
win whose frame the console had answered for (only the wins of the frame in progress may be
missing). With --full-disk the same runs with the store on a small tmpfs that fills up: the game
keeps playing, says once that progress cannot be saved, and loses nothing already saved.

  store_crash.py --binary build/emblem --kills 60            (the long run: bench/crash.sh)
  store_crash.py --binary build/emblem --kills 4 --full-disk (what ctest runs)
"""
import argparse
import os
import random
import selectors
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import zlib

CLASSIC_LEVELS, MODES_LEVELS, LOGOS_PER_LEVEL = 10, 5, 20
MODES_LISTS = ["GameManager.logosModesNiv1", "GameManager.logosModesNiv2", "ArchiveManager.logosModesNiv3",
               "ArchiveManager.logosModesNiv4", "ArchiveManager.logosModesNiv5"]


def tiny_png():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + b"\x80\x80\x80" * 8 for _ in range(8))
    header = struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def logo_name(modes, level, index):
    # Three distinct letters per logo; the pool shows them first, then fillers.
    return ("M" if modes else "K") + chr(ord("A") + level) + chr(ord("A") + index)


def write_catalogue(folder):
    import json
    os.makedirs(os.path.join(folder, "p"), exist_ok=True)
    with open(os.path.join(folder, "p", "a.png"), "wb") as out:
        out.write(tiny_png())
    root = {}
    for modes, count, key in ((False, CLASSIC_LEVELS, "classic"), (True, MODES_LEVELS, "modes")):
        levels = []
        for level in range(1, count + 1):
            logos = []
            for index in range(LOGOS_PER_LEVEL):
                name = logo_name(modes, level, index)
                letters = " ".join(list(name) + ["Z"] * 4)
                logos.append({"name": name, "letters": letters, "unlock": "p/a.png", "lock": "p/a.png"})
            levels.append({"threshold": 0, "colour": "#336699", "logos": logos})
        root[key] = {"levels": levels}
    path = os.path.join(folder, "catalogue.json")
    with open(path, "w") as out:
        json.dump(root, out)
    # The game plays offline: by default it asks 127.0.0.1:8750 (and the user's online.json) for
    # its services, and a server there, anyone's, answers the consent request with a form that
    # covers the puzzle a few wins in, after which the taps are ignored.
    with open(os.path.join(folder, "offline.json"), "w") as out:
        json.dump({"online": False}, out)
    return path


def game_command(binary, catalogue, store):
    """The console on the test's catalogue, its offline settings and the store."""
    settings = os.path.join(os.path.dirname(catalogue), "offline.json")
    return [binary, "--console", "--catalogue", catalogue, "--config", settings, "--prefs", store]


def flag_key(modes, level, index):
    return ("isLogoModesniv%dlock%d" if modes else "isLogoniv%dlock%d") % (level, index)


def all_logos():
    for modes, count in ((False, CLASSIC_LEVELS), (True, MODES_LEVELS)):
        for level in range(1, count + 1):
            for index in range(LOGOS_PER_LEVEL):
                yield modes, level, index


def read_store(path):
    """The store's values and its integrity check, read from a copy (the WAL is recovered in the
    copy, as the next launch would, and the store itself is left as the kill left it); no values
    when there is no store yet."""
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None, "ok"
    with tempfile.TemporaryDirectory(prefix="emblem-check-") as folder:
        copy = os.path.join(folder, "copy.sqlite")
        for suffix in ("", "-wal", "-journal"):
            if os.path.exists(path + suffix):
                shutil.copyfile(path + suffix, copy + suffix)
        db = sqlite3.connect(copy)
        try:
            check = db.execute("PRAGMA integrity_check").fetchone()[0]
            tables = db.execute("SELECT count(*) FROM sqlite_master WHERE name = 'prefs'").fetchone()[0]
            values = dict(db.execute("SELECT key, value FROM prefs").fetchall()) if tables else {}
        finally:
            db.close()
    return values, check


def totals_problems(values):
    """Every total and level counter that differs from what the found flags say."""
    problems = []
    totals = {False: 0, True: 0}
    for modes, count in ((False, CLASSIC_LEVELS), (True, MODES_LEVELS)):
        for level in range(1, count + 1):
            found = sum(values.get(flag_key(modes, level, i), 0) for i in range(LOGOS_PER_LEVEL))
            totals[modes] += found
            key = ("LogosCountDeblockOnNivModes%d" if modes else "LogosCountDeblockOnNiv%d") % (level - 1)
            if values.get(key, 0) != found:
                problems.append("%s is %d, its flags say %d" % (key, values.get(key, 0), found))
    for modes, key in ((False, "LogosFindCountTotal"), (True, "LogosFindCountTotalModes")):
        if values.get(key, 0) != totals[modes]:
            problems.append("%s is %d, its flags say %d" % (key, values.get(key, 0), totals[modes]))
    return problems


def win_script(unfound):
    lines = []
    for modes, level, index in unfound:
        target = MODES_LISTS[level - 1] if modes else "GameManager.logosNiv%d" % level
        lines.append("call GameManager.GenerateGame %d %s true %s" % (index, target, "true" if modes else "false"))
        lines += ["tap %s/%d" % ("GameManager.choixLettresModes" if modes else "GameManager.choixLettres", n)
                  for n in range(3)]
        lines.append("key back")   # leaves the puzzle; the win is committed at the end of this frame
    return "\n".join(lines) + "\n"


LINES_PER_WIN = 5


class Console:
    """One console fed a script. Its answers are read as lines and checked against the commands
    they answer; its standard error is read all along (a full pipe would stall the game)."""

    def __init__(self, binary, catalogue, store, extra_env=None):
        env = dict(os.environ)
        env.update(extra_env or {})
        self.process = subprocess.Popen(game_command(binary, catalogue, store),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env)
        self.answers = 0
        self.commands = []
        self.unexpected = None   # (line number, command, answer) of the first answer that is not "ok"
        self.err = b""
        self._partial = b""

    def _take_answers(self, data):
        lines = (self._partial + data).split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            if self.unexpected is None and line != b"ok":
                command = self.commands[self.answers] if self.answers < len(self.commands) else "?"
                self.unexpected = (self.answers + 1, command, line.decode(errors="replace"))
            self.answers += 1

    def answered_wins(self):
        """Wins whose answers all came, and all said "ok" (none after the first that did not)."""
        answered = self.answers if self.unexpected is None else self.unexpected[0] - 1
        return answered // LINES_PER_WIN

    def feed_and_read(self, script, deadline=None):
        """Writes the script and reads answer lines until the deadline (or the end)."""
        self.commands += script.splitlines()
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ, "out")
        selector.register(self.process.stderr, selectors.EVENT_READ, "err")
        os.set_blocking(self.process.stdin.fileno(), False)
        selector.register(self.process.stdin, selectors.EVENT_WRITE, "in")
        pending = script.encode()
        stdin_open = True
        while True:
            timeout = None if deadline is None else deadline - time.monotonic()
            if timeout is not None and timeout <= 0:
                return False
            events = selector.select(timeout)
            if not events and deadline is not None:
                return False
            for key, _ in events:
                if key.data == "in":
                    try:
                        pending = pending[os.write(self.process.stdin.fileno(), pending[:65536]):]
                    except BrokenPipeError:
                        pending = b""
                    if not pending and stdin_open:
                        selector.unregister(self.process.stdin)
                        self.process.stdin.close()
                        stdin_open = False
                elif key.data == "err":
                    data = os.read(self.process.stderr.fileno(), 65536)
                    if data:
                        self.err += data
                    else:
                        selector.unregister(self.process.stderr)
                else:
                    data = os.read(self.process.stdout.fileno(), 65536)
                    if not data:
                        return True
                    self._take_answers(data)

    def _drain(self):
        for stream in (self.process.stdout, self.process.stderr):
            os.set_blocking(stream.fileno(), True)
        self._take_answers(self.process.stdout.read())
        self.err += self.process.stderr.read()
        self.process.stderr.close()
        self.process.stdout.close()

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        # Answers the game wrote before it died may still wait in the pipe, unread by us on a
        # busy machine: they were given, so their wins count as acknowledged.
        self._drain()

    def finish(self):
        self.process.wait()
        self._drain()
        return self.process.returncode, self.err.decode(errors="replace")

    def explain(self):
        """What the console said that a test failure should show: its first answer other than
        "ok" and its standard error."""
        lines = []
        if self.unexpected:
            lines.append("answer %d, to %r, was %r" % self.unexpected)
        err = self.err.decode(errors="replace").strip()
        lines.append("its standard error: " + ("\n    " + err.replace("\n", "\n    ") if err else "(nothing)"))
        return lines


def reopen_in_game(binary, catalogue, store, values):
    """The game opens the store and reads the totals the flags say."""
    keys = ["LogosFindCountTotal", "LogosFindCountTotalModes"]
    answer = subprocess.run(game_command(binary, catalogue, store),
                            input="".join("pref %s\n" % k for k in keys), capture_output=True, text=True)
    if answer.returncode != 0:
        return "the game cannot open the store: " + answer.stderr.strip()
    expected = "".join("%d\n" % values.get(k, 0) for k in keys)
    if answer.stdout != expected:
        return "the game reads %r, the store holds %r" % (answer.stdout, expected)
    return None


def time_a_whole_run(args, catalogue, folder):
    """Seconds a console takes to start (to its first answer) and then to win each logo."""
    store = os.path.join(folder, "calibration.sqlite")
    start = time.monotonic()
    console = Console(args.binary, catalogue, store)
    console.feed_and_read("time\n")
    console.finish()
    start_up = time.monotonic() - start
    start = time.monotonic()
    console = Console(args.binary, catalogue, store)
    console.feed_and_read(win_script(list(all_logos())))
    console.finish()
    os.remove(store)
    return start_up, max(0.0, time.monotonic() - start - start_up) / len(list(all_logos()))


def kill_moment(random_source, timing, wins):
    """One kill in five lands during start-up, the others while the wins are played."""
    start_up, per_win = timing
    if random_source.random() < 0.2:
        return random_source.uniform(0.0, start_up)
    return start_up + random_source.uniform(0.0, per_win * wins)


def kill_runs(args, catalogue, store, kills, random_source, report):
    lost_per_kill, failures, answered_per_kill = [], [], []
    kills_failed = 0
    timing = time_a_whole_run(args, catalogue, os.path.dirname(store))
    print("start-up takes %.3f s, a win %.3f ms; kills land within a run" % (timing[0], timing[1] * 1000))
    done = 0
    while done < kills:
        values, check = read_store(store)
        values = values or {}
        unfound = [logo for logo in all_logos() if not values.get(flag_key(*logo), 0)]
        if not unfound:   # every logo found: a new player starts on a new store
            for suffix in ("", "-wal", "-shm", "-journal"):
                if os.path.exists(store + suffix):
                    os.remove(store + suffix)
            continue
        random_source.shuffle(unfound)
        console = Console(args.binary, catalogue, store)
        # Some kills land during start-up, most while winning.
        delay = kill_moment(random_source, timing, len(unfound))
        finished = console.feed_and_read(win_script(unfound), time.monotonic() + delay)
        status = None
        if finished:
            status, _ = console.finish()
        else:
            console.kill()
            done += 1
        acknowledged = unfound[:console.answered_wins()]
        after, check = read_store(store)
        after = after or {}
        problems = []
        if status:
            problems.append("the console exited with status %d" % status)
        if console.unexpected:
            problems.append("the console answered %r to %r" % (console.unexpected[2], console.unexpected[1]))
        if check != "ok":
            problems.append("integrity check: " + check)
        problems += totals_problems(after)
        lost = [logo for logo in acknowledged if not after.get(flag_key(*logo), 0)]
        gone = [logo for logo in all_logos() if values.get(flag_key(*logo), 0) and not after.get(flag_key(*logo), 0)]
        in_flight = sum(1 for logo in unfound[len(acknowledged):] if after.get(flag_key(*logo), 0))
        if lost:
            problems.append("%d acknowledged wins lost" % len(lost))
        if gone:
            problems.append("%d wins saved before the run are gone" % len(gone))
        if in_flight > 1:
            problems.append("%d wins saved past the last answered frame (at most one frame's)" % in_flight)
        reopened = reopen_in_game(args.binary, catalogue, store, after)
        if reopened:
            problems.append(reopened)
        if not finished:
            lost_per_kill.append(len(lost))
            answered_per_kill.append(len(acknowledged))
        if problems:
            failures.append("%s (after %.3f s, %d wins answered): %s"
                            % ("a run that ended by itself" if finished else "kill %d" % done, delay,
                               len(acknowledged), "; ".join(problems)))
            if not finished:
                kills_failed += 1
        report(done, delay, len(acknowledged), in_flight, problems, finished)
        if problems:
            for line in console.explain():
                print("  " + line)
    mid_play = sum(1 for answered in answered_per_kill if answered > 0)
    print("%d of %d kills landed mid-play (after the first win was answered)" % (mid_play, len(answered_per_kill)))
    return lost_per_kill, kills_failed, failures


def fill(folder, leave_bytes):
    """Fills the file system of `folder` until `leave_bytes` are left."""
    filler = os.path.join(folder, "filler")
    stat = os.statvfs(folder)
    free = stat.f_bavail * stat.f_frsize
    with open(filler, "ab") as out:
        try:
            out.write(b"\0" * max(0, free - leave_bytes))
            out.flush()
        except OSError:
            pass
    return filler


def full_disk_runs(args, catalogue, folder, random_source):
    """The store on a small file system that fills up. Returns the failures."""
    failures = []
    store = os.path.join(folder, "store", "prefs.sqlite")
    os.makedirs(os.path.dirname(store))
    # Some wins with room to spare.
    first = Console(args.binary, catalogue, store)
    logos = list(all_logos())
    random_source.shuffle(logos)
    first.feed_and_read(win_script(logos[:20]))
    status, err = first.finish()
    saved, _ = read_store(store)
    if status != 0 or first.answered_wins() != 20 or sum(1 for l in logos[:20] if saved.get(flag_key(*l), 0)) != 20:
        return ["with room, 20 wins were not saved (exit %d): %s" % (status, "; ".join(first.explain()))]

    filler = fill(folder, 0)
    # Full: the game still starts with the saved progress, plays, says once it cannot save.
    full = Console(args.binary, catalogue, store)
    full.feed_and_read(win_script(logos[20:40]) + "pref LogosFindCountTotal\npref LogosFindCountTotalModes\n")
    status, err = full.finish()
    said = err.count("progress cannot be saved yet")
    if full.answers != 20 * LINES_PER_WIN + 2 or full.answered_wins() < 20:
        failures.append("on a full disk the game answered %d of %d commands: %s"
                        % (full.answers, 20 * LINES_PER_WIN + 2, "; ".join(full.explain())))
    if said != 1:
        failures.append("on a full disk the game said %d times that progress cannot be saved: %r" % (said, err))
    after, check = read_store(store)
    if check != "ok" or totals_problems(after) or any(not after.get(flag_key(*l), 0) for l in logos[:20]):
        failures.append("on a full disk the saved progress changed: %s %s" % (check, totals_problems(after)))
    print("full disk: the game started, answered %d commands, said %d time(s) it cannot save, exit %d; it said:"
          % (full.answers, said, status))
    for line in err.splitlines():
        print("  " + line)

    # Nearly full: a few pages left; kills at random moments lose nothing already saved.
    os.remove(filler)
    timing = time_a_whole_run(args, catalogue, os.path.dirname(store))
    filler = fill(folder, args.room_left)
    for run in range(args.full_disk_kills):
        before, _ = read_store(store)
        unfound = [logo for logo in logos if not before.get(flag_key(*logo), 0)]
        console = Console(args.binary, catalogue, store)
        delay = kill_moment(random_source, timing, len(unfound))
        if console.feed_and_read(win_script(unfound), time.monotonic() + delay):
            console.finish()
        else:
            console.kill()
        after, check = read_store(store)
        gone = [l for l in logos if before.get(flag_key(*l), 0) and not after.get(flag_key(*l), 0)]
        problems = ([] if check == "ok" else ["integrity check: " + check]) + totals_problems(after)
        if gone:
            problems.append("%d saved wins gone" % len(gone))
        reopened = reopen_in_game(args.binary, catalogue, store, after)
        if reopened:
            problems.append(reopened)
        found = sum(1 for l in logos if after.get(flag_key(*l), 0))
        print("nearly full disk, kill %d after %.3f s: %d logos saved%s"
              % (run + 1, delay, found, "" if not problems else ": " + "; ".join(problems)))
        if problems:
            failures.append("nearly full disk, kill %d: %s" % (run + 1, "; ".join(problems)))
    os.remove(filler)
    return failures


def mount_small_tmpfs(folder, size):
    """Mounts a tmpfs of `size` at `folder`; False when this machine does not let us."""
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", folder], capture_output=True)
    return result.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--kills", type=int, default=60)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--full-disk", action="store_true", help="also run on a small tmpfs that fills up")
    parser.add_argument("--full-disk-kills", type=int, default=3)
    parser.add_argument("--room-left", type=int, default=12 * 4096)
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    random_source = random.Random(seed)
    print("seed %d (rerun with --seed %d)" % (seed, seed))
    failures = []

    if not args.in_namespace:
        work = tempfile.mkdtemp(prefix="emblem-crash-")
        try:
            catalogue = write_catalogue(os.path.join(work, "catalogue"))
            store = os.path.join(work, "store", "prefs.sqlite")
            os.makedirs(os.path.dirname(store))

            def report(done, delay, answered, in_flight, problems, finished):
                if problems or args.kills <= 10 or done % 10 == 0:
                    print("%s after %.3f s: %d wins answered, %d saved past the last answer%s"
                          % ("run ended by itself" if finished else "kill %d" % done, delay, answered, in_flight,
                             "" if not problems else ": " + "; ".join(problems)))

            lost, kills_failed, kill_failures = kill_runs(args, catalogue, store, args.kills, random_source, report)
            failures += kill_failures
            print("kills survived: %d of %d; wins lost per kill: max %d, total %d (acknowledged wins)"
                  % (args.kills - kills_failed, args.kills, max(lost or [0]), sum(lost)))
        finally:
            shutil.rmtree(work, ignore_errors=True)

    if args.full_disk:
        failures += run_full_disk(args, seed)

    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        return 1
    print("all checks held")
    return 0


def run_full_disk(args, seed):
    """Runs the full-disk part on a tmpfs: here as root, else in a user and mount namespace."""
    if os.geteuid() != 0 and not args.in_namespace:
        if shutil.which("unshare") is None:
            print("full disk: SKIPPED (not root and no unshare to mount a small tmpfs)")
            return []
        command = ["unshare", "-rm", sys.executable, os.path.abspath(__file__), "--binary", args.binary,
                   "--kills", "0", "--seed", str(seed), "--full-disk", "--in-namespace",
                   "--full-disk-kills", str(args.full_disk_kills)]
        result = subprocess.run(command)
        if result.returncode == 3:
            print("full disk: SKIPPED (this machine lets no one mount a tmpfs)")
            return []
        return [] if result.returncode == 0 else ["full disk runs failed in their namespace"]
    work = tempfile.mkdtemp(prefix="emblem-full-")
    disk = os.path.join(work, "disk")
    os.makedirs(disk)
    catalogue = write_catalogue(os.path.join(work, "catalogue"))
    try:
        if not mount_small_tmpfs(disk, "512k"):
            print("full disk: SKIPPED (cannot mount a tmpfs here)")
            if args.in_namespace:
                sys.exit(3)
            return []
        try:
            return full_disk_runs(args, catalogue, disk, random.Random(seed))
        finally:
            subprocess.run(["umount", disk])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
