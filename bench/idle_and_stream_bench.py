#!/usr/bin/python3
"""Quiet when idle, cheap when busy: kxtdev's terminal emulator beside picocom
and tio, and quillet's register page beside mbpoll, measured in one run.

First, the three terminal programs, each in a pseudo-terminal of its own (its
keyboard and screen) and each on a line of its own (another pseudo-terminal
whose far end this script plays), run side by side:
  (a) idle: nothing typed, nothing received;
  (b) stream: text lines paced at 115200 baud (11520 bytes per second, written
      in small pieces as a UART delivers them).
For each: wake-ups per second (voluntary context switches of all its threads,
from /proc/PID/task/*/status), CPU per cent (time on a CPU of all its threads,
from /proc/PID/task/*/schedstat)
and, for the stream, the bytes lost: bytes the line could not take (the program
did not read) and lines sent that never reached its screen.

Then, quillet's page of 20 registers and mbpoll reading the same 20 holding
registers of the same kxtsim (Modbus TCP on loopback) at quillet's own rate:
refresh cycles per second (kxtsim's request lines), CPU per cent, and system
calls per refresh cycle (strace -c -f, in a run of its own).

  bench/idle_and_stream_bench.py [--bin-dir DIR] [--seconds S]
      [--idle-seconds S] [--stream-seconds S] [--poll-seconds S] [--piece N]
      [--skip-terminals] [--skip-poll]

Every phase lasts --seconds (20 by default) unless given its own length; use
a few seconds for a trial run. Ratios are against picocom, tio and mbpoll as
measured in the same run.

Goals: the idle emulator at 0 wake-ups per second; under the stream no more
CPU than picocom and tio and 0 bytes lost; quillet no more system calls per
cycle than mbpoll per poll."""

import argparse
import errno
import fcntl
import os
import pty
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
from kxt_setup import discovered_port_count, setup_record  # noqa: E402

BAUD = 115200
BYTES_PER_SECOND = BAUD / 10  # start, 8 data bits, stop
LINE_PAYLOAD = 50
FIRST_REGISTER = 1001
REGISTERS = 20
START_LIMIT = 30.0  # a failure bound only


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin-dir", default=os.environ.get("KXT_BIN_DIR", "build/bin"))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--idle-seconds", type=float)
    parser.add_argument("--stream-seconds", type=float)
    parser.add_argument("--poll-seconds", type=float)
    parser.add_argument("--piece", type=int, default=32,
                        help="bytes per write of the paced stream (a UART's FIFO level)")
    parser.add_argument("--skip-terminals", action="store_true")
    parser.add_argument("--skip-poll", action="store_true")
    arguments = parser.parse_args()
    for name in ("idle_seconds", "stream_seconds", "poll_seconds"):
        if getattr(arguments, name) is None:
            setattr(arguments, name, arguments.seconds)
    arguments.bin_dir = os.path.abspath(arguments.bin_dir)
    return arguments


# ---------------------------------------------------------------- /proc


def task_switches(pid):
    """Voluntary context switches summed over the process's threads."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_seconds(pid):
    """CPU time of all the process's threads: nanoseconds on a CPU from
    /proc/PID/task/*/schedstat where the kernel keeps them (utime + stime
    from /proc/PID/stat count in ticks of 10 ms, too coarse for a program
    that uses 1 % of a core), else the ticks."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as schedstat:
                total += int(schedstat.read().split()[0])
        return total / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Sample:
    def __init__(self, pid):
        self.pid = pid
        self.time = time.monotonic()
        self.switches = task_switches(pid)
        self.cpu = cpu_seconds(pid)

    def rates_since(self, before):
        elapsed = self.time - before.time
        return ((self.switches - before.switches) / elapsed,
                100.0 * (self.cpu - before.cpu) / elapsed)


def holds_open(pid, path):
    """The process has `path` open."""
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == path:
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def child_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
            pids = children.read().split()
        return int(pids[0]) if pids else None
    except OSError:
        return None


def wait_until(condition, what, limit=START_LIMIT):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for %s" % what)
        time.sleep(0.02)


# ---------------------------------------------------------------- programs


class PtyProgram:
    """A program on a pseudo-terminal of its own, 80 x 25: its screen output
    is kept (read as it comes), its keyboard written to."""

    def __init__(self, name, argv, environment=None, directory=None):
        self.name = name
        self.output = bytearray()
        self.lock = threading.Lock()
        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", **(environment or {}))
        pid, fd = pty.fork()
        if pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                if directory:
                    os.chdir(directory)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.pid = pid
        self.fd = fd
        self.status = None
        self.thread = threading.Thread(target=self.read_screen, daemon=True)
        self.thread.start()

    def read_screen(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.output += data

    def shown(self):
        with self.lock:
            return bytes(self.output)

    def wait_shown(self, text):
        wait_until(lambda: text in self.shown(), "%s to show %r" % (self.name, text))

    def type(self, data):
        os.write(self.fd, data)

    def end(self, keys=None, limit=5.0):
        """Ends the program: its own way out first, then SIGTERM."""
        if keys:
            try:
                self.type(keys)
            except OSError:
                pass
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.status = status
                break
            time.sleep(0.02)
        else:
            os.kill(self.pid, signal.SIGTERM)
            _, self.status = os.waitpid(self.pid, 0)
        try:
            os.close(self.fd)
        except OSError:
            pass


class Line:
    """The serial line of one program: a pseudo-terminal whose far end this
    script writes the stream into (non-blocking, as a UART that overruns)."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        attributes = termios.tcgetattr(self.slave)
        attributes[0] = attributes[1] = attributes[3] = 0  # raw: no echo, no translation
        termios.tcsetattr(self.slave, termios.TCSANOW, attributes)
        self.path = os.ttyname(self.slave)
        flags = fcntl.fcntl(self.master, fcntl.F_GETFL)
        fcntl.fcntl(self.master, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.sent = 0
        self.overrun = 0
        self.lines_sent = 0
        self.reader = threading.Thread(target=self.swallow, daemon=True)
        self.stopping = False
        self.reader.start()

    def swallow(self):
        """What the program sends (keys) is read and dropped."""
        while not self.stopping:
            try:
                os.read(self.master, 4096)
            except BlockingIOError:
                time.sleep(0.05)
            except OSError:
                return

    def write(self, data):
        try:
            written = os.write(self.master, data)
        except BlockingIOError:
            written = 0
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            written = 0
        self.sent += written
        self.overrun += len(data) - written

    def close(self):
        self.stopping = True
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass




class Simulator:
    """kxtsim on a loopback TCP port, counting the page reads it serves."""

    def __init__(self, bin_dir):
        self.process = subprocess.Popen([os.path.join(bin_dir, "kxtsim"), "--tcp", "0", "-v"],
                                        stdout=subprocess.PIPE, text=True)
        self.port = None
        for line in self.process.stdout:
            if line.startswith("kxtsim: listening on tcp port "):
                self.port = int(line.split()[-1])
            if line.strip() == "kxtsim: ready":
                break
        if self.port is None:
            raise RuntimeError("kxtsim did not start")
        self.reads = 0
        self.lock = threading.Lock()
        self.page = "read holding %d x%d" % (FIRST_REGISTER, REGISTERS)
        threading.Thread(target=self.count, daemon=True).start()

    def count(self):
        for line in self.process.stdout:
            if self.page in line:
                with self.lock:
                    self.reads += 1

    def page_reads(self):
        with self.lock:
            return self.reads

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait()


# ---------------------------------------------------------------- part 1


def start_terminals(arguments, directory, sim_port):
    lines = {name: Line() for name in ("kxtdev", "picocom", "tio")}
    with open(os.path.join(directory, "KXTSW.STP"), "wb") as setup:
        setup.write(setup_record(sim_port, unit=1,
                                 terminal_port=min(discovered_port_count(), 38),
                                 trap_errors=False))
    programs = {}
    programs["kxtdev"] = PtyProgram(
        "kxtdev", [os.path.join(arguments.bin_dir, "kxtdev")],
        {"KXT_PORTS": lines["kxtdev"].path}, directory)
    kxtdev = programs["kxtdev"]
    kxtdev.wait_shown(b"Utilities")
    kxtdev.type(b"u")
    kxtdev.wait_shown(b"Terminal emulator")
    kxtdev.type(b"t")
    wait_until(lambda: b"To send hex sequence" in kxtdev.shown()
               or b"Can't open port" in kxtdev.shown(), "kxtdev's terminal emulator")
    if b"Can't open port" in kxtdev.shown():
        raise RuntimeError("kxtdev's terminal emulator did not open %s" % lines["kxtdev"].path)
    programs["picocom"] = PtyProgram("picocom", ["picocom", "-q", "-b", str(BAUD),
                                                 lines["picocom"].path])
    programs["tio"] = PtyProgram("tio", ["tio", "-b", str(BAUD), lines["tio"].path])
    for name, program in programs.items():
        wait_until(lambda: holds_open(program.pid, lines[name].path), "%s on its line" % name)
    return lines, programs


def measure_idle(programs, seconds):
    before = {name: Sample(program.pid) for name, program in programs.items()}
    time.sleep(seconds)
    return {name: Sample(program.pid).rates_since(before[name])
            for name, program in programs.items()}


def stream_line(number):
    text = b"L%07d " % number
    filler = bytes(0x41 + (number + i) % 26 for i in range(LINE_PAYLOAD))
    return text + filler + b"\r\n"


def measure_stream(lines, programs, seconds, piece):
    """One writer for all lines: each gets the same bytes at the same times,
    paced at 115200 baud."""
    sample_before = {name: Sample(program.pid) for name, program in programs.items()}
    shown_before = {name: len(program.shown()) for name, program in programs.items()}
    pending = bytearray()
    number = 0
    sent = 0
    started = time.monotonic()
    while True:
        elapsed = time.monotonic() - started
        if elapsed >= seconds:
            break
        due = int(elapsed * BYTES_PER_SECOND) - sent
        if due < piece:
            time.sleep((piece - due) / BYTES_PER_SECOND)
            continue
        while len(pending) < due:
            pending += stream_line(number)
            number += 1
        chunk = bytes(pending[:due])
        del pending[:due]
        for line in lines.values():
            line.write(chunk)
        sent += len(chunk)
    if pending:  # the last line whole
        for line in lines.values():
            line.write(bytes(pending))
        sent += len(pending)
    sample_after = {name: Sample(program.pid) for name, program in programs.items()}
    last = b"L%07d " % (number - 1)
    for name, program in programs.items():
        try:
            wait_until(lambda: last in program.shown()[shown_before[name]:],
                       "%s to show the last line" % name, limit=5.0)
        except RuntimeError:
            pass  # counted as lost below
    results = {}
    for name, program in programs.items():
        shown = program.shown()[shown_before[name]:]
        found = set(re.findall(rb"L(\d{7}) ", shown))
        lost_lines = number - len(found)
        wakeups, cpu = sample_after[name].rates_since(sample_before[name])
        results[name] = {
            "wakeups": wakeups, "cpu": cpu, "sent": sent, "lines": number,
            "overrun": lines[name].overrun, "lost_lines": lost_lines,
            "lost_bytes": lines[name].overrun + lost_lines * len(stream_line(0)),
        }
    return results


def ratio(value, reference):
    if reference <= 0:
        return "-" if value <= 0 else "inf"
    return "%.2f" % (value / reference)


def part_terminals(arguments, sim):
    directory = tempfile.mkdtemp(prefix="kxt-idle-stream-")
    lines = programs = None
    try:
        lines, programs = start_terminals(arguments, directory, sim.port)
        time.sleep(0.5)  # start-up output settles before the idle second counts
        idle = measure_idle(programs, arguments.idle_seconds)
        print("Terminal programs on pseudo-terminals, idle for %.0f s" % arguments.idle_seconds)
        print("  %-18s %12s %8s" % ("program", "wake-ups/s", "CPU %"))
        for name, (wakeups, cpu) in idle.items():
            print("  %-18s %12.1f %8.2f" % (name, wakeups, cpu))
        stream = measure_stream(lines, programs, arguments.stream_seconds, arguments.piece)
        print()
        print("Stream at %d baud (%d bytes per second in pieces of %d) for %.0f s" %
              (BAUD, BYTES_PER_SECOND, arguments.piece, arguments.stream_seconds))
        print("  %-18s %12s %8s %10s %10s %10s" %
              ("program", "wake-ups/s", "CPU %", "sent", "overrun", "bytes lost"))
        for name, result in stream.items():
            print("  %-18s %12.1f %8.2f %10d %10d %10d" %
                  (name, result["wakeups"], result["cpu"], result["sent"], result["overrun"],
                   result["lost_bytes"]))
        print()
        emulator = stream["kxtdev"]
        for reference in ("picocom", "tio"):
            print("  kxtdev / %-8s idle wake-ups %s, stream CPU %s, stream wake-ups %s" %
                  (reference, ratio(idle["kxtdev"][0], idle[reference][0]),
                   ratio(emulator["cpu"], stream[reference]["cpu"]),
                   ratio(emulator["wakeups"], stream[reference]["wakeups"])))
    finally:
        if programs:
            if "kxtdev" in programs:  # Ctrl+End back to the menu, then Quit
                programs["kxtdev"].type(b"\x1b[1;5F")
            ends = {"kxtdev": b"q", "picocom": b"\x01\x18", "tio": b"\x14q"}
            for name, program in programs.items():
                program.end(ends[name])
        if lines:
            for line in lines.values():
                line.close()
        shutil.rmtree(directory, ignore_errors=True)


# ---------------------------------------------------------------- part 2


def run_poller(name, start, stop, sim, seconds):
    """Runs a poller for `seconds` after its first page read; returns cycles
    per second, CPU per cent and the pid measured."""
    reads_start = sim.page_reads()
    process = start()
    wait_until(lambda: sim.page_reads() > reads_start, "%s's first read" % name)
    pid = process.measured_pid()
    before = Sample(pid)
    reads_before = sim.page_reads()
    time.sleep(seconds)
    after = Sample(pid)
    reads = sim.page_reads() - reads_before
    stop(process)
    whole_run = sim.page_reads() - reads_start
    elapsed = after.time - before.time
    _, cpu = after.rates_since(before)
    return reads / elapsed, cpu, whole_run


class Quillet:
    def __init__(self, bin_dir, port, strace_output=None):
        argv = [os.path.join(bin_dir, "quillet"), "127.0.0.1:%d" % port, "1",
                "-R%d" % FIRST_REGISTER]
        if strace_output:
            argv = ["strace", "-c", "-f", "-o", strace_output] + argv
        self.traced = strace_output is not None
        self.program = PtyProgram("quillet", argv)

    def measured_pid(self):
        if not self.traced:
            return self.program.pid
        wait_until(lambda: child_of(self.program.pid) is not None, "quillet under strace")
        return child_of(self.program.pid)

    def stop(self):
        self.program.end(b"\x1b", limit=10.0)


class Mbpoll:
    def __init__(self, port, period_ms, strace_output=None):
        argv = ["mbpoll", "-m", "tcp", "-a", "1", "-t", "4", "-r", str(FIRST_REGISTER),
                "-c", str(REGISTERS), "-l", str(period_ms), "-p", str(port), "127.0.0.1"]
        if strace_output:
            argv = ["strace", "-c", "-f", "-o", strace_output] + argv
        self.traced = strace_output is not None
        self.process = subprocess.Popen(argv, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def measured_pid(self):
        if not self.traced:
            return self.process.pid
        wait_until(lambda: child_of(self.process.pid) is not None, "mbpoll under strace")
        return child_of(self.process.pid)

    def stop(self):
        target = child_of(self.process.pid) if self.traced else self.process.pid
        if target:
            os.kill(target, signal.SIGINT)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def strace_calls(path):
    """The total of calls in an strace -c summary."""
    with open(path) as summary:
        for line in summary:
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    return 0


def part_poll(arguments, sim):
    seconds = arguments.poll_seconds
    directory = tempfile.mkdtemp(prefix="kxt-poll-")
    try:
        quillet_rate, quillet_cpu, _ = run_poller(
            "quillet", lambda: Quillet(arguments.bin_dir, sim.port), Quillet.stop, sim, seconds)
        period_ms = max(10, int(round(1000.0 / quillet_rate))) if quillet_rate > 0 else 10
        mbpoll_rate, mbpoll_cpu, _ = run_poller(
            "mbpoll", lambda: Mbpoll(sim.port, period_ms), Mbpoll.stop, sim, seconds)

        quillet_trace = os.path.join(directory, "quillet.strace")
        _, _, quillet_cycles = run_poller(
            "quillet under strace",
            lambda: Quillet(arguments.bin_dir, sim.port, quillet_trace), Quillet.stop, sim,
            seconds)
        mbpoll_trace = os.path.join(directory, "mbpoll.strace")
        _, _, mbpoll_cycles = run_poller(
            "mbpoll under strace", lambda: Mbpoll(sim.port, period_ms, mbpoll_trace),
            Mbpoll.stop, sim, seconds)
        # The traced run's calls (start-up included) over its page reads.
        quillet_calls = strace_calls(quillet_trace)
        mbpoll_calls = strace_calls(mbpoll_trace)
        quillet_all = max(1, quillet_cycles)
        mbpoll_all = max(1, mbpoll_cycles)
        quillet_per = quillet_calls / quillet_all
        mbpoll_per = mbpoll_calls / mbpoll_all

        print()
        print("Polling %d holding registers of one kxtsim over Modbus TCP, %.0f s each "
              "(mbpoll every %d ms, quillet's own pace)" % (REGISTERS, seconds, period_ms))
        print("  %-10s %12s %8s %16s" % ("program", "cycles/s", "CPU %", "syscalls/cycle"))
        print("  %-10s %12.1f %8.2f %16.1f" % ("quillet", quillet_rate, quillet_cpu, quillet_per))
        print("  %-10s %12.1f %8.2f %16.1f" % ("mbpoll", mbpoll_rate, mbpoll_cpu, mbpoll_per))
        print("  quillet / mbpoll: syscalls per cycle %s, CPU per cycle %s" %
              (ratio(quillet_per, mbpoll_per),
               ratio(quillet_cpu / max(quillet_rate, 1e-9), mbpoll_cpu / max(mbpoll_rate, 1e-9))))
        print("  (syscalls: strace -c -f over a traced run of its own, start-up included, "
              "divided by the page reads kxtsim served to it)")
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def main():
    arguments = parse_arguments()
    for tool in ("picocom", "tio", "mbpoll", "strace"):
        if shutil.which(tool) is None:
            sys.exit("%s is not installed (scripts/install-deps.sh)" % tool)
    for program in ("kxtdev", "kxtsim", "quillet"):
        if not os.path.exists(os.path.join(arguments.bin_dir, program)):
            sys.exit("%s not built in %s" % (program, arguments.bin_dir))
    sim = Simulator(arguments.bin_dir)
    try:
        if not arguments.skip_terminals:
            part_terminals(arguments, sim)
        if not arguments.skip_poll:
            part_poll(arguments, sim)
    finally:
        sim.stop()


if __name__ == "__main__":
    main()
