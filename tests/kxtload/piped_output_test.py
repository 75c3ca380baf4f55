"""kxtload's standard output reaches a pipe line by line: the banner is in the
pipe before the first request goes out, so a kxtload killed while it waits
for a reply has already shown it (buffered output would be lost with it)."""
import os
import signal
import socket
import subprocess
import time
import unittest

KXTLOAD = os.path.join(os.environ.get("KXT_BIN_DIR", "build/bin"), "kxtload")
BANNER = b"Veltrane KXT Downloader 23Dec98\n"


class PipedOutput(unittest.TestCase):
    def test_banner_is_in_the_pipe_before_the_first_request(self):
        with socket.socket() as server, open(os.devnull, "rb") as nothing:
            server.bind(("127.0.0.1", 0))
            server.listen(1)
            server.settimeout(30)  # a failure bound only
            path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "examples", "blink.KXB")
            process = subprocess.Popen(
                [KXTLOAD, "1", path, "127.0.0.1:%d" % server.getsockname()[1]],
                stdin=nothing, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            try:
                connection, _ = server.accept()
                with connection:
                    connection.settimeout(30)
                    request = connection.recv(260)  # never answered
                    self.assertGreater(len(request), 0)
                    process.send_signal(signal.SIGKILL)
                    output = process.stdout.read()
            finally:
                process.kill()
                process.wait(30)
                process.stdout.close()
        self.assertEqual(output, BANNER)


if __name__ == "__main__":
    unittest.main()
