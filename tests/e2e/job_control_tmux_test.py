"""quillet and kxtdev under job control in a real terminal (tmux running
bash): Ctrl+Z, bg, fg and kill -CONT in several orders, on quillet's live
page, in quillet's and kxtdev's register viewer's link waits that never end
(a listener that takes the connection and never answers).
bash's fg sends no continue signal to a job that already runs in the
background, so quillet must notice on its own that it is in the foreground
again. Each sequence must end with the page redrawn, the keys reaching
quillet (a value typed reaches the module, Escape leaves) and the terminal's
modes as they were."""

import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from pymodbus.client import ModbusTcpClient

sys.path.insert(0, os.path.join(os.environ.get("KXT_SOURCE_DIR", "."), "tests", "support"))
from kxt_setup import setup_record  # noqa: E402
from kxtsim_process import start_kxtsim  # noqa: E402
from tmux_pane import TIME_LIMIT, TmuxPane, has_exited  # noqa: E402

BIN_DIR = os.environ.get("KXT_BIN_DIR", "build/bin")
QUILLET = os.path.join(BIN_DIR, "quillet")
KXTDEV = os.path.join(BIN_DIR, "kxtdev")
KXTSIM = os.path.join(BIN_DIR, "kxtsim")
SOCKET = "job-control-%d" % os.getpid()
PANE = TmuxPane(SOCKET, "jobs")
tmux, screen, wait_for, wait_text = PANE.tmux, PANE.screen, PANE.wait_for, PANE.wait_text
keys, typed, shell_line = PANE.keys, PANE.typed, PANE.shell_line

TITLE = "SY/MAX Register Viewer"
FIRST = 1001

# Shell lines after the Ctrl+Z that stops quillet; each list ends with quillet
# in the foreground. "kill -CONT %1" continues the stopped job in the
# background, as bg does.
SEQUENCES = {
    "bg_fg": ["bg", "fg"],
    "bg_fg_twice": ["bg", "fg", "C-z", "bg", "fg"],
    "cont_then_fg": ["kill -CONT %1", "fg"],
    "fg_at_once": ["fg"],
}


def start_bash():
    """A new 80 x 25 session running an interactive bash with job control."""
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", PS1="$ ", HISTFILE="/dev/null")
    subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", "-u", "new-session", "-d", "-s",
                    "jobs", "-x", "80", "-y", "25", "bash", "--norc", "--noprofile", "-i"],
                   env=env, check=True)
    wait_for(lambda s: s.strip() != "", "the shell prompt")




class QuilletJobControl(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for program in (QUILLET, KXTSIM, KXTDEV):
            if not os.path.exists(program):
                raise unittest.SkipTest("%s not built" % program)
        start_bash()

    @classmethod
    def tearDownClass(cls):
        tmux("kill-server", check=False)

    def setUp(self):
        self.sim = None
        self.client = None
        self.listener = None
        self.running = False
        name = self.id().split(".")[-1]
        shell_line("clear; stty -g > stty.before; echo \"READY\"-%s" % name)
        self.before = wait_text("READY-%s" % name)

    def tearDown(self):
        if self.running:
            shell_line("fg")
            keys("Escape")
            try:
                wait_for(has_exited, "quillet's end")
            except AssertionError:
                keys("C-c")
            shell_line("stty sane")
        if self.client is not None:
            self.client.close()
        if self.sim is not None:
            self.sim.kill()
            self.sim.wait()
            self.sim.stdout.close()
        if self.listener is not None:
            self.listener.close()

    def start_quillet(self, port):
        # In a subshell: a stop then stops the whole line, not just quillet
        # (bash would run the echo at once).
        shell_line("(%s 127.0.0.1:%d 1 -R%d; echo EXIT=$?)" % (QUILLET, port, FIRST))
        self.running = True
        wait_text(TITLE)

    def stop_and_bring_back(self, sequence, redrawn):
        keys("C-z")
        wait_text("Stopped")
        for step in sequence:
            if step == "C-z":
                keys("C-z")
                wait_for(lambda s: s.count("Stopped") >= 2, "stopped again")
                continue
            if step == "fg":
                shell_line("fg")
                wait_for(redrawn, "the page redrawn after fg")
                continue
            marker = "DONE-%d" % time.monotonic_ns()
            shell_line("%s; echo \"DONE\"-%s" % (step, marker[len("DONE-"):]))
            shown = wait_text(marker)
            # In the background quillet draws nothing over the shell.
            self.assertNotIn("REGSTR", shown)

    def leave_and_check_terminal(self):
        keys("Escape")
        wait_text("EXIT=0")
        self.running = False
        shell_line("echo MODES:$(stty -g | cmp -s - stty.before && echo same || echo changed)")
        shown = wait_for(lambda s: "MODES:same" in s or "MODES:changed" in s, "stty compare")
        self.assertIn("MODES:same", shown)
        self.assertNotIn("^[", shown)  # Escape was a key, not echoed text

    def module_register(self, register):
        result = self.client.read_holding_registers(register - 1, 1, slave=1)
        self.assertFalse(result.isError(), result)
        return result.registers[0]

    def test_live_page(self):
        self.sim, port, _ = start_kxtsim(KXTSIM, "--tcp", "0")
        self.client = ModbusTcpClient("127.0.0.1", port=port, timeout=TIME_LIMIT)
        self.assertTrue(self.client.connect())
        for number, (name, sequence) in enumerate(SEQUENCES.items()):
            with self.subTest(sequence=name):
                value = 0x1110 + number
                self.assertFalse(self.client.write_registers(FIRST - 1, [value], slave=1).isError())
                self.start_quillet(port)
                wait_text("%04X" % value)
                self.stop_and_bring_back(sequence, lambda s: TITLE in s and "%04X" % value in s)
                # A value typed after fg reaches the module: the keys are quillet's again.
                typed("beef")
                keys("Enter")
                deadline = time.monotonic() + TIME_LIMIT
                while self.module_register(FIRST) != 0xBEEF:
                    if time.monotonic() > deadline:
                        raise AssertionError("0xBEEF never reached the module; screen:\n" + screen())
                    time.sleep(0.02)
                self.leave_and_check_terminal()
                shell_line("clear")

    def silent_listener(self):
        """A port that takes connections (the kernel's backlog does) and never
        answers: every read waits out the link's reply time-out."""
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        return self.listener.getsockname()[1]

    def test_link_wait(self):
        port = self.silent_listener()
        for name, sequence in SEQUENCES.items():
            with self.subTest(sequence=name):
                self.start_quillet(port)
                # The first read (the module's identification) waits out
                # its time-out with only the titles drawn.
                self.stop_and_bring_back(sequence, lambda s: TITLE in s)
                # Escape abandons the wait at once ("Exiting...") and leaves.
                self.leave_and_check_terminal()
                shell_line("clear")

    def test_kxtdev_register_viewer_link_wait(self):
        with open("KXTSW.STP", "wb") as setup:
            setup.write(setup_record(self.silent_listener()))
        for name in ("bg_fg", "cont_then_fg"):
            with self.subTest(sequence=name):
                shell_line("(%s; echo EXIT=$?)" % KXTDEV)
                self.running = True
                wait_text("Type F10 to clear error window.")
                typed("uv")  # Utilities, View module registers: it reads at once
                wait_text("REGSTR  HEX")
                self.stop_and_bring_back(
                    SEQUENCES[name], lambda s: "REGSTR  HEX" in s and "Register Viewer" in s)
                keys("Escape")  # abandons the wait and leaves the viewer
                wait_text("Use highlighted initial capital letter")
                typed("q")
                wait_text("EXIT=0")
                self.running = False
                shell_line("echo MODES:$(stty -g | cmp -s - stty.before && echo same || echo changed)")
                shown = wait_for(lambda s: "MODES:same" in s or "MODES:changed" in s,
                                 "stty compare")
                self.assertIn("MODES:same", shown)
                shell_line("clear")


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="job-control-") as directory:
        os.chdir(directory)  # where the shell keeps the saved terminal modes
        result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]], exit=False).result
        os.chdir("/")
    sys.exit(0 if result.wasSuccessful() else 1)
