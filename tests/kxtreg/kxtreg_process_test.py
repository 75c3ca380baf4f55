"""kxtreg as a process: against kxtsim on Modbus TCP, Sy/Max and Modbus RTU
on pseudo-terminals, and against pymodbus's Modbus TCP server; its refusals,
a dead link, and the traffic trace compared byte for byte with what the peer
received (a relay between them records every byte)."""

import json
import os
import shutil
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kxtreg_peers import (KXTREG, Kxtsim, PtyRelay, PymodbusPeer, TcpRelay,  # noqa: E402
                          run_kxtreg, trace_lines)

# Modbus RTU ends a frame when the line goes quiet for about 3.5 characters
# (20 ms at 9600 baud): a slow rate keeps a busy machine's pauses in kxtsim's
# output from cutting a reply, and gives Sy/Max long enquiry rounds.
SERIAL_BAUD = "9600"
SERIAL_SETTINGS = "-M9600,E,8,1"


def values_of(stdout):
    """"REG VALUE" lines as a list of (register, value text)."""
    return [tuple(line.split(" ")) for line in stdout.splitlines()]


class LinkCases:
    """The same cases on every link: `address` is the link's address words."""

    address = []
    base = 400  # plain storage on every peer (kxtsim's register 1 runs channels)

    def reg(self, offset):
        return str(self.base + offset)

    def kxtreg(self, *args, **kw):
        return run_kxtreg(*self.address, *args, **kw)

    def assertDone(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("kxtreg: ", result.stdout)

    def test_write_verify_and_read_back_in_every_form(self):
        b = self.base
        self.assertDone(self.kxtreg("write", self.reg(0), "1", "-2", "0x10", "--verify"))
        result = self.kxtreg("read", self.reg(0), "3")
        self.assertDone(result)
        self.assertEqual(result.stdout, "%d 1\n%d 65534\n%d 16\n" % (b, b + 1, b + 2))
        self.assertEqual(self.kxtreg("read", self.reg(0), "3", "--signed").stdout,
                         "%d 1\n%d -2\n%d 16\n" % (b, b + 1, b + 2))
        self.assertEqual(self.kxtreg("-x", "read", self.reg(0), "3").stdout,
                         "%d 0x0001\n%d 0xFFFE\n%d 0x0010\n" % (b, b + 1, b + 2))
        parsed = json.loads(self.kxtreg("read", self.reg(0), "3", "--json").stdout)
        self.assertEqual(parsed, {"registers": [{"register": b, "value": 1},
                                                {"register": b + 1, "value": 65534},
                                                {"register": b + 2, "value": 16}]})

    def test_read_of_300_registers_in_three_requests(self):
        values = [str((7 * i + 3) % 65536) for i in range(300)]
        self.assertDone(self.kxtreg("write", self.reg(0), *values, "--verify"))
        with tempfile.TemporaryDirectory() as folder:
            trace = os.path.join(folder, "trace")
            result = self.kxtreg("read", self.reg(0), "300", env_extra={"KXT_TRACE": trace})
            self.assertDone(result)
            self.assertEqual(values_of(result.stdout),
                             [(str(self.base + i), v) for i, v in enumerate(values)])
            requests = [line for line in trace_lines(trace)
                        if line[0] == "tx" and self.is_request(line[2])]
            self.assertEqual(len(requests), 3, requests)

    def test_32_bit_values_as_pairs(self):
        b = self.base + 10
        self.assertDone(self.kxtreg("write", str(b), "1.5", "--type", "f32"))
        self.assertEqual(self.kxtreg("read", str(b), "2").stdout, "%d 16320\n%d 0\n" % (b, b + 1))
        self.assertEqual(self.kxtreg("read", str(b), "--type", "f32").stdout, "%d 1.5\n" % b)
        self.assertDone(self.kxtreg("write", str(b + 2), "0x12345678", "--type", "u32", "--swap"))
        self.assertEqual(self.kxtreg("read", str(b + 2), "2", "-x").stdout,
                         "%d 0x5678\n%d 0x1234\n" % (b + 2, b + 3))
        self.assertEqual(self.kxtreg("read", str(b + 2), "--type=s32", "--swap").stdout,
                         "%d 305419896\n" % (b + 2))

    def test_watch_three_rounds_as_csv_and_json(self):
        b = self.base + 20
        self.assertDone(self.kxtreg("write", str(b), "5", "6"))
        result = self.kxtreg("watch", str(b), "2", "--count", "3", "--interval", "10")
        self.assertDone(result)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "time,%d,%d" % (b, b + 1))
        self.assertEqual(len(lines), 4)
        for line in lines[1:]:
            time, *values = line.split(",")
            self.assertRegex(time, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")
            self.assertEqual(values, ["5", "6"])
        result = self.kxtreg("watch", str(b), "2", "--count", "3", "--interval", "10", "--json")
        self.assertDone(result)
        rounds = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(len(rounds), 3)
        for parsed in rounds:
            self.assertEqual(parsed["registers"], [{"register": b, "value": 5},
                                                   {"register": b + 1, "value": 6}])


class KxtsimCases(LinkCases):
    def test_info_names_the_module_and_its_channels(self):
        result = self.kxtreg("info")
        self.assertDone(result)
        self.assertEqual(result.stdout.splitlines()[:3],
                         ["module: KXT4 Simulated", "port: 1", "auto start: none"])
        self.assertIn("channel 2: halted, status register 4 = 0x0000, line 0", result.stdout)
        parsed = json.loads(self.kxtreg("info", "--json").stdout)
        self.assertTrue(parsed["identified"])
        self.assertEqual(parsed["name"], "KXT4 Simulated")
        self.assertEqual([c["status_register"] for c in parsed["channels"]], [2, 4, 6, 8])
        self.assertIn({"register": 8188, "value": 0x9990}, parsed["registers"])


class KxtregOnModbusTcp(KxtsimCases, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Kxtsim("--tcp", "0")
        cls.address = ["127.0.0.1:%d" % cls.sim.port]

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    @staticmethod
    def is_request(frame):
        return True


class KxtregOnSymax(KxtsimCases, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Kxtsim("--serial", "symax", "--baud", SERIAL_BAUD)
        cls.address = [cls.sim.device, "1", SERIAL_SETTINGS]

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    @staticmethod
    def is_request(frame):
        return frame[:2] == b"\x10\x01"


class KxtregOnModbusRtu(KxtsimCases, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Kxtsim("--serial", "rtu", "--baud", SERIAL_BAUD, "--unit", "7")
        cls.address = [cls.sim.device, "7", "-B", SERIAL_SETTINGS]

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    @staticmethod
    def is_request(frame):
        return True


class KxtregOnPymodbus(LinkCases, unittest.TestCase):
    """An independent Modbus TCP server: register r is its address r - 1,
    300 of them."""

    base = 1

    @classmethod
    def setUpClass(cls):
        cls.peer = PymodbusPeer(3)
        cls.address = ["127.0.0.1:%d" % cls.peer.port, "3"]

    @classmethod
    def tearDownClass(cls):
        cls.peer.stop()

    @staticmethod
    def is_request(frame):
        return True

    def test_values_as_the_server_holds_them(self):
        from pymodbus.client import ModbusTcpClient
        client = ModbusTcpClient("127.0.0.1", port=self.peer.port, timeout=10)
        self.assertTrue(client.connect())
        try:
            self.assertFalse(client.write_registers(289, [11, 12, 13], slave=3).isError())
            self.assertEqual(self.kxtreg("read", "290", "3").stdout, "290 11\n291 12\n292 13\n")
            self.assertDone(self.kxtreg("write", "295", "0xBEEF", "-7"))
            self.assertEqual(client.read_holding_registers(294, 2, slave=3).registers,
                             [0xBEEF, 65536 - 7])
        finally:
            client.close()


class KxtregRequestLimits(unittest.TestCase):
    def test_requests_stay_within_the_modbus_limits(self):
        sim = Kxtsim("--tcp", "0")
        try:
            address = "127.0.0.1:%d" % sim.port
            self.assertEqual(run_kxtreg(address, "write", "1000", *["9"] * 250).returncode, 0)
            self.assertEqual(run_kxtreg(address, "read", "1000", "250").returncode, 0)
            self.assertEqual(sim.requests(5), ["kxtsim: tcp unit 0 write 1000 x123",
                                               "kxtsim: tcp unit 0 write 1123 x123",
                                               "kxtsim: tcp unit 0 write 1246 x4",
                                               "kxtsim: tcp unit 0 read holding 1000 x125",
                                               "kxtsim: tcp unit 0 read holding 1125 x125"])
        finally:
            sim.stop()


class KxtregInfoWithoutIdentification(unittest.TestCase):
    def test_a_device_that_does_not_identify_itself(self):
        sim = Kxtsim("--tcp", "0", "--no-ident")
        try:
            address = "127.0.0.1:%d" % sim.port
            result = run_kxtreg(address, "info")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout,
                             "device did not identify itself (register 8188 reads 0x0000)\n")
            parsed = json.loads(run_kxtreg(address, "info", "--json").stdout)
            self.assertFalse(parsed["identified"])
        finally:
            sim.stop()


class KxtregRefusals(unittest.TestCase):
    def test_usage_errors_exit_2_before_anything_is_sent(self):
        sim = Kxtsim("--tcp", "0")
        address = "127.0.0.1:%d" % sim.port
        cases = [
            ([address, "write", "10", "70000"], "kxtreg: value 70000 does not fit in 16 bits"),
            ([address, "write", "10", "-32769"], "kxtreg: value -32769 does not fit in 16 bits"),
            ([address, "read", "0"], "kxtreg: register \"0\" is not 1..65536"),
            ([address, "frobnicate"], "kxtreg: unknown command \"frobnicate\""),
            (["read", "1"], "kxtreg: no address given"),
            ([], "kxtreg: no address given"),
            ([address], "kxtreg: no command given"),
            ([address, "read"], "kxtreg: no register given"),
            ([address, "read", "1", "--type", "u64"], "kxtreg: unknown type \"u64\""),
            ([address, "read", "1", "--bogus"], "kxtreg: unknown option \"--bogus\""),
            ([address, "read", "1", "-Q"], "kxtreg: Unrecognized switch: \"-Q\""),
            ([address, "write", "10"], "kxtreg: write needs at least one value"),
            ([address, "read", "65530", "10"], "kxtreg: registers 65530..65539 go beyond"),
            ([address, "1", "2", "read", "1"], "kxtreg: Modbus TCP route can only have one drop."),
            (["no_where", "read", "1"], "kxtreg: Illegal Port or Base Address \"NO_WHERE\""),
        ]
        try:
            for args, message in cases:
                with self.subTest(args=args):
                    result = run_kxtreg(*args)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertTrue(result.stderr.startswith(message), result.stderr)
            # A request after them is the first that kxtsim served.
            self.assertEqual(run_kxtreg(address, "read", "5").returncode, 0)
            self.assertEqual(sim.requests(1), ["kxtsim: tcp unit 0 read holding 5 x1"])
        finally:
            sim.stop()

    def test_help_and_version(self):
        result = run_kxtreg("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("read REG [COUNT]", result.stdout)
        result = run_kxtreg("--version")
        self.assertEqual((result.returncode, result.stdout), (0, "kxtreg 1.0.0\n"))


class KxtregDeadLink(unittest.TestCase):
    def test_no_server_exits_1_with_the_message_on_standard_error_only(self):
        with socket.socket() as unused:  # a loopback port that nobody serves
            unused.bind(("127.0.0.1", 0))
            port = unused.getsockname()[1]
        result = run_kxtreg("127.0.0.1:%d" % port, "read", "1")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        # The open's own text, then its cause.
        self.assertEqual(result.stderr,
                         "kxtreg: Can't open TCP connection to 127.0.0.1:%d\n"
                         "kxtreg: 127.0.0.1:%d: Connection refused\n" % (port, port))

    def test_a_silent_device_times_out(self):
        sim = Kxtsim("--tcp", "0", "--drop", "1")
        try:
            address = "127.0.0.1:%d" % sim.port
            result = run_kxtreg(address, "read", "1", "--timeout", "200")
            self.assertEqual((result.returncode, result.stdout), (1, ""))
            self.assertEqual(result.stderr, "kxtreg: Reply timeout\n")
            result = run_kxtreg(address, "read", "1", "--timeout", "200", "--json")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(json.loads(result.stdout), {"error": "Reply timeout"})
        finally:
            sim.stop()


class KxtregTraces(unittest.TestCase):
    """One request traced on each link kind, byte for byte against the bytes
    that passed the relay between kxtreg and its peer."""

    def traced(self, address, *args):
        with tempfile.TemporaryDirectory() as folder:
            trace = os.path.join(folder, "trace")
            result = run_kxtreg(*address, *args, env_extra={"KXT_TRACE": trace})
            self.assertEqual(result.returncode, 0, result.stderr)
            return result, trace_lines(trace)

    def check_tcp(self, port, unit_words):
        relay = TcpRelay(port)
        result, lines = self.traced(["127.0.0.1:%d" % relay.port, *unit_words], "read", "10", "4")
        pump = relay.finish()
        self.assertEqual(len(result.stdout.splitlines()), 4)
        self.assertEqual(lines, [("tx", "modbus-tcp", bytes(pump.to_peer)),
                                 ("rx", "modbus-tcp", bytes(pump.to_kxtreg))])
        self.assertEqual(pump.to_peer[7:], bytes([0x03, 0x00, 0x09, 0x00, 0x04]))

    def test_modbus_tcp_against_kxtsim(self):
        sim = Kxtsim("--tcp", "0")
        try:
            self.check_tcp(sim.port, [])
            self.assertEqual(sim.requests(1), ["kxtsim: tcp unit 0 read holding 10 x4"])
        finally:
            sim.stop()

    def test_modbus_tcp_against_pymodbus(self):
        peer = PymodbusPeer(3)
        try:
            self.check_tcp(peer.port, ["3"])
        finally:
            peer.stop()

    def check_serial(self, sim, words, kind):
        relay = PtyRelay(sim.device)
        result, lines = self.traced([relay.path, *words, SERIAL_SETTINGS], "read", "10", "4")
        pump = relay.finish()
        self.assertEqual(len(result.stdout.splitlines()), 4)
        self.assertTrue(all(line[1] == kind for line in lines), lines)
        sent = b"".join(line[2] for line in lines if line[0] == "tx")
        received = b"".join(line[2] for line in lines if line[0] != "tx")
        self.assertEqual(sent, bytes(pump.to_peer))
        # The peer may have sent more than kxtreg read before it closed.
        self.assertEqual(received, bytes(pump.to_kxtreg[:len(received)]))
        return lines

    def test_symax_on_a_pseudo_terminal(self):
        sim = Kxtsim("--serial", "symax", "--baud", SERIAL_BAUD)
        try:
            lines = self.check_serial(sim, ["1"], "symax")
            frames = [line for line in lines if line[2][:2] == b"\x10\x01"]
            # The request, and the reply with its check, each on a line.
            self.assertEqual([f[0] for f in frames], ["tx", "rx"])
            self.assertEqual(frames[0][2][-3:-1], b"\x10\x03")
            self.assertEqual(frames[1][2][-3:-1], b"\x10\x03")
            self.assertIn(("rx", "symax", b"\x10\x11"), lines)  # its acknowledgement
            self.assertEqual(len(sim.requests(1)), 1)
        finally:
            sim.stop()

    def test_modbus_rtu_on_a_pseudo_terminal(self):
        sim = Kxtsim("--serial", "rtu", "--baud", SERIAL_BAUD, "--unit", "7")
        try:
            lines = self.check_serial(sim, ["7", "-B"], "modbus-rtu")
            self.assertEqual(lines[0], ("tx", "modbus-rtu",
                                        bytes([7, 3, 0, 9, 0, 4, 0x94, 0x6D])))
            self.assertEqual([(line[0], len(line[2])) for line in lines[1:]], [("rx", 13)])
            self.assertEqual(sim.requests(1), ["kxtsim: rtu slave 7 read holding 10 x4"])
        finally:
            sim.stop()

    def test_modbus_ascii_on_a_pseudo_terminal(self):
        sim = Kxtsim("--serial", "ascii", "--baud", SERIAL_BAUD, "--unit", "7")
        try:
            lines = self.check_serial(sim, ["7", "-A"], "modbus-ascii")
            self.assertEqual(lines[0], ("tx", "modbus-ascii", b":070300090004E9\r\n"))
            self.assertEqual(lines[1][0], "rx")
            self.assertTrue(lines[1][2].startswith(b":070308"), lines)
            self.assertEqual(sim.requests(1), ["kxtsim: ascii slave 7 read holding 10 x4"])
        finally:
            sim.stop()

    def test_gateway_on_a_pseudo_terminal(self):
        sim = Kxtsim("--serial", "gateway", "--baud", SERIAL_BAUD)
        try:
            lines = self.check_serial(sim, ["1", "-G"], "gateway")
            # The route is announced, then the registers are read: each
            # command and each reply line is a line of the trace.
            self.assertEqual([line[0] for line in lines], ["tx", "rx", "tx", "rx"])
            self.assertEqual(lines[0][2], b"A 1\r")
            self.assertEqual(lines[2][2], b"R 10 4\r")
            self.assertEqual(len(sim.requests(2)), 2)
        finally:
            sim.stop()

    def test_a_trace_file_that_cannot_be_written_is_reported_once(self):
        sim = Kxtsim("--tcp", "0")
        try:
            result = run_kxtreg("127.0.0.1:%d" % sim.port, "read", "1", "300",
                                env_extra={"KXT_TRACE": "/nonexistent/folder/trace"})
            self.assertEqual(result.returncode, 0)
            self.assertEqual(len(result.stdout.splitlines()), 300)
            self.assertEqual(result.stderr.count("trace file /nonexistent/folder/trace"), 1)
        finally:
            sim.stop()

    def test_a_trace_fifo_without_a_reader_never_blocks_the_link(self):
        sim = Kxtsim("--tcp", "0")
        folder = tempfile.mkdtemp(prefix="kxtreg_trace_")
        fifo = os.path.join(folder, "trace")
        os.mkfifo(fifo)
        try:
            result = run_kxtreg("127.0.0.1:%d" % sim.port, "read", "1", env_extra={"KXT_TRACE": fifo})
            self.assertEqual(result.returncode, 0)
            self.assertEqual(result.stdout, "1 0\n")
            self.assertEqual(result.stderr.count("trace file %s" % fifo), 1)
        finally:
            sim.stop()
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    if not os.path.exists(KXTREG):
        print("kxtreg not built")
        sys.exit(1)
    unittest.main()
