"""Peers for kxtreg's process tests: kxtsim on Modbus TCP or on a
pseudo-terminal, pymodbus's TCP server, and relays that record every byte
that passes between kxtreg and its peer (what the peer received)."""

import os
import select
import socket
import subprocess
import sys
import threading
import tty

BIN_DIR = os.environ.get("KXT_BIN_DIR", os.path.join(os.getcwd(), "bin"))
SOURCE_DIR = os.environ.get("KXT_SOURCE_DIR", ".")
KXTREG = os.path.join(BIN_DIR, "kxtreg")
KXTSIM = os.path.join(BIN_DIR, "kxtsim")
TIMEOUT = 120  # failure bound of one kxtreg run, never a pacing


def run_kxtreg(*args, env_extra=None):
    env = dict(os.environ)
    env.pop("KXT_TRACE", None)
    env.update(env_extra or {})
    return subprocess.run([KXTREG, *args], capture_output=True, text=True, env=env,
                          timeout=TIMEOUT)


class Kxtsim:
    """kxtsim with -v; its request lines are collected by a reader thread."""

    def __init__(self, *args):
        self.process = subprocess.Popen([KXTSIM, "-v", *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.port = None
        self.device = None
        for line in self.process.stdout:
            if line.startswith("kxtsim: listening on tcp port "):
                self.port = int(line.split()[-1])
            if line.startswith("kxtsim: serial device "):
                self.device = line.strip().split()[-1]
            if line.strip() == "kxtsim: ready":
                break
        if self.port is None and self.device is None:
            self.process.kill()
            raise RuntimeError("kxtsim did not start")
        self.lines = []
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.strip())
                self.lock.notify_all()

    def _requests(self):
        return [line for line in self.lines if not line.endswith(("ready", "stopped"))]

    def requests(self, at_least=0):
        """The request lines so far, once there are `at_least` of them (kxtsim
        prints each as it serves it; 30 s bound only on failure)."""
        with self.lock:
            self.lock.wait_for(lambda: len(self._requests()) >= at_least, timeout=30)
            return self._requests()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.reader.join(10)
        self.process.stdout.close()


class PymodbusPeer:
    """tests/interop/modbus_tcp_peer.py: holding register address n (zero
    based) starts as 1000 + n, 300 of them."""

    def __init__(self, unit):
        script = os.path.join(SOURCE_DIR, "tests", "interop", "modbus_tcp_peer.py")
        self.process = subprocess.Popen(["/usr/bin/python3", script, str(unit)],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        line = self.process.stdout.readline()
        if not line.startswith("READY "):
            self.process.kill()
            raise RuntimeError("pymodbus peer did not start")
        self.port = int(line.split()[1])

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class _Pump:
    """Copies bytes between two descriptors both ways and keeps them."""

    def __init__(self, near, far):
        self.near, self.far = near, far  # kxtreg's side, the peer's side
        self.to_peer = bytearray()
        self.to_kxtreg = bytearray()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _read(self, fd):
        try:
            return os.read(fd, 4096)
        except (BlockingIOError, InterruptedError):
            return None
        except OSError:
            return b""

    @staticmethod
    def _write_all(fd, data):
        view = memoryview(data)
        while view:
            try:
                view = view[os.write(fd, view):]
            except BlockingIOError:
                select.select([], [fd], [], 1)
            except OSError:
                return  # that side is gone

    def _run(self):
        near, far = self.near(), self.far()
        open_fds = {near, far}
        while open_fds:
            ready, _, _ = select.select(list(open_fds), [], [], 0.05)
            if not ready and self.stopping.is_set():
                return
            for fd in ready:
                data = self._read(fd)
                if data is None:
                    continue
                if not data:
                    open_fds.discard(fd)
                elif fd == near:
                    self.to_peer += data
                    self._write_all(far, data)
                else:
                    self.to_kxtreg += data
                    self._write_all(near, data)

    def finish(self):
        """Stops once every byte written so far has been passed on."""
        self.stopping.set()
        self.thread.join(30)


class TcpRelay:
    """A loopback listener that passes one connection on to `port`."""

    def __init__(self, port):
        self.target = port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.pump = None
        self.accepting = threading.Thread(target=self._accept, daemon=True)
        self.accepting.start()

    def _accept(self):
        self.client, _ = self.listener.accept()
        self.server = socket.create_connection(("127.0.0.1", self.target), timeout=10)
        self.client.setblocking(False)
        self.server.setblocking(False)
        self.pump = _Pump(self.client.fileno, self.server.fileno)

    def finish(self):
        self.accepting.join(30)
        self.pump.finish()
        self.client.close()
        self.server.close()
        self.listener.close()
        return self.pump


class PtyRelay:
    """A pseudo-terminal of its own for kxtreg, passed on to kxtsim's."""

    def __init__(self, device):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.device = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.device)
        os.set_blocking(self.master, False)
        self.pump = _Pump(lambda: self.master, lambda: self.device)

    def finish(self):
        self.pump.finish()
        for fd in (self.master, self.slave, self.device):
            os.close(fd)
        return self.pump


def trace_lines(path):
    """(direction, kind, bytes) of each line of a trace file."""
    lines = []
    with open(path) as trace:
        for line in trace:
            fields = line.split()
            lines.append((fields[1], fields[2], bytes(int(h, 16) for h in fields[3:])))
    return lines
