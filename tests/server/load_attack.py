#!/usr/bin/env python3
"""emblem-server under load and attack, killed with SIGKILL halfway and started again.

Well-formed load on the increment and statistics routes (wrk, or a small load of our own)
while an attacker holds idle connections open, dribbles requests one byte a second, sends
huge headers and malformed requests. Halfway the server is killed with SIGKILL and started
again on the same store and port. Afterwards every increment and statistic update that was
acknowledged must be in the store, no attack request may have reached a counter, and the
server must have answered the well-formed requests all along (but for the restart).

Prints the well-formed requests' latency (p50, p99; the target is a p99 under 50 ms), the
server's memory over time, the restart time and what the attacker's requests got.

  load_attack.py --server build/emblem-server                        (bench/server/attack.sh: 60 s,
                                                                       256 connections, 10,000 idle)
  load_attack.py --server build/emblem-server --seconds 6 --load own --connections 16 \\
                 --idle 300 --slow 4                                  (what ctest runs)

Exit status 0 when every check held ("all checks held" is printed), 1 otherwise.
"""
import argparse
import errno
import http.client
import json
import os
import random
import resource
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

ADMIN_KEY = "attack-admin-key-0123456789abcdef"
COUNTERS = ["Load/c%d" % i for i in range(8)]
HOT = "Bench/hot"
SLOW_COUNTER = "Attack/slow"          # only the slow clients' requests name it
MALFORMED_COUNTER = "Attack/malformed"  # only the malformed requests name it
STATISTIC = "BenchSum"                # summed: each acknowledged update adds one


class Server:
    """One emblem-server process on a SQLite store in `folder`."""

    def __init__(self, binary, folder, threads, cpus):
        self.binary, self.folder, self.threads, self.cpus = binary, folder, threads, cpus
        self.settings = os.path.join(folder, "settings.json")
        with open(self.settings, "w") as out:
            # The load and the attack all come from 127.0.0.1: no limit or cap per address.
            json.dump({"address_limits": {"increments": {"per_second": 0}, "logins": {"per_second": 0}},
                       "max_connections_per_address": 1000000,
                       "statistic_rate_limit": {"updates": 1000000, "window_seconds": 1},
                       "statistics": {STATISTIC: "sum"}}, out)
        self.log = open(os.path.join(folder, "server.log"), "ab")
        self.process = None
        self.port = 0

    def start(self):
        port_file = os.path.join(self.folder, "port")
        if os.path.exists(port_file):
            os.remove(port_file)
        command = [self.binary, "--listen", "127.0.0.1:%d" % self.port, "--store",
                   "sqlite:" + os.path.join(self.folder, "store.sqlite"), "--config", self.settings,
                   "--port-file", port_file]
        if self.threads:
            command += ["--threads", str(self.threads)]
        if self.cpus:
            command = ["taskset", "-c", self.cpus] + command
        env = dict(os.environ, EMBLEM_ADMIN_KEY=ADMIN_KEY)
        self.process = subprocess.Popen(command, stdout=self.log, stderr=self.log, env=env)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if os.path.exists(port_file):
                self.port = int(open(port_file).read())
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.005)
        raise RuntimeError("emblem-server did not start: " + self.log_text()[-2000:])

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.kill()

    def alive(self):
        return self.process.poll() is None

    def rss_mib(self):
        try:
            with open("/proc/%d/status" % self.process.pid) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1]) / 1024
        except OSError:
            pass
        return None

    def log_text(self):
        self.log.flush()
        with open(os.path.join(self.folder, "server.log"), errors="replace") as text:
            return text.read()


def call(port, method, path, body=None, bearer=None, timeout=10):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    headers = {"Content-Type": "application/json"}
    if bearer:
        headers["Authorization"] = "Bearer " + bearer
    try:
        connection.request(method, path, body=body, headers=headers)
        answer = connection.getresponse()
        return answer.status, answer.read().decode(errors="replace")
    finally:
        connection.close()


def set_up(port, players):
    paths = COUNTERS + [HOT, SLOW_COUNTER, MALFORMED_COUNTER]
    status, _ = call(port, "POST", "/v1/admin/counters/seed", json.dumps({"paths": paths, "value": 0}), ADMIN_KEY)
    assert status == 200, status
    tickets = []
    for i in range(players):
        status, body = call(port, "POST", "/v1/login",
                            json.dumps({"title_id": "bench", "custom_id": "player%d" % i, "create_account": True}))
        assert status == 200, body
        tickets.append(json.loads(body)["session_ticket"])
    return tickets


def counter(port, path):
    status, body = call(port, "GET", "/v1/counters/" + path)
    return json.loads(body)["value"] if status == 200 else None


# --- Well-formed load ---------------------------------------------------------------------

class OwnLoad:
    """Threads with kept-alive connections: increments spread over COUNTERS and summed
    statistic updates, every acknowledged one recorded."""

    def __init__(self, server, tickets, connections, seconds):
        self.server, self.tickets, self.connections, self.seconds = server, tickets, connections, seconds
        self.lock = threading.Lock()
        self.values = {path: [] for path in COUNTERS}
        self.statistics_acknowledged = 0
        self.latencies = []
        self.errors = 0
        self.threads = []

    def start(self):
        self.stop_at = time.monotonic() + self.seconds
        for n in range(self.connections):
            thread = threading.Thread(target=self.run, args=(n,), daemon=True)
            thread.start()
            self.threads.append(thread)

    def run(self, n):
        connection = None
        i = 0
        while time.monotonic() < self.stop_at:
            i += 1
            increment = i % 2 == 0
            path = COUNTERS[(n + i) % len(COUNTERS)]
            try:
                if connection is None:
                    connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=5)
                began = time.monotonic()
                if increment:
                    connection.request("POST", "/v1/counters/%s/increment" % path, body=b"")
                else:
                    connection.request("POST", "/v1/statistics",
                                       body=json.dumps({"statistics": [{"name": STATISTIC, "value": 1}]}),
                                       headers={"Authorization": "Bearer " + self.tickets[n % len(self.tickets)],
                                                "Content-Type": "application/json"})
                answer = connection.getresponse()
                body = answer.read()
                took = time.monotonic() - began
                with self.lock:
                    self.latencies.append(took)
                    if answer.status == 200 and increment:
                        self.values[path].append(json.loads(body)["value"])
                    elif answer.status == 200:
                        self.statistics_acknowledged += 1
                    else:
                        self.errors += 1
            except (OSError, http.client.HTTPException, ValueError):
                with self.lock:
                    self.errors += 1
                if connection is not None:
                    connection.close()
                connection = None
                time.sleep(0.02)
        if connection is not None:
            connection.close()

    def wait(self):
        for thread in self.threads:
            thread.join()

    def report(self):
        latencies = sorted(self.latencies)
        pick = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000 if latencies else 0
        return {"answered": len(latencies), "errors": self.errors, "p50_ms": pick(0.5), "p99_ms": pick(0.99)}

    def check(self, port, problems):
        for path, values in self.values.items():
            stored = counter(port, path)
            if len(set(values)) != len(values):
                problems.append("%s: two increments got the same value" % path)
            if values and (stored is None or stored < len(values) or stored < max(values)):
                problems.append("%s holds %s, but %d increments up to %d were acknowledged"
                                % (path, stored, len(values), max(values)))
        acknowledged = sum(len(v) for v in self.values.values())
        return acknowledged, self.statistics_acknowledged


WRK_INCREMENTS = r"""
acknowledged, top = 0, 0
local threads = {}
function setup(thread) table.insert(threads, thread) end
request = function() return wrk.format("POST", "/v1/counters/%s/increment") end
function response(status, headers, body)
  if status == 200 then
    acknowledged = acknowledged + 1
    local value = tonumber(string.match(body, '"value":(%%d+)'))
    if value and value > top then top = value end
  end
end
function done(summary, latency, requests)
  local sum, highest = 0, 0
  for _, thread in ipairs(threads) do
    sum = sum + thread:get("acknowledged")
    if thread:get("top") > highest then highest = thread:get("top") end
  end
  io.write(string.format("ACKNOWLEDGED %%d TOP %%d\n", sum, highest))
end
""" % HOT

WRK_STATISTICS = r"""
acknowledged = 0
local threads = {}
local tickets = {}
for line in io.lines(os.getenv("TICKETS_FILE")) do tickets[#tickets + 1] = line end
local at = 0
function setup(thread) table.insert(threads, thread) end
function init(args) at = math.random(1, #tickets) end
function request()
  at = at %% #tickets + 1
  return wrk.format("POST", "/v1/statistics", {["Authorization"] = "Bearer " .. tickets[at],
    ["Content-Type"] = "application/json"}, '{"statistics": [{"name": "%s", "value": 1}]}')
end
function response(status, headers, body)
  if status == 200 then acknowledged = acknowledged + 1 end
end
function done(summary, latency, requests)
  local sum = 0
  for _, thread in ipairs(threads) do sum = sum + thread:get("acknowledged") end
  io.write(string.format("ACKNOWLEDGED %%d\n", sum))
end
""" % STATISTIC


class WrkLoad:
    """Two wrk runs side by side: increments of one hot counter, and summed statistic updates,
    half the connections each; their Lua scripts count what was acknowledged."""

    def __init__(self, server, tickets, connections, seconds, folder, cpus):
        self.server, self.seconds, self.folder, self.cpus = server, seconds, folder, cpus
        self.half = max(1, connections // 2)
        self.tickets_file = os.path.join(folder, "tickets")
        with open(self.tickets_file, "w") as out:
            out.write("\n".join(tickets) + "\n")
        self.runs = []

    def start(self):
        for name, script in (("increments", WRK_INCREMENTS), ("statistics", WRK_STATISTICS)):
            lua = os.path.join(self.folder, name + ".lua")
            with open(lua, "w") as out:
                out.write(script)
            command = ["wrk", "-t4", "-c%d" % self.half, "-d%ds" % self.seconds, "--latency", "--timeout", "5s",
                       "-s", lua, "http://127.0.0.1:%d" % self.server.port]
            if self.cpus:
                command = ["taskset", "-c", self.cpus] + command
            out = open(os.path.join(self.folder, name + ".out"), "w")
            process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT,
                                       env=dict(os.environ, TICKETS_FILE=self.tickets_file))
            self.runs.append((name, process, out))

    def wait(self):
        for _, process, out in self.runs:
            process.wait()
            out.close()

    def figures(self, name):
        text = open(os.path.join(self.folder, name + ".out")).read()
        figures = {"text": text}
        for line in text.splitlines():
            words = line.split()
            if line.strip().startswith("50%"):
                figures["p50_ms"] = to_ms(words[1])
            elif line.strip().startswith("99%"):
                figures["p99_ms"] = to_ms(words[1])
            elif line.startswith("Requests/sec"):
                figures["per_second"] = float(words[1])
            elif line.startswith("ACKNOWLEDGED"):
                figures["acknowledged"] = int(words[1])
                if len(words) > 3:
                    figures["top"] = int(words[3])
            elif "requests in" in line:
                figures["answered"] = int(words[0])
            elif line.strip().startswith("Non-2xx"):
                figures["non_2xx"] = int(words[-1])
            elif line.strip().startswith("Socket errors"):
                figures["socket_errors"] = line.strip()
        return figures

    def report(self):
        return {name: self.figures(name) for name in ("increments", "statistics")}

    def check(self, port, problems):
        increments = self.figures("increments")
        stored = counter(port, HOT)
        acknowledged, top = increments.get("acknowledged", 0), increments.get("top", 0)
        if "acknowledged" not in increments:
            problems.append("wrk did not say what it acknowledged: " + increments["text"][-500:])
        elif stored is None or stored < acknowledged or stored < top:
            problems.append("%s holds %s, but %d increments up to %d were acknowledged" % (HOT, stored, acknowledged, top))
        return acknowledged, self.figures("statistics").get("acknowledged", 0)


def to_ms(text):
    for unit, factor in (("us", 0.001), ("ms", 1.0), ("s", 1000.0), ("m", 60000.0)):
        if text.endswith(unit):
            return float(text[:-len(unit)]) * factor
    return float(text)


# --- The attacker -------------------------------------------------------------------------

MALFORMED = [
    b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",
    b"GARBAGE\r\n\r\n",
    b"GET / HTTP/9.9\r\n\r\n",
    b"POST /v1/counters/" + MALFORMED_COUNTER.encode() + b"/increment HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
    b"POST /v1/counters/" + MALFORMED_COUNTER.encode() + b"/increment HTTP/1.1\r\nContent-Length: 5\r\n"
    b"Content-Length: 7\r\n\r\n",
    b"POST /v1/counters/" + MALFORMED_COUNTER.encode() + b"/increment HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    b"POST /v1/counters/" + MALFORMED_COUNTER.encode() + b"/increment HTTP/1.1\r\nHost: \x00x\r\n\r\n",
    b"POST /v1/statistics HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"statisti",
    b"\r\n\r\n\r\n",
]


class Attacker:
    """Idle connections held open (opened again when the server closes them), slow clients
    sending one byte a second, huge headers and malformed requests, until stopped."""

    def __init__(self, server, idle, slow, huge_every, malformed_every):
        self.server, self.idle_target, self.slow_target = server, idle, slow
        self.huge_every, self.malformed_every = huge_every, malformed_every
        self.stopping = threading.Event()
        self.lock = threading.Lock()
        self.counts = {"idle held (most)": 0, "idle closed by the server": 0, "slow closed by the server": 0,
                       "slow answered": 0, "huge answered 431": 0, "huge closed": 0, "huge answered otherwise": 0,
                       "malformed answered 4xx": 0, "malformed closed": 0, "malformed answered otherwise": 0,
                       "connections refused": 0}
        self.threads = [threading.Thread(target=self.hold, daemon=True),
                        threading.Thread(target=self.send_huge, daemon=True),
                        threading.Thread(target=self.send_malformed, daemon=True)]

    def count(self, what, n=1):
        with self.lock:
            self.counts[what] += n

    def start(self):
        for thread in self.threads:
            thread.start()

    def stop(self):
        self.stopping.set()
        for thread in self.threads:
            thread.join()

    def connect(self):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        code = sock.connect_ex(("127.0.0.1", self.server.port))
        if code not in (0, errno.EINPROGRESS):
            sock.close()
            self.count("connections refused")
            return None
        return sock

    def hold(self):
        """The idle and slow connections, on one selector."""
        selector = selectors.DefaultSelector()
        idle, slow = set(), {}   # slow: socket -> bytes sent
        request = ("POST /v1/counters/%s/increment HTTP/1.1\r\nHost: attack\r\nContent-Length: 0\r\n\r\n"
                   % SLOW_COUNTER).encode()
        next_drip = time.monotonic()
        while not self.stopping.is_set():
            # Top up, a few hundred at a time so that the listen queue is not flooded.
            for _ in range(min(500, self.idle_target - len(idle))):
                sock = self.connect()
                if sock is None:
                    break
                idle.add(sock)
                selector.register(sock, selectors.EVENT_WRITE, "idle connecting")
            while len(slow) < self.slow_target:
                sock = self.connect()
                if sock is None:
                    break
                slow[sock] = 0
                selector.register(sock, selectors.EVENT_WRITE, "slow connecting")
            with self.lock:
                self.counts["idle held (most)"] = max(self.counts["idle held (most)"], len(idle))
            for key, _ in selector.select(0.05):
                sock = key.fileobj
                if key.data.endswith(" connecting"):
                    kind = key.data.split()[0]
                    if sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                        selector.modify(sock, selectors.EVENT_READ, kind)
                        continue
                    self.count("connections refused")
                    selector.unregister(sock)
                    sock.close()
                    idle.discard(sock)
                    slow.pop(sock, None)
                    continue
                try:
                    data = sock.recv(4096)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if data and key.data == "slow":
                    self.count("slow answered")
                if data and key.data == "idle":
                    continue
                selector.unregister(sock)
                sock.close()
                if key.data == "idle":
                    idle.discard(sock)
                    self.count("idle closed by the server")
                else:
                    slow.pop(sock, None)
                    self.count("slow closed by the server")
            if time.monotonic() >= next_drip:
                next_drip += 1.0
                for sock, sent in list(slow.items()):
                    if sent < len(request) and selector.get_key(sock).data == "slow":
                        try:
                            sock.send(request[sent:sent + 1])
                            slow[sock] = sent + 1
                        except OSError:
                            pass
        for sock in list(idle) + list(slow):
            selector.unregister(sock)
            sock.close()

    def exchange(self, data, timeout=3.0):
        """Sends `data` on a new connection; the answer's first line ("" when closed unanswered)."""
        try:
            with socket.create_connection(("127.0.0.1", self.server.port), timeout=timeout) as sock:
                try:
                    sock.sendall(data)
                except OSError:
                    pass
                answer = b""
                while b"\r\n" not in answer:
                    chunk = sock.recv(4096)
                    if not chunk:
                        break
                    answer += chunk
                return answer.split(b"\r\n")[0].decode(errors="replace")
        except OSError:
            return ""

    def send_huge(self):
        while not self.stopping.wait(self.huge_every):
            size = random.choice([9 * 1024, 64 * 1024, 1024 * 1024])
            first = self.exchange(b"GET /healthz HTTP/1.1\r\nX-Big: " + b"a" * size + b"\r\n\r\n")
            if " 431 " in first + " ":
                self.count("huge answered 431")
            elif not first:
                self.count("huge closed")
            else:
                self.count("huge answered otherwise")

    def send_malformed(self):
        while not self.stopping.wait(self.malformed_every):
            first = self.exchange(random.choice(MALFORMED))
            if first.startswith("HTTP/1.1 4"):
                self.count("malformed answered 4xx")
            elif not first:
                self.count("malformed closed")
            else:
                self.count("malformed answered otherwise")
                print("  a malformed request got: " + first)


class Probe:
    """A well-formed read every 200 ms on a new connection; when each one failed."""

    def __init__(self, server):
        self.server = server
        self.failures = []
        self.answered = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stopping.wait(0.2):
            began = time.monotonic()
            try:
                status, _ = call(self.server.port, "GET", "/v1/counters/" + COUNTERS[0], timeout=5)
                ok = status == 200
            except (OSError, http.client.HTTPException):
                ok = False
            if ok:
                self.answered += 1
            else:
                self.failures.append(began)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--load", choices=["wrk", "own"], default="wrk")
    parser.add_argument("--connections", type=int, default=256)
    parser.add_argument("--players", type=int, default=64)
    parser.add_argument("--idle", type=int, default=10000)
    parser.add_argument("--slow", type=int, default=64)
    parser.add_argument("--huge-every", type=float, default=0.05)
    parser.add_argument("--malformed-every", type=float, default=0.02)
    parser.add_argument("--threads", type=int, default=0, help="the server's I/O threads (0: its default)")
    parser.add_argument("--server-cpus", default="", help="taskset list for the server, e.g. 0-3")
    parser.add_argument("--load-cpus", default="", help="taskset list for wrk")
    args = parser.parse_args()

    # Enough descriptors for the idle connections (the server raises its own limit).
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if args.idle + args.slow + 256 > hard:
        print("this shell allows %d open files: %d idle connections need more (ulimit -Hn)" % (hard, args.idle))
        return 1
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    folder = tempfile.mkdtemp(prefix="emblem-attack-")
    server = Server(args.server, folder, args.threads, args.server_cpus)
    problems = []
    try:
        server.start()
        tickets = set_up(server.port, args.players)
        rest = server.rss_mib()
        if args.load == "wrk":
            load = WrkLoad(server, tickets, args.connections, int(args.seconds), folder, args.load_cpus)
        else:
            load = OwnLoad(server, tickets, args.connections, args.seconds)
        attacker = Attacker(server, args.idle, args.slow, args.huge_every, args.malformed_every)
        probe = Probe(server)
        print("emblem-server on 127.0.0.1:%d: %d s of %s load (%d connections), %d idle connections, %d slow "
              "clients, huge headers every %g s, malformed requests every %g s; kill -9 at %g s"
              % (server.port, args.seconds, args.load, args.connections, args.idle, args.slow, args.huge_every,
                 args.malformed_every, args.seconds / 2))
        print("memory at rest: %.0f MiB" % rest)
        attacker.start()
        time.sleep(min(2.0, args.seconds / 4))   # the idle connections open first
        load.start()
        probe.thread.start()
        began = time.monotonic()
        memory = []   # (seconds, MiB)
        killed = restarted = None
        while time.monotonic() - began < args.seconds:
            time.sleep(0.5)
            now = time.monotonic() - began
            if killed is None and now >= args.seconds / 2:
                wal = os.path.join(folder, "store.sqlite-wal")
                wal_mib = os.path.getsize(wal) / 2**20 if os.path.exists(wal) else 0
                killed = time.monotonic()
                server.kill()
                server.start()
                listening = time.monotonic()
                while True:
                    try:
                        if call(server.port, "GET", "/healthz", timeout=1)[0] == 200:
                            break
                    except OSError:
                        pass
                    time.sleep(0.001)
                restarted = time.monotonic()
                print("kill -9 at %.1f s (write-ahead log %.1f MiB); listening again %.0f ms later, answering "
                      "%.0f ms later" % (killed - began, wal_mib, (listening - killed) * 1000, (restarted - killed) * 1000))
            rss = server.rss_mib()
            if rss is not None:
                memory.append((now, rss))
        load.wait()
        probe.stopping.set()
        probe.thread.join()
        attacker.stop()

        # Correctness.
        if not server.alive():
            problems.append("the server is down: " + server.log_text()[-1000:])
        acknowledged, statistics_acknowledged = load.check(server.port, problems)
        status, body = call(server.port, "GET", "/v1/admin/statistics/" + STATISTIC, bearer=ADMIN_KEY)
        summed = json.loads(body).get("sum") if status == 200 else None
        if summed is None or summed < statistics_acknowledged:
            problems.append("%s sums to %s, but %d updates were acknowledged" % (STATISTIC, summed,
                                                                                 statistics_acknowledged))
        for path in (SLOW_COUNTER, MALFORMED_COUNTER):
            if counter(server.port, path) != 0:
                problems.append("an attack request reached %s" % path)
        outside = [t for t in probe.failures if not (killed - 0.5 <= t <= restarted + 0.5)]
        if outside:
            problems.append("%d well-formed probes outside the restart got no answer" % len(outside))
        if attacker.counts["malformed answered otherwise"] or attacker.counts["huge answered otherwise"]:
            problems.append("an attack request was answered with something other than a refusal")

        # Figures.
        report = load.report()
        print("acknowledged: %d increments, %d statistic updates; all in the store after the kill: %s"
              % (acknowledged, statistics_acknowledged, "yes" if not problems else "NO"))
        if args.load == "wrk":
            worst = 0
            for name, figures in report.items():
                print("%-11s %8.0f answers/s  p50 %7.2f ms  p99 %7.2f ms  (%s answers%s%s)"
                      % (name, figures.get("per_second", 0), figures.get("p50_ms", 0), figures.get("p99_ms", 0),
                         figures.get("answered", "?"),
                         ", %d non-2xx" % figures["non_2xx"] if figures.get("non_2xx") else "",
                         "; " + figures["socket_errors"] if figures.get("socket_errors") else ""))
                worst = max(worst, figures.get("p99_ms", 0))
            print("p99 of the well-formed requests: %.2f ms (target under 50 ms: %s)" % (worst, "met" if worst < 50
                                                                                          else "MISSED"))
        else:
            print("well-formed: %(answered)d answers, %(errors)d failed (the kill), p50 %(p50_ms).2f ms, "
                  "p99 %(p99_ms).2f ms" % report)
        print("probes: %d answered, %d failed (all within the restart: %s)"
              % (probe.answered, len(probe.failures), "yes" if not outside else "NO"))
        print("attack: " + ", ".join("%s %d" % item for item in attacker.counts.items()))
        if memory:
            step = max(1, len(memory) // 12)
            print("memory (MiB) over time: " + "  ".join("%.0fs %.0f" % (t, m) for t, m in memory[::step]))
            print("memory: at rest %.0f MiB, at most %.0f MiB under attack" % (rest, max(m for _, m in memory)))
        warnings = [line for line in server.log_text().splitlines() if "[warning]" in line or "[error]" in line]
        print("server log: %d warning or error lines%s" % (len(warnings), (": " + warnings[0]) if warnings else ""))
    finally:
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)

    for problem in problems:
        print("PROBLEM: " + problem)
    if problems:
        return 1
    print("all checks held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
