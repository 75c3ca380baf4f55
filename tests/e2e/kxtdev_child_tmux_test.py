"""kxtdev's compiler in a real terminal (tmux): the compiler has the terminal
while it runs, so Ctrl+C reaches it, and a kxtdev ended by SIGTERM while a
compile runs takes the compiler's whole process group with it and leaves the
terminal in its ordinary modes. The compilers are small shell scripts named
COMPILE, first on the PATH."""

import os
import shutil
import signal
import stat
import sys
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("KXT_SOURCE_DIR", ".")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
from kxt_setup import setup_record  # noqa: E402
from tmux_pane import TIME_LIMIT, TmuxPane, has_exited  # noqa: E402

BIN_DIR = os.path.abspath(os.environ.get("KXT_BIN_DIR", "build/bin"))
KXTDEV = os.path.join(BIN_DIR, "kxtdev")
SOCKET = "kxtdev-child-%d" % os.getpid()
PANE = TmuxPane(SOCKET, "kxtdev")

# Every compiler notes its process id once it is ready, then waits (bounded)
# for what the test does to it.
TRAPS_INTERRUPT = """#!/bin/sh
trap 'echo interrupted > "$KXT_MARK.interrupt"; exit 2' INT
echo $$ > "$KXT_MARK.started"
n=0
while [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
"""
SLEEPS = """#!/bin/sh
echo $$ > "$KXT_MARK.started"
sleep 60
echo late > "$KXT_MARK.late"
"""


def proc_stat(pid):
    """(name, state, parent, group) of a process, None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as text:
            line = text.read()
    except OSError:
        return None
    name = line[line.index("(") + 1:line.rindex(")")]
    fields = line[line.rindex(")") + 2:].split()
    return name, fields[0], int(fields[1]), int(fields[2])


def live_members(group):
    """Processes of a process group that still run (zombies do not)."""
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            info = proc_stat(int(entry))
            if info and info[3] == group and info[1] != "Z":
                members.append((int(entry), info[0]))
    return members


def wait_file(path):
    deadline = time.monotonic() + TIME_LIMIT
    while not os.path.exists(path) or os.path.getsize(path) == 0:
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s" % path)
        time.sleep(0.02)
    with open(path) as text:
        return text.read().strip()


class KxtdevChildProcesses(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(KXTDEV):
            self.skipTest("%s not built" % KXTDEV)
        self.folder = tempfile.mkdtemp(prefix="kxtdev_child_")
        self.bin = os.path.join(self.folder, "bin")
        os.mkdir(self.bin)
        self.mark = os.path.join(self.folder, "mark")
        # Nothing listens on port 1: the link fails at once, and with trap
        # errors "NO" its message waits for no key.
        with open(os.path.join(self.folder, "KXTSW.STP"), "wb") as setup:
            setup.write(setup_record(1, trap_errors=False))
        # An interrupted session to recover, so the work file has a name.
        with open(os.path.join(self.folder, "KXT$WORK.KXT"), "w") as work:
            work.write("PROGRAM\n")
        self.group = None
        # A tmux server of its own for each test: a server that the last test
        # killed may still be going away when the next one starts.
        PANE.socket = "%s-%s" % (SOCKET, self._testMethodName)

    def tearDown(self):
        PANE.tmux("kill-server", check=False)
        if self.group:
            try:
                os.killpg(self.group, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(getattr(self, "folder", "/nonexistent"), ignore_errors=True)

    def start_compile(self, compiler):
        path = os.path.join(self.bin, "COMPILE")
        with open(path, "w") as script:
            script.write(compiler)
        os.chmod(path, stat.S_IRWXU)
        PANE.start_shell(self.folder, KXT_MARK=self.mark,
                         PATH=self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
        PANE.shell_line("%s; echo EXIT=$?" % KXTDEV)
        PANE.wait_text("Old work file found. Recover session?")
        PANE.typed("y")
        PANE.wait_text("File name")
        PANE.typed("DEMO")
        PANE.keys("Enter")
        PANE.wait_text("Development                 Utilities")
        PANE.typed("dc")  # Development, Compile
        compiler = int(wait_file(self.mark + ".started"))
        self.group = proc_stat(compiler)[3]
        return compiler

    def test_ctrl_c_reaches_the_compiler(self):
        self.start_compile(TRAPS_INTERRUPT)
        PANE.keys("C-c")
        self.assertEqual(wait_file(self.mark + ".interrupt"), "interrupted")
        # kxtdev takes the terminal back, repaints, and still answers keys.
        PANE.wait_text("Unable to spawn KXT compiler.")
        PANE.wait_text("Development                 Utilities")
        PANE.typed("q")
        PANE.wait_text("File edited, save it?")
        PANE.typed("n")
        shown = PANE.wait_for(has_exited, "kxtdev to end")
        self.assertIn("EXIT=0", shown)

    def test_sigterm_ends_the_compilers_process_group(self):
        compiler = self.start_compile(SLEEPS)
        kxtdev = proc_stat(compiler)[2]
        while proc_stat(kxtdev)[0] != "kxtdev":  # up through the shell of the command line
            kxtdev = proc_stat(kxtdev)[2]
            self.assertGreater(kxtdev, 1)
        os.kill(kxtdev, signal.SIGTERM)
        shown = PANE.wait_for(has_exited, "kxtdev to end")
        self.assertIn("EXIT=143", shown)
        # kxtdev ended after its compiler's group: nothing of it runs on.
        self.assertEqual(live_members(self.group), [])
        self.assertFalse(os.path.exists(self.mark + ".late"))
        # The terminal is back in its ordinary modes.
        PANE.shell_line("echo MODES=$(stty -a | tr ' ;' '\\n\\n' | grep -c -x -e icanon -e echo -e isig)")
        PANE.wait_text("MODES=3")

if __name__ == "__main__":
    unittest.main()
