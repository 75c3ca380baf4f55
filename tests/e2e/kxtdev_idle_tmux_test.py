"""kxtdev waiting for a person sleeps: on the main menu, in a form, in an
error box and in the file selector it makes no wake-ups of its own. Counted
from /proc (voluntary context switches of all its threads) over a quiet
second, as a bound on the count: a timer or a polling loop at any useful
rate would show tens to hundreds."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.environ.get("KXT_SOURCE_DIR", "."), "tests", "support"))
from kxt_setup import setup_record  # noqa: E402
from kxtsim_process import start_kxtsim  # noqa: E402
from tmux_pane import TmuxPane  # noqa: E402

BIN_DIR = os.path.abspath(os.environ.get("KXT_BIN_DIR", "build/bin"))
KXTDEV = os.path.join(BIN_DIR, "kxtdev")
KXTSIM = os.path.join(BIN_DIR, "kxtsim")
SOCKET = "kxtdev-idle-%d" % os.getpid()
PANE = TmuxPane(SOCKET, "idle")
tmux, wait_text, keys = PANE.tmux, PANE.wait_text, PANE.keys

QUIET_SECOND = 1.0  # the measuring window, not a wait for anything
# Wake-ups allowed in the window: the output of the last drawing may still be
# on its way when the window opens.
WAKE_BOUND = 3

# Keys from the state before, and a text that shows the state is reached.
STATES = [
    ("main menu", [], "Use highlighted initial capital letter"),
    ("form", ["s", "e"], "CONFIGURE EDITOR PATH"),
    ("error box", ["Escape"], "Edit aborted by ESC"),
    ("file selector", ["F10", "d", "r"], "LOAD SOURCE FROM DISK"),
]


def wake_ups(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


class KxtdevIdle(unittest.TestCase):
    def setUp(self):
        for program in (KXTDEV, KXTSIM):
            if not os.path.exists(program):
                self.skipTest("%s not built" % program)
        self.directory = tempfile.TemporaryDirectory()
        self.sim, port, _ = start_kxtsim(KXTSIM, "--tcp", "0")
        with open(os.path.join(self.directory.name, "KXTSW.STP"), "wb") as setup:
            setup.write(setup_record(port))

    def tearDown(self):
        tmux("kill-server", check=False)
        self.sim.kill()
        self.sim.wait()
        self.sim.stdout.close()
        self.directory.cleanup()

    def test_waiting_for_a_person_makes_no_wake_ups(self):
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", "-u", "new-session", "-d", "-s",
                        "idle", "-x", "80", "-y", "25", "-c", self.directory.name, KXTDEV],
                       env=env, check=True)
        pid = int(tmux("display-message", "-p", "-t", "idle", "#{pane_pid}").strip())
        for name, state_keys, shown in STATES:
            with self.subTest(state=name):
                for key in state_keys:
                    keys(key)
                wait_text(shown)
                before = wake_ups(pid)
                time.sleep(QUIET_SECOND)
                self.assertLessEqual(wake_ups(pid) - before, WAKE_BOUND)


if __name__ == "__main__":
    unittest.main()
