"""kxtdev in a real terminal (tmux) with its ports on a serial device server:
KXT_PORTS names two rfc2217:// accepters of ser2net, one in front of kxtsim's
pseudo-terminal (the link: Modbus RTU), one in front of a pseudo-terminal that
echoes (the terminal emulator's line). The register viewer names the module
and shows its values; a line typed in the terminal emulator comes back."""

import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import struct
import unittest

from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.environ.get("KXT_SOURCE_DIR", "."), "tests", "support"))
from kxt_setup import discovered_port_count, setup_record  # noqa: E402
from kxtsim_process import start_kxtsim  # noqa: E402
from tmux_pane import TIME_LIMIT, TmuxPane, has_exited  # noqa: E402

BIN_DIR = os.path.abspath(os.environ.get("KXT_BIN_DIR", "build/bin"))
KXTDEV = os.path.join(BIN_DIR, "kxtdev")
KXTSIM = os.path.join(BIN_DIR, "kxtsim")
SER2NET = "/usr/sbin/ser2net"
PANE = TmuxPane("kxtdev-net-%d" % os.getpid(), "kxtdev")
BAUD = 9600
MODBUS_RTU = 4
REGISTER = 1001




def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class EchoPeer:
    """The far end of the terminal's line: sends back what it gets, a line
    feed after each carriage return."""

    def __init__(self):
        self.master, self.slave = os.openpty()  # the slave stays open: no EIO
        self.path = os.ttyname(self.slave)
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stopping:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    data = os.read(self.master, 256)
                except OSError:
                    continue
                os.write(self.master, data.replace(b"\r", b"\r\n"))

    def close(self):
        self.stopping = True
        self.thread.join()
        os.close(self.master)
        os.close(self.slave)


@unittest.skipUnless(os.path.exists(SER2NET), "ser2net is not installed")
class KxtdevThroughADeviceServer(unittest.TestCase):
    def setUp(self):
        for program in (KXTDEV, KXTSIM):
            if not os.path.exists(program):
                self.skipTest("%s not built" % program)
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.sim, tcp_port, device = start_kxtsim(KXTSIM, "--tcp", "0", "--serial", "rtu",
                                                  "--baud", str(BAUD))
        self.addCleanup(lambda: (self.sim.kill(), self.sim.wait(), self.sim.stdout.close()))
        client = ModbusTcpClient("127.0.0.1", port=tcp_port, timeout=TIME_LIMIT)
        self.assertTrue(client.connect())
        self.addCleanup(client.close)
        self.assertFalse(client.write_registers(REGISTER - 1, [0x4321], slave=1).isError())
        self.peer = EchoPeer()
        self.addCleanup(self.peer.close)

        self.ports = [free_port(), free_port()]
        config = os.path.join(self.directory.name, "ser2net.yaml")
        with open(config, "w") as out:
            for n, (port, path) in enumerate(zip(self.ports, (device, self.peer.path))):
                out.write("connection: &line%d\n"
                          "  accepter: telnet(rfc2217),tcp,127.0.0.1,%d\n"
                          "  connector: serialdev,%s,%dn81,local\n"
                          "  options:\n"
                          "    kickolduser: true\n" % (n, port, path, BAUD))
        self.server = subprocess.Popen([SER2NET, "-n", "-u", "-c", config, "-P", config + ".pid"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (self.server.send_signal(signal.SIGTERM), self.server.wait()))
        deadline = time.monotonic() + TIME_LIMIT
        while not all("0100007F:%04X 00000000:0000 0A" % port in open("/proc/net/tcp").read()
                      for port in self.ports):
            self.assertLess(time.monotonic(), deadline, "ser2net did not start")
            time.sleep(0.01)

        # The link on the first KXT_PORTS entry, the terminal on the second.
        first = discovered_port_count()
        record = bytearray(setup_record(502, unit=1, terminal_port=min(first + 1, 38),
                                        trap_errors=False))
        struct.pack_into("<HH", record, 0, MODBUS_RTU, min(first, 38))
        with open(os.path.join(self.directory.name, "KXTSW.STP"), "wb") as setup:
            setup.write(bytes(record))
        PANE.start_shell(self.directory.name)
        self.addCleanup(lambda: PANE.tmux("kill-server", check=False))

    def test_register_viewer_and_terminal_emulator(self):
        ports = "rfc2217://127.0.0.1:%d:rfc2217://localhost:%d" % tuple(self.ports)
        PANE.shell_line("KXT_PORTS=%s %s; echo EXIT=$?" % (ports, KXTDEV))
        PANE.wait_text("Development")
        PANE.typed("u")
        PANE.typed("v")
        PANE.wait_text("KXT4 Simulated Port 1")
        PANE.keys("Left")
        PANE.typed(str(REGISTER))
        PANE.keys("Enter")
        PANE.wait_for(lambda s: ("%6d  4321" % REGISTER) in s, "the register's value")
        PANE.keys("Escape")
        PANE.wait_text("Development")
        PANE.typed("u")
        PANE.wait_text("Terminal emulator")
        PANE.typed("t")
        shown = PANE.wait_for(lambda s: "Type contrl-End" in s or "Can't open port" in s,
                              "the terminal emulator")
        self.assertIn("rfc2217://localhost:%d" % self.ports[1], shown)
        PANE.typed("hello")
        PANE.keys("Enter")
        PANE.wait_text("hello<0D><0A>")
        PANE.keys("C-End")
        PANE.wait_text("KXT DEVELOPMENT AND UTILITY SOFTWARE")
        PANE.typed("q")
        PANE.wait_text("EXIT=0")


if __name__ == "__main__":
    unittest.main()
