#!/usr/bin/python3
"""Soak of the two live register screens under link faults, each in a real
terminal (tmux, 80 x 25, a private server):

  quillet  quillet over Modbus TCP against kxtsim --drop 5 --delay 3, kxtsim
           killed (SIGKILL) and started again on the same port every
           --restart-every seconds;
  viewer   kxtdev's register viewer over Sy/Max on kxtsim's pseudo-terminal
           with --corrupt 7 --drop 11 --busy 13 (kxtdev started with the
           keystrokes "uv" on a setup file that names the pseudo-terminal
           through KXT_PORTS).

Every --write-every seconds a new value is written into a register on the
page through a second link (a Modbus TCP client on kxtsim's loopback port;
kxtsim serves Modbus TCP beside its serial side) and the screen is polled
(capture-pane) until the value shows. The reference for that latency is the
same program on the same page against a kxtsim without faults, run for
--reference-minutes just before each phase; the write's own round trip on
the second link is shown beside it.
After every restart of kxtsim a value is written at once and the time until
the screen shows it is the recovery time. Resident memory (VmRSS) and open
descriptors of the program come from /proc at the start and at the end.

  bench/soak_bench.py [--minutes 5] [--phase both|quillet|viewer]

Nothing leaves this machine: kxtsim listens on 127.0.0.1 and the serial side
is a pseudo-terminal that kxtsim creates."""

import argparse
import copy
import os
import shlex
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

FIRST = 1001  # the page starts here: plain storage in kxtsim
WATCHED = FIRST + 9  # the register written from outside, on row 10 of the page
UNIT = 1
PAGE_LIMIT = 60.0  # bound for the first drawing of the page
EXIT_LIMIT = 20.0  # bound for the program's end after Escape
KXT_NO_PORT = 39  # a port index without an entry (kxtdev's "no port chosen")
BAUD_INDEX = {9600: 13, 19200: 15, 38400: 16, 57600: 17}


# ---------------------------------------------------------------- /proc


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def descriptor_targets(pid):
    targets = []
    for name in os.listdir("/proc/%d/fd" % pid):
        try:
            targets.append(os.readlink("/proc/%d/fd/%s" % (pid, name)))
        except OSError:
            pass
    return targets


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


class Sample:
    def __init__(self, pid):
        self.when = time.monotonic()
        self.rss = resident_kb(pid)
        self.fds = descriptors(pid)
        self.ticks = cpu_ticks(pid)


# ---------------------------------------------------------------- kxtsim


def start_kxtsim(bin_dir, *args, limit=30.0):
    """kxtsim with its ready lines read: (process, tcp port, serial device).
    A port still held by the process just killed is tried again, bounded."""
    deadline = time.monotonic() + limit
    tries = 0
    while True:
        tries += 1
        process = subprocess.Popen([os.path.join(bin_dir, "kxtsim"), *args],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        port = device = None
        lines = []
        for line in process.stdout:
            lines.append(line)
            if line.startswith("kxtsim: listening on tcp port "):
                port = int(line.split()[-1])
            elif line.startswith("kxtsim: serial device "):
                device = line.split()[-1]
            elif line.strip() == "kxtsim: ready":
                break
        if port is not None:
            # Its further lines are not read: without -v it writes none.
            return process, port, device, tries
        process.kill()
        process.wait()
        process.stdout.close()
        if time.monotonic() > deadline:
            raise RuntimeError("kxtsim did not start: %s" % "".join(lines))
        time.sleep(0.2)


def stop(process, sig=signal.SIGTERM):
    if process.poll() is None:
        process.send_signal(sig)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    if process.stdout:
        process.stdout.close()


# ---------------------------------------------------------------- second link


class ModbusClient:
    """A plain Modbus TCP client on loopback: one request at a time, a new
    connection after any failure (kxtsim drops replies and restarts)."""

    def __init__(self, port):
        self.port = port
        self.sock = None
        self.transaction = 0

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None

    def request(self, pdu, timeout):
        """The reply's PDU, or None on a time-out, a refusal or a dropped link."""
        try:
            if self.sock is None:
                self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
            self.sock.settimeout(timeout)
            self.transaction = (self.transaction + 1) & 0xFFFF
            self.sock.sendall(struct.pack(">HHHB", self.transaction, 0, len(pdu) + 1, UNIT) + pdu)
            deadline = time.monotonic() + timeout
            while True:
                header = self.receive(7, deadline)
                transaction, _, length, _ = struct.unpack(">HHHB", header)
                body = self.receive(length - 1, deadline)
                if transaction == self.transaction:  # a late reply to an earlier try is skipped
                    return body
        except (OSError, ValueError, struct.error):
            self.close()
            return None

    def receive(self, count, deadline):
        data = b""
        while len(data) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                raise socket.timeout()
            self.sock.settimeout(left)
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise ConnectionError("closed")
            data += chunk
        return data

    def write(self, register, value, limit, each=1.0):
        """Writes until a reply confirms it or limit seconds pass; the time of
        the first send, the time of the confirmation (None if none) and the
        number of tries."""
        first = time.monotonic()
        tries = 0
        while time.monotonic() - first < limit:
            tries += 1
            reply = self.request(struct.pack(">BHH", 6, register - 1, value), each)
            if reply == struct.pack(">BHH", 6, register - 1, value):
                return first, time.monotonic(), tries
            if reply is None:
                time.sleep(0.05)
        return first, None, tries


# ---------------------------------------------------------------- terminal


class Pane:
    def __init__(self, name):
        self.socket = "soak-bench-%s-%d" % (name, os.getpid())
        self.target = "soak"

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True, check=False)
        return result.stdout

    def start(self, directory, command, environment):
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", **environment)
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "-u", "new-session", "-d",
                        "-s", self.target, "-x", "80", "-y", "25", "-c", directory,
                        "exec " + " ".join(shlex.quote(part) for part in command)],
                       env=env, check=True)
        self.tmux("set-option", "-t", self.target, "remain-on-exit", "on")
        return int(self.tmux("display-message", "-p", "-t", self.target, "#{pane_pid}").strip())

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", self.target)

    def dead_status(self):
        shown = self.tmux("display-message", "-p", "-t", self.target,
                          "#{pane_dead} #{pane_dead_status} #{pane_dead_signal}").split()
        if not shown or shown[0] != "1":
            return None
        if len(shown) > 1 and shown[1].isdigit():
            return shown[1]
        return "signal %s" % (shown[2] if len(shown) > 2 else "?")

    def keys(self, *names):
        self.tmux("send-keys", "-t", self.target, *names)

    def kill(self):
        self.tmux("kill-server")
        path = self.tmux("display-message", "-p", "#{socket_path}").strip() or os.path.join(
            os.environ.get("TMUX_TMPDIR", "/tmp"), "tmux-%d" % os.getuid(), self.socket)
        try:
            os.unlink(path)  # the server is gone; its socket file may stay behind
        except OSError:
            pass


def row_of(shown, register):
    """The words of the page's row for register, or None."""
    for line in shown.split("\n")[:25]:
        words = line.split()
        if words and words[0] == str(register):
            return words
    return None


def value_shown(shown, register, value):
    words = row_of(shown, register)
    return words is not None and len(words) > 1 and words[1] == "%04X" % value


def any_value_shown(shown, register):
    words = row_of(shown, register)
    return words is not None and len(words) > 1 and len(words[1]) == 4 and words[1] != "ERRO"


def wait_screen(pane, condition, limit, poll=0.05):
    """Seconds until condition holds on the screen, or None within limit."""
    started = time.monotonic()
    while True:
        shown = pane.screen()
        if condition(shown):
            return time.monotonic() - started, shown
        if time.monotonic() - started > limit:
            return None, shown
        time.sleep(poll)


# ---------------------------------------------------------------- soak


class Phase:
    def __init__(self, name):
        self.name = name
        self.latencies = []  # screen shows the value, seconds after the first send
        self.round_trips = []  # the write's own confirmation on the second link
        self.never = []  # values the screen never showed within the bound
        self.unconfirmed = 0  # writes never confirmed within the bound
        self.recoveries = []  # seconds from kxtsim ready to the value shown
        self.not_recovered = 0
        self.restarts = 0
        self.restart_tries = 0
        self.start = self.end = None
        self.peak_rss = self.peak_fds = 0
        self.sim_start = self.sim_end = None
        self.exit_status = None
        self.died = None
        self.notes = []
        self.reference = None  # the same phase against a kxtsim without faults


class Values:
    def __init__(self):
        self.count = 0
        self.last = None

    def next(self):
        while True:
            self.count += 1
            value = (self.count * 40503 + 0x2345) & 0xFFFF
            if value != 0 and value != self.last:
                self.last = value
                return value


def write_and_watch(pane, client, values, options, result, recovery_from=None):
    value = values.next()
    first, confirmed, _ = client.write(WATCHED, value, options.show_limit)
    if confirmed is None:
        result.unconfirmed += 1
    else:
        result.round_trips.append(confirmed - first)
    left = max(0.0, options.show_limit - (time.monotonic() - first))
    seconds, shown = wait_screen(pane, lambda s: value_shown(s, WATCHED, value), left)
    if recovery_from is not None:
        if seconds is None:
            result.not_recovered += 1
            result.notes.append("not recovered after restart %d; screen:\n%s" %
                                (result.restarts, shown))
        else:
            result.recoveries.append(time.monotonic() - recovery_from)
    elif seconds is None:
        result.never.append(value)
        result.notes.append("0x%04X never shown within %.0f s; screen row: %s" %
                            (value, options.show_limit, row_of(shown, WATCHED)))
    else:
        result.latencies.append(time.monotonic() - first)


def soak(pane, pid, client, options, result, restart=None):
    """Runs one phase for options.minutes; restart() starts kxtsim again and
    gives the time it became ready."""
    values = Values()
    seconds, shown = wait_screen(pane, lambda s: any_value_shown(s, WATCHED), PAGE_LIMIT)
    if seconds is None:
        result.notes.append("the page never showed; screen:\n%s" % shown)
        return
    result.start = Sample(pid)
    began = time.monotonic()
    finish = began + options.minutes * 60
    next_write = began + 1.0
    next_restart = began + options.restart_every if restart else float("inf")
    while time.monotonic() < finish:
        if not alive(pid):
            result.died = "after %.0f s; screen:\n%s" % (time.monotonic() - began, pane.screen())
            return
        now = time.monotonic()
        if now >= next_restart:
            ready = restart()
            result.restarts += 1
            write_and_watch(pane, client, values, options, result, recovery_from=ready)
            next_restart += options.restart_every
            next_write = max(next_write, time.monotonic() + 1.0)
        elif now >= next_write:
            write_and_watch(pane, client, values, options, result)
            next_write = max(next_write + options.write_every, time.monotonic() + 1.0)
        else:
            try:
                sample = Sample(pid)
            except (OSError, IndexError, ValueError):
                continue  # it ended between the checks: the next round reports it
            result.peak_rss = max(result.peak_rss, sample.rss)
            result.peak_fds = max(result.peak_fds, sample.fds)
            time.sleep(min(1.0, max(0.0, min(next_write, next_restart, finish) - now)))
    result.end = Sample(pid)


def zombie_status(pid):
    """How a process that has ended but is not reaped yet ended, from its
    /proc entry (exit_code, field 52); None while it runs, "gone" once reaped."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return "gone"
    if fields[0] not in ("Z", "X"):
        return None
    if len(fields) <= 49:
        return "?"
    code = int(fields[49])
    return str(code >> 8) if code & 0x7F == 0 else "signal %d" % (code & 0x7F)


def ended_status(pane, pid):
    """The exit status once the program has ended, else None. tmux marks a
    pane dead when its terminal closes, a moment before it has reaped the
    process; now and then (tmux 3.3a) it leaves the process a zombie, and the
    status comes from /proc instead."""
    status = pane.dead_status()
    if status is not None and status != "signal ?":
        return status
    zombie = zombie_status(pid)
    return zombie if zombie not in (None, "gone") else None


def leave(pane, pid, result, quit_keys=()):
    """Escape (and quit_keys once the page has gone), and the program's exit
    status (bounded)."""
    if alive(pid):
        pane.keys("Escape")
        if quit_keys:
            seconds, _ = wait_screen(pane, lambda s: row_of(s, WATCHED) is None, EXIT_LIMIT)
            if seconds is not None:
                pane.keys(*quit_keys)
    deadline = time.monotonic() + EXIT_LIMIT
    status = ended_status(pane, pid)
    while status is None and time.monotonic() < deadline:
        time.sleep(0.1)
        status = ended_status(pane, pid)
    if status is not None:
        result.exit_status = status
    elif alive(pid):
        result.exit_status = "still running %.0f s after Escape (hang); screen:\n%s" % (
            EXIT_LIMIT, pane.screen())
        os.kill(pid, signal.SIGKILL)
    else:
        result.exit_status = "ended, status not known"


def quillet_phase(options):
    result = Phase("quillet, Modbus TCP, %s, restarted" % " ".join(options.quillet_faults))
    fault = options.quillet_faults
    sim, port, _, _ = start_kxtsim(options.bin_dir, "--tcp", "0", *fault)
    pane = Pane("quillet")
    client = ModbusClient(port)
    state = {"sim": sim}

    def restart():
        stop(state["sim"], signal.SIGKILL)
        client.close()
        state["sim"], _, _, tries = start_kxtsim(options.bin_dir, "--tcp", str(port), *fault)
        result.restart_tries += tries - 1
        return time.monotonic()

    try:
        with tempfile.TemporaryDirectory(prefix="soak-quillet-") as directory:
            pid = pane.start(directory, [os.path.join(options.bin_dir, "quillet"),
                                         "127.0.0.1:%d" % port, str(UNIT), "-R%d" % FIRST], {})
            soak(pane, pid, client, options, result,
                 restart if options.restart_every > 0 else None)
            leave(pane, pid, result)
    finally:
        pane.kill()
        client.close()
        stop(state["sim"])
    return result


def setup_record(port_path, baud_index, trap_errors):
    """kxtdev's 148-byte setup record: Sy/Max on the port whose device path is
    port_path, 8 data bits, even parity, check byte, no route; the viewer on 20
    registers from FIRST with status words; the link port is found by the
    path's check (so no port index of this machine is ever guessed), the
    terminal port is none."""
    record = bytearray(148)
    struct.pack_into("<8H", record, 0, 1, KXT_NO_PORT, 0, baud_index, 1, 0, 1, 0)
    struct.pack_into("<5H", record, 38, KXT_NO_PORT, 13, 1, 0, 0)
    record[48:48 + len(b"EDIT.COM")] = b"EDIT.COM"
    struct.pack_into("<8H", record, 90, 0, 0, 20, FIRST, 0, 0 if trap_errors else 1, 500, 502)
    # The remembered ports in the unused bytes: a mark, the link port's check
    # (FNV-1a of its path), no terminal port, and the seal over those bytes.
    check = 2166136261
    for byte in port_path.encode():
        check = ((check ^ byte) * 16777619) & 0xFFFFFFFF
    unused = bytearray(struct.pack("<BII", ord("P"), check or 1, 0))
    seal = 2166136261
    for byte in unused:
        seal = ((seal ^ byte) * 16777619) & 0xFFFFFFFF
    unused += struct.pack("<H", ((seal >> 16) ^ (seal & 0xFFFF)) & 0xFFFF)
    record[137:137 + len(unused)] = unused
    return bytes(record)


def viewer_phase(options):
    result = Phase("kxtdev viewer, Sy/Max, %s" % " ".join(options.viewer_faults))
    sim, port, device, _ = start_kxtsim(options.bin_dir, "--tcp", "0", "--serial", "symax",
                                        "--baud", str(options.baud), *options.viewer_faults)
    pane = Pane("viewer")
    client = ModbusClient(port)
    try:
        with tempfile.TemporaryDirectory(prefix="soak-viewer-") as directory:
            with open(os.path.join(directory, "KXTSW.STP"), "wb") as setup:
                setup.write(setup_record(device, BAUD_INDEX[options.baud], trap_errors=False))
            pid = pane.start(directory, [os.path.join(options.bin_dir, "kxtdev"), "uv"],
                             {"KXT_PORTS": device})
            seconds, shown = wait_screen(pane, lambda s: row_of(s, WATCHED) is not None,
                                         PAGE_LIMIT)
            if seconds is None:
                result.notes.append("the viewer did not come up; screen:\n%s" % shown)
            else:
                serial = [t for t in descriptor_targets(pid)
                          if t.startswith("/dev/tty") and t != "/dev/tty"]
                if serial:  # never expected: the setup names the pseudo-terminal only
                    raise RuntimeError("kxtdev holds %s" % serial)
                result.sim_start = Sample(sim.pid)
                soak(pane, pid, client, options, result)
                if result.end is not None:
                    result.sim_end = Sample(sim.pid)
            leave(pane, pid, result, quit_keys=("q",))
    finally:
        pane.kill()
        client.close()
        stop(sim)
    return result


# ---------------------------------------------------------------- report


def spread(values):
    if not values:
        return "-"
    return "%.2f / %.2f / %.2f s (n=%d)" % (min(values), statistics.median(values), max(values),
                                             len(values))


def report(results, options):
    print()
    print("soak: %.1f min per phase, write every %.0f s, restart every %.0f s, bound %.0f s" %
          (options.minutes, options.write_every, options.restart_every, options.show_limit))
    for result in results:
        print()
        print("== %s" % result.name)
        if result.start is not None and result.end is not None:
            seconds = result.end.when - result.start.when
            cpu = (result.end.ticks - result.start.ticks) / os.sysconf("SC_CLK_TCK")
            print("  VmRSS start/end/peak   %d / %d / %d kB   (end/start %.2f)" %
                  (result.start.rss, result.end.rss, max(result.peak_rss, result.end.rss),
                   result.end.rss / result.start.rss))
            print("  descriptors start/end/peak  %d / %d / %d" %
                  (result.start.fds, result.end.fds, max(result.peak_fds, result.end.fds)))
            print("  CPU                    %.1f s in %.0f s = %.1f%% of one core" %
                  (cpu, seconds, 100.0 * cpu / seconds))
        if result.sim_start is not None and result.sim_end is not None:
            print("  kxtsim VmRSS start/end %d / %d kB, descriptors %d / %d" %
                  (result.sim_start.rss, result.sim_end.rss, result.sim_start.fds,
                   result.sim_end.fds))
        print("  screen shows value     min/median/max %s" % spread(result.latencies))
        reference = result.reference.latencies if result.reference else []
        print("  same, no faults (ref)  min/median/max %s" % spread(reference))
        if result.latencies and reference:
            print("  faults / no faults     %.1f (medians)" %
                  (statistics.median(result.latencies) / statistics.median(reference)))
        print("  write's own round trip min/median/max %s" % spread(result.round_trips))
        print("  never shown (%.0f s)     %d   writes unconfirmed %d" %
              (options.show_limit, len(result.never), result.unconfirmed))
        if result.restarts:
            print("  restarts               %d, recovered %d, not recovered %d, port retries %d" %
                  (result.restarts, len(result.recoveries), result.not_recovered,
                   result.restart_tries))
            print("  recovery (ready->shown) min/median/max %s" % spread(result.recoveries))
        if result.died:
            print("  PROGRAM ENDED DURING THE SOAK %s" % result.died)
        print("  exit after Escape      %s" % result.exit_status)
        for note in result.notes:
            print("  note: %s" % note)

    print()
    print("%-8s %8s %8s %4s %4s %20s %7s %6s %9s %5s" %
          ("phase", "RSS0 kB", "RSS1 kB", "fd0", "fd1", "shown min/med/max s", "ref med",
           "never", "recovered", "exit"))
    for key, result in zip(options.phases, results):
        ok = result.start is not None and result.end is not None
        shown = ("%.2f/%.2f/%.2f" % (min(result.latencies), statistics.median(result.latencies),
                                     max(result.latencies))) if result.latencies else "-"
        recovered = ("%d/%d" % (len(result.recoveries), result.restarts)) if result.restarts \
            else "-"
        exit_status = result.exit_status
        if exit_status is None or exit_status.startswith("still running"):
            exit_status = "HANG"
        elif exit_status.startswith("ended"):
            exit_status = "?"
        reference = result.reference.latencies if result.reference else []
        print("%-8s %8s %8s %4s %4s %20s %7s %6d %9s %5s" %
              (key, result.start.rss if ok else "-", result.end.rss if ok else "-",
               result.start.fds if ok else "-", result.end.fds if ok else "-", shown,
               "%.2f" % statistics.median(reference) if reference else "-",
               len(result.never), recovered, exit_status))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin-dir", default=os.environ.get("KXT_BIN_DIR", "build/bin"))
    parser.add_argument("--minutes", type=float, default=5.0, help="each phase (default 5)")
    parser.add_argument("--phase", choices=("both", "quillet", "viewer"), default="both")
    parser.add_argument("--restart-every", type=float, default=60.0,
                        help="seconds between kxtsim restarts in the quillet phase (60; 0: none)")
    parser.add_argument("--write-every", type=float, default=20.0,
                        help="seconds between values written from outside (20)")
    parser.add_argument("--show-limit", type=float, default=30.0,
                        help="bound for a value to show on the screen (30 s)")
    parser.add_argument("--baud", type=int, choices=sorted(BAUD_INDEX), default=9600,
                        help="Sy/Max line speed of the viewer phase (9600)")
    parser.add_argument("--quillet-faults", default="--drop 5 --delay 3",
                        help="kxtsim's faults in the quillet phase")
    parser.add_argument("--viewer-faults", default="--corrupt 7 --drop 11 --busy 13",
                        help="kxtsim's faults in the viewer phase")
    parser.add_argument("--reference-minutes", type=float, default=0.5,
                        help="the run without faults before each phase (0.5)")
    options = parser.parse_args()
    options.quillet_faults = options.quillet_faults.split()
    options.viewer_faults = options.viewer_faults.split()
    options.bin_dir = os.path.abspath(options.bin_dir)  # the programs start in scratch folders
    options.phases = ["quillet", "viewer"] if options.phase == "both" else [options.phase]
    for program in ("kxtsim", "quillet", "kxtdev"):
        if not os.path.exists(os.path.join(options.bin_dir, program)):
            sys.exit("%s not built in %s" % (program, options.bin_dir))
    results = []
    # The reference: the same screen, the same writes, a kxtsim without faults.
    clean = copy.copy(options)
    clean.minutes = options.reference_minutes
    clean.write_every = 2.0
    clean.restart_every = 0
    clean.quillet_faults = clean.viewer_faults = []
    for phase in options.phases:
        run = quillet_phase if phase == "quillet" else viewer_phase
        print("soak: %s without faults, %.1f min ..." % (phase, clean.minutes), flush=True)
        reference = run(clean)
        print("soak: %s phase, %.1f min ..." % (phase, options.minutes), flush=True)
        results.append(run(options))
        results[-1].reference = reference
        if reference.died or reference.never or reference.exit_status != "0":
            results[-1].notes.append("reference run: died %s, never shown %d, exit %s, %s" %
                                     (reference.died, len(reference.never),
                                      reference.exit_status, reference.notes))
    report(results, options)
    healthy = all(r.died is None and r.exit_status == "0" and not r.never and
                  not r.not_recovered and r.end is not None for r in results)
    sys.exit(0 if healthy else 1)


if __name__ == "__main__":
    main()
