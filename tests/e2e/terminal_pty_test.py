"""The console on a pseudo-terminal that the test drives (kxtgallery as the
program): a terminal of 80 x 24 is asked to become 80 x 25 and the program
goes on when it does, or is refused with a hint when it does not; and the
box characters follow the locale: UTF-8 in a UTF-8 locale, the terminal's
DEC line-drawing set otherwise, plain ASCII on a terminal without one."""

import fcntl
import os
import pty
import re
import select
import struct
import sys
import termios
import time
import unittest

BIN_DIR = os.environ.get("KXT_BIN_DIR", "build/bin")
GALLERY = os.path.join(BIN_DIR, "kxtgallery")
TIME_LIMIT = 60.0  # a failure bound only
RESIZE_REQUEST = b"\x1b[8;25;80t"
TITLE = b"KXT console toolkit gallery"


class GalleryOnPty:
    """kxtgallery on a new pseudo-terminal of rows x columns, with env."""

    def __init__(self, rows, columns, env):
        self.output = b""
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
            os.execve(GALLERY, [GALLERY], env)

    def resize(self, rows, columns):
        # The kernel sends SIGWINCH to the terminal's foreground process group.
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def read_until(self, wanted):
        """Reads output until wanted (bytes) has appeared after the last call's end;
        returns all output so far. None when the program ended first."""
        start = len(self.output)
        deadline = time.monotonic() + TIME_LIMIT
        while wanted not in self.output[max(0, start - len(wanted)):]:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; output: %r" % (wanted, self.output))
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # EIO: the program has ended
                return None
            if not chunk:
                return None
            self.output += chunk
        return self.output

    def send(self, data):
        os.write(self.master, data)

    def finish(self):
        """Reads to the end; returns the exit status."""
        while self.read_until(b"\x00never\x00") is not None:
            pass
        _, status = os.waitpid(self.pid, 0)
        os.close(self.master)
        return os.waitstatus_to_exitcode(status)

    def leave(self):
        """Escape on the bar asks whether to leave; y leaves."""
        self.send(b"\x1b")
        self.read_until(b"Leave the gallery?")
        self.send(b"y")
        return self.finish()


def environment(lang, term="xterm"):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
    env.update(LANG=lang, TERM=term)
    return env


class TerminalOnPty(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(GALLERY):
            raise unittest.SkipTest("kxtgallery not built")

    def test_small_terminal_asked_to_grow(self):
        # The terminal takes the size asked for: the program goes on.
        gallery = GalleryOnPty(24, 80, environment("C.UTF-8"))
        gallery.read_until(RESIZE_REQUEST)
        gallery.resize(25, 80)
        self.assertIsNotNone(gallery.read_until(TITLE))
        self.assertEqual(gallery.leave(), 0)

        # A wider terminal keeps its width when asked for rows.
        gallery = GalleryOnPty(20, 132, environment("C.UTF-8"))
        gallery.read_until(b"\x1b[8;25;132t")
        gallery.resize(25, 132)
        self.assertIsNotNone(gallery.read_until(TITLE))
        self.assertEqual(gallery.leave(), 0)

        # It does not: refused, with the sizes and how to get 25 rows.
        gallery = GalleryOnPty(24, 80, environment("C.UTF-8"))
        status = gallery.finish()
        self.assertEqual(status, 1)
        self.assertIn(RESIZE_REQUEST, gallery.output)
        self.assertIn(b"80 columns and 24 rows", gallery.output)
        self.assertIn(b"resize-window -x 80 -y 25", gallery.output)
        self.assertNotIn(b"\x1b[?1049h", gallery.output)  # the screen was never taken

        # A large enough terminal is not asked anything.
        gallery = GalleryOnPty(25, 80, environment("C.UTF-8"))
        gallery.read_until(TITLE)
        self.assertEqual(gallery.leave(), 0)
        self.assertIsNone(re.search(rb"\x1b\[8;\d+;\d+t", gallery.output))

    def test_box_characters_follow_the_locale(self):
        top_left_utf8 = "\u2554".encode()
        cases = [
            # (LANG, TERM, expected in the pull-down's frame, not expected)
            ("C.UTF-8", "xterm", [top_left_utf8], [b"\x1b(0"]),
            ("C", "xterm", [b"\x1b(0lqq", b"\x1b(B"], [top_left_utf8]),
            ("POSIX", "linux", [b"\x1b(0lqq"], [top_left_utf8]),
            ("C", "dumb", [b"+==="], [b"\x1b(0", top_left_utf8]),
        ]
        for lang, term, present, absent in cases:
            with self.subTest(lang=lang, term=term):
                gallery = GalleryOnPty(25, 80, environment(lang, term))
                gallery.read_until(TITLE)
                gallery.send(b"\r")  # File's pull-down, in a frame
                shown = gallery.read_until(b"Quit")
                for text in present:
                    self.assertIn(text, shown)
                for text in absent:
                    self.assertNotIn(text, shown)
                gallery.send(b"\r")  # Open: the pull-down closes
                gallery.read_until(b"Last choice: 101")
                self.assertEqual(gallery.leave(), 0)
                # G0 is ASCII again for the shell.
                self.assertIn(b"\x1b(B", gallery.output[gallery.output.rfind(b"\x18"):])


if __name__ == "__main__":
    sys.exit(0 if unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]],
                                exit=False).result.wasSuccessful() else 1)
