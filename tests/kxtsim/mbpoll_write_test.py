"""kxtsim beside the tool users reach for first: mbpoll writes a single value
with function 6 (write single register) and several with function 16, and
reads them back with function 3."""
import os
import re
import subprocess
import unittest

BIN = os.environ.get("KXT_BIN_DIR", "build/bin")


class MbpollAgainstKxtsim(unittest.TestCase):
    def setUp(self):
        self.sim = subprocess.Popen([os.path.join(BIN, "kxtsim"), "--tcp", "0"],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines = ""
        while "kxtsim: ready" not in lines:  # after "listening on tcp port N"
            line = self.sim.stdout.readline()
            self.assertTrue(line, "kxtsim ended: " + lines)
            lines += line
        self.port = re.search(r"tcp port (\d+)", lines).group(1)

    def tearDown(self):
        self.sim.terminate()
        self.sim.wait(30)
        self.sim.stdout.close()

    def mbpoll(self, first, *values, count=1):
        # Options, the host, then the values to write (none: a read, of `count`).
        counted = [] if values else ["-c", str(count)]
        return subprocess.run(["mbpoll", "-m", "tcp", "-p", self.port, "-a", "1", "-1",
                               "-o", "10", "-r", str(first), *counted, "127.0.0.1", *values],
                              capture_output=True, text=True, timeout=60)

    def test_single_and_multiple_writes_read_back(self):
        single = self.mbpoll(100, "4321")
        self.assertEqual(single.returncode, 0, single.stdout + single.stderr)
        self.assertIn("Written 1 references", single.stdout)
        several = self.mbpoll(101, "7", "8")
        self.assertEqual(several.returncode, 0, several.stdout + several.stderr)
        read = self.mbpoll(100, count=3)
        self.assertEqual(read.returncode, 0, read.stdout + read.stderr)
        self.assertEqual(re.findall(r"^\[(\d+)\]:\s+(-?\d+)", read.stdout, re.M),
                         [("100", "4321"), ("101", "7"), ("102", "8")])


if __name__ == "__main__":
    unittest.main()
