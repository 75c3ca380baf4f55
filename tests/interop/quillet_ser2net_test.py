"""quillet in a real terminal (tmux) through a serial device server: ser2net's
RFC 2217 accepter in front of kxtsim's pseudo-terminal. The module's values on
the page; the line settings given with -M reach the pseudo-terminal behind the
server (read back with termios on its side); the server stopped, the page
shows the failure, and started again, the values come back by themselves; a
listener that accepts and never answers holds nothing: Escape ends quillet."""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.environ.get("KXT_SOURCE_DIR", "."), "tests", "support"))
from tmux_pane import TIME_LIMIT, TmuxPane, has_exited  # noqa: E402
from kxtsim_process import start_kxtsim  # noqa: E402

BIN_DIR = os.environ.get("KXT_BIN_DIR", "build/bin")
QUILLET = os.path.join(BIN_DIR, "quillet")
KXTSIM = os.path.join(BIN_DIR, "kxtsim")
SER2NET = "/usr/sbin/ser2net"
PANE = TmuxPane("quillet-net-%d" % os.getpid(), "quillet")
FIRST = 1001
PRESET = [0x1234, 0xFFFF, 0x8000, 7, 0]
# The line kxtsim paces at, and the settings quillet asks the server for.
SIM_BAUD = 9600


def lines_of(shown):
    rows = shown.split("\n")
    return rows + [""] * (25 - len(rows))


def hex_cell(shown, register):
    for line in lines_of(shown)[4:24]:
        line = line.ljust(80)
        if line[0:8].strip() == str(register):
            return line[8:14].strip()
    return None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Ser2net:
    """ser2net in the foreground from a configuration of the test's own."""

    def __init__(self, directory, device):
        self.port = free_port()
        self.config = os.path.join(directory, "ser2net.yaml")
        with open(self.config, "w") as out:
            out.write("connection: &line\n"
                      "  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
                      "  connector: serialdev,%s,%dn81,local\n"
                      "  options:\n"
                      "    kickolduser: true\n" % (self.port, device, SIM_BAUD))
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen([SER2NET, "-n", "-u", "-c", self.config, "-P",
                                         self.config + ".pid"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Listening: read from /proc/net/tcp (a probe connection would open
        # the device).
        wanted = "0100007F:%04X 00000000:0000 0A" % self.port
        deadline = time.monotonic() + TIME_LIMIT
        while True:
            with open("/proc/net/tcp") as table:
                if wanted in table.read():
                    return
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("ser2net did not start")
            time.sleep(0.01)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=TIME_LIMIT)
        self.process = None


@unittest.skipUnless(os.path.exists(SER2NET), "ser2net is not installed")
class QuilletThroughADeviceServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for program in (QUILLET, KXTSIM):
            if not os.path.exists(program):
                raise unittest.SkipTest("%s not built" % program)
        PANE.start_shell()

    @classmethod
    def tearDownClass(cls):
        PANE.tmux("kill-server", check=False)

    def setUp(self):
        name = self.id().split(".")[-1]
        PANE.shell_line("clear; echo \"READY\"-%s" % name)
        PANE.wait_text("READY-%s" % name)
        self.cleanups = []

    def tearDown(self):
        if not has_exited(PANE.screen()):
            PANE.keys("Escape")
            try:
                PANE.wait_for(has_exited, "quillet's end")
            except AssertionError:
                PANE.keys("C-c")
            PANE.shell_line("stty sane")
        for cleanup in reversed(self.cleanups):
            cleanup()

    def start_module(self):
        sim, port, device = start_kxtsim(KXTSIM, "--tcp", "0", "--serial", "rtu",
                                         "--baud", str(SIM_BAUD))
        self.cleanups.append(lambda: (sim.kill(), sim.wait(), sim.stdout.close()))
        client = ModbusTcpClient("127.0.0.1", port=port, timeout=TIME_LIMIT)
        self.assertTrue(client.connect())
        self.cleanups.append(client.close)
        self.assertFalse(client.write_registers(FIRST - 1, PRESET, slave=1).isError())
        return device

    def test_rfc2217_settings_page_and_a_server_that_comes_back(self):
        device = self.start_module()
        server = Ser2net(os.getcwd(), device)
        self.cleanups.append(server.stop)
        url = "rfc2217://localhost:%d" % server.port
        PANE.shell_line("%s %s 1 -B -M19200,O,8,2 -R%d; echo EXIT=$?" % (QUILLET, url, FIRST))
        PANE.wait_for(lambda s: hex_cell(s, FIRST) == "1234" and hex_cell(s, FIRST + 3) == "0007",
                      "the module's values")

        # What -M asked for reached the pseudo-terminal behind the server (it
        # keeps no parity enable, but the odd flag, the speed and the stop bits).
        fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            attributes = termios.tcgetattr(fd)
        finally:
            os.close(fd)
        cflag, ospeed = attributes[2], attributes[5]
        self.assertEqual(ospeed, termios.B19200)
        self.assertTrue(cflag & termios.PARODD)
        self.assertTrue(cflag & termios.CSTOPB)

        # The server goes away: the page says so; it comes back: so do the values.
        server.stop()
        PANE.wait_for(lambda s: hex_cell(s, FIRST) == "ERROR", "ERROR rows")
        server.start()
        PANE.wait_for(lambda s: hex_cell(s, FIRST) == "1234", "the values again")
        PANE.keys("Escape")
        PANE.wait_text("EXIT=0")

    def test_a_listener_that_never_answers_is_left_with_escape(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        held = []
        accepting = threading.Thread(target=lambda: held.append(listener.accept()[0]), daemon=True)
        accepting.start()
        self.cleanups.append(listener.close)
        self.cleanups.append(lambda: [connection.close() for connection in held])
        url = "socket://127.0.0.1:%d" % listener.getsockname()[1]
        PANE.shell_line("%s %s 1 -B -R%d; echo EXIT=$?" % (QUILLET, url, FIRST))
        PANE.wait_text("SY/MAX Register Viewer")
        accepting.join(TIME_LIMIT)
        self.assertTrue(held, "quillet never connected")
        # A request is waiting for its reply: Escape ends the wait and quillet.
        PANE.keys("Escape")
        PANE.wait_text("EXIT=0")


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="quillet-net-") as directory:
        os.chdir(directory)
        result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]], exit=False).result
        os.chdir("/")
    sys.exit(0 if result.wasSuccessful() else 1)
