#!/usr/bin/python3
"""The whole process of a one-shot read of 10 registers from kxtsim over
loopback Modbus TCP: kxtreg beside mbpoll -1 (the Debian package) reading the
same registers from the same kxtsim, runs interleaved, median of each.

  bench/kxtreg_oneshot_bench.py [BIN_DIR] [RUNS]

Goal: kxtreg no slower than mbpoll (ratio <= 1)."""

import os
import shutil
import statistics
import subprocess
import sys
import time

BIN_DIR = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("KXT_BIN_DIR", "build/bin")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 300


def start_kxtsim():
    process = subprocess.Popen([os.path.join(BIN_DIR, "kxtsim"), "--tcp", "0"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    port = None
    for line in process.stdout:
        if line.startswith("kxtsim: listening on tcp port "):
            port = int(line.split()[-1])
        if line.strip() == "kxtsim: ready":
            break
    return process, port


def timed(command):
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d)" % (command[0], result.returncode))
    return elapsed, result.stdout


def main():
    if not shutil.which("mbpoll"):
        sys.exit("mbpoll is not installed (apt-get install mbpoll)")
    sim, port = start_kxtsim()
    try:
        kxtreg = [os.path.join(BIN_DIR, "kxtreg"), "127.0.0.1:%d" % port, "1", "read", "100", "10"]
        mbpoll = ["mbpoll", "-m", "tcp", "-a", "1", "-r", "100", "-c", "10", "-1", "-p", str(port),
                  "127.0.0.1"]
        # Both read the same values: ten lines of kxtreg, ten [n] lines of mbpoll.
        _, ours = timed(kxtreg)
        _, theirs = timed(mbpoll)
        assert len(ours.splitlines()) == 10
        assert sum(line.startswith(b"[") for line in theirs.splitlines()) == 10
        times = {"kxtreg": [], "mbpoll": []}
        for _ in range(RUNS):
            times["kxtreg"].append(timed(kxtreg)[0])
            times["mbpoll"].append(timed(mbpoll)[0])
    finally:
        sim.terminate()
        sim.wait(timeout=10)
    median = {name: statistics.median(values) for name, values in times.items()}
    for name, value in median.items():
        low = min(times[name])
        print("%-7s median %7.3f ms   fastest %7.3f ms   (%d runs)" % (name, value * 1e3, low * 1e3,
                                                                        RUNS))
    print("kxtreg / mbpoll: %.2f (goal <= 1.00)" % (median["kxtreg"] / median["mbpoll"]))


if __name__ == "__main__":
    main()
