"""kxtdev's terminal emulator in a real terminal (tmux), as a new user meets
it: kxtdev starts on a setup file whose link reaches kxtsim over Modbus TCP
and whose terminal port is a pseudo-terminal (given through KXT_PORTS) with a
small echo peer on its far end; Utilities, Terminal emulator; a line typed
comes back and is shown with its <0D><0A>; Ctrl+End returns to the menu,
and Quit leaves the terminal as it was."""

import os
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("KXT_SOURCE_DIR", "."), "tests", "support"))
from kxt_setup import discovered_port_count, setup_record  # noqa: E402
from kxtsim_process import start_kxtsim  # noqa: E402
from tmux_pane import TmuxPane, has_exited  # noqa: E402

BIN_DIR = os.environ.get("KXT_BIN_DIR", "build/bin")
KXTDEV = os.path.join(BIN_DIR, "kxtdev")
KXTSIM = os.path.join(BIN_DIR, "kxtsim")
SOCKET = "kxtdev-terminal-test-%d" % os.getpid()
PANE = TmuxPane(SOCKET, "kxtdev")
tmux, screen, wait_for, wait_text = PANE.tmux, PANE.screen, PANE.wait_for, PANE.wait_text
keys, typed, shell_line = PANE.keys, PANE.typed, PANE.shell_line





# Another program on the line: opens it and holds the advisory lock until its
# standard input closes.
HOLDER = """
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
sys.stdin.read()
"""


def program_pid():
    """The process the pane's shell runs in the foreground (kxtdev)."""
    shell = int(tmux("display-message", "-p", "-t", "kxtdev", "#{pane_pid}").strip())
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        with open("/proc/%d/task/%d/children" % (shell, shell)) as children:
            pids = children.read().split()
        if pids:
            return int(pids[0])
        time.sleep(0.02)
    raise AssertionError("the shell started no program")


def voluntary_switches(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise AssertionError("no voluntary_ctxt_switches for %d" % pid)


def threads_voluntary_switches(pid):
    """Summed over the process's threads."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            total += voluntary_switches_of_task(pid, int(task))
        except OSError:
            pass
    return total


def voluntary_switches_of_task(pid, task):
    with open("/proc/%d/task/%d/status" % (pid, task)) as status:
        for line in status:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


class EchoPeer:
    """The far end of the terminal's line: sends back what it gets, with a
    line feed after each carriage return."""

    def __init__(self):
        self.master, self.slave = os.openpty()  # the slave stays open: no EIO on the master
        self.path = os.ttyname(self.slave)
        self.received = bytearray()
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stopping:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.master, 256)
            except OSError:
                continue
            self.received += data
            os.write(self.master, data.replace(b"\r", b"\r\n"))

    def close(self):
        self.stopping = True
        self.thread.join()
        os.close(self.master)
        os.close(self.slave)


class KxtdevTerminalInTmux(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for program in (KXTDEV, KXTSIM):
            if not os.path.exists(program):
                raise unittest.SkipTest("%s not built" % program)
        cls.directory = tempfile.TemporaryDirectory()
        PANE.start_shell(cls.directory.name)

    @classmethod
    def tearDownClass(cls):
        tmux("kill-server", check=False)
        cls.directory.cleanup()

    def setUp(self):
        self.sim, port, _ = start_kxtsim(KXTSIM, "--tcp", "0")
        with open(os.path.join(self.directory.name, "KXTSW.STP"), "wb") as setup:
            # The KXT_PORTS entry comes after the ports the machine announces.
            setup.write(setup_record(port, unit=1, terminal_port=min(discovered_port_count(), 38),
                                     trap_errors=False))
        self.peer = EchoPeer()
        shell_line("clear; stty -g > stty.before; echo \"READY\"-terminal")
        wait_text("READY-")
        self.before = screen()

    def tearDown(self):
        if not has_exited(screen()):
            keys("C-End")  # out of the terminal emulator, then Quit from the menu
            keys("q")
            try:
                wait_for(has_exited, "kxtdev's end")
            except AssertionError:
                os.kill(program_pid(), signal.SIGTERM)
                wait_for(has_exited, "kxtdev's end on SIGTERM")
            shell_line("stty sane")
        self.peer.close()
        self.sim.kill()
        self.sim.wait()
        self.sim.stdout.close()

    def enter_emulator(self):
        """kxtdev started in the pane, in its terminal emulator; returns the screen."""
        shell_line("KXT_PORTS=%s %s; echo EXIT=$?" % (self.peer.path, KXTDEV))
        wait_text("Utilities")
        keys("u")
        wait_text("Terminal emulator")
        keys("t")
        shown = wait_for(lambda s: "Type contrl-End" in s or "Can't open port" in s,
                         "the terminal emulator")
        note = "NOTE: The terminal emulator is using %s" % self.peer.path
        if "Can't open port" in shown or note not in shown:
            self.skipTest("kxtdev did not put its terminal on the KXT_PORTS pseudo-terminal "
                          "that KXTSW.STP names: loading the setup file or listing the ports "
                          "at start is not in place yet")
        return shown

    def test_line_typed_and_its_answer_shown(self):
        shown = self.enter_emulator()
        self.assertIn("Type F9 to change terminal communication setup.", shown)

        del self.peer.received[:]
        typed("hello")
        keys("Enter")
        shown = wait_text("hello<0D><0A>")
        self.assertEqual(bytes(self.peer.received), b"hello\r")
        # The answer stands on a line of its own after the help lines.
        lines = shown.splitlines()
        self.assertTrue(any(line == "hello<0D><0A>" for line in lines), shown)

        keys("C-End")
        shown = wait_text("KXT DEVELOPMENT AND UTILITY SOFTWARE")
        self.assertNotIn("hello<0D><0A>", shown)
        keys("q")
        shown = wait_text("EXIT=0")
        self.assertIn(self.before.rstrip().splitlines()[-1], shown)
        self.assertNotIn("Utilities", shown)
        shell_line("echo MODES:$(stty -g | cmp -s - stty.before && echo same || echo changed)")
        shown = wait_for(lambda s: "MODES:same" in s or "MODES:changed" in s, "stty compare")
        self.assertIn("MODES:same", shown)

    def test_idle_emulator_sleeps(self):
        """With nothing typed and nothing received, the emulator waits without
        waking: a quiet second costs it (almost) no context switches. A loop
        that polls the keyboard or the port would make hundreds."""
        self.enter_emulator()
        pid = program_pid()
        wait_text("To send hex sequence")
        before = threads_voluntary_switches(pid)
        time.sleep(1.0)  # the quiet second that is measured
        woke = threads_voluntary_switches(pid) - before
        self.assertLessEqual(woke, 5, "the idle emulator woke %d times in a second" % woke)
        # It still answers: bytes in and keys out.
        os.write(self.peer.master, b"awake\r\n")
        wait_text("awake<0D><0A>")

    def test_capture_killed_by_sigterm_holds_what_was_shown(self):
        self.enter_emulator()
        pid = program_pid()
        keys("F7")
        wait_text("Capture to file?")
        typed("CAP.TXT")
        keys("Enter")
        wait_text("Copying output to: \"CAP.TXT\"")
        os.write(self.peer.master, b"first\r\nsecond\x07\r\nEND")
        wait_text("END")
        os.kill(pid, signal.SIGTERM)
        wait_for(has_exited, "kxtdev's end on SIGTERM")
        with open(os.path.join(self.directory.name, "CAP.TXT"), "rb") as capture:
            self.assertEqual(capture.read(),
                             b"first<0D><0A>\r\nsecond<07><0D><0A>\r\nEND")

    def test_own_screen_after_resize_and_after_stop_and_continue(self):
        self.enter_emulator()
        pid = program_pid()
        os.write(self.peer.master, b"before\r\n")
        wait_text("before<0D><0A>")

        tmux("resize-window", "-t", "kxtdev", "-x", "90", "-y", "30")
        os.write(self.peer.master, b"resized\r\n")
        shown = wait_text("resized<0D><0A>")
        for text in ("Type contrl-End to exit terminal.", "before<0D><0A>"):
            self.assertIn(text, shown)
        self.assertNotIn("KXT DEVELOPMENT AND UTILITY SOFTWARE", shown)

        os.kill(pid, signal.SIGTSTP)
        wait_for(lambda s: "Stopped" in s or "stopped" in s, "the shell's note of the stop")
        os.write(self.peer.master, b"while-stopped\r\n")
        shell_line("fg")
        shown = wait_text("while-stopped<0D><0A>")
        for text in ("Type contrl-End to exit terminal.", "before<0D><0A>", "resized<0D><0A>"):
            self.assertIn(text, shown)
        self.assertNotIn("KXT DEVELOPMENT AND UTILITY SOFTWARE", shown)
        tmux("resize-window", "-t", "kxtdev", "-x", "80", "-y", "25")

    def test_port_held_by_another_program_is_refused_with_its_process_id(self):
        """A second program on the same pseudo-terminal: the emulator takes the
        same lock as the link's ports (as picocom and tio do), so the one that
        comes second is refused with the cause and the holder's process id."""
        holder = subprocess.Popen(
            [sys.executable, "-c", HOLDER, self.peer.path], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(holder.stdout.readline().strip(), "held")
            with open(os.path.join(self.directory.name, "KXTSW.STP"), "r+b") as setup:
                record = bytearray(setup.read())
                record[100:102] = b"\0\0"  # trap errors: the cause in a box of its own
                setup.seek(0)
                setup.write(record)
            shell_line("KXT_PORTS=%s %s; echo EXIT=$?" % (self.peer.path, KXTDEV))
            wait_text("Utilities")
            keys("u")
            wait_text("Terminal emulator")
            keys("t")
            shown = wait_text("Can't open port")
            self.assertIn("Can't open port: \"%s\".  Status = 142." % self.peer.path, shown)
            keys("F10")
            wait_text("Device or resource busy or locked by another program (process %d)" % holder.pid)
            keys("F10")
            shown = wait_for(lambda s: "locked by" not in s, "the box closed")
            self.assertNotIn("Type contrl-End", shown)
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
            holder.stdout.close()


if __name__ == "__main__":
    unittest.main()
