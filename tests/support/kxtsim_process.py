"""kxtsim as a process for the Python tests: started with its options, read
up to its ready line."""

import subprocess


def start_kxtsim(kxtsim, *args):
    """(process, TCP port, serial device or None) of a kxtsim started with
    `args`; its output stays open on process.stdout. Raises AssertionError,
    with the process ended, when it names no TCP port before it is ready."""
    process = subprocess.Popen([kxtsim, *args], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    port = device = None
    for line in process.stdout:
        if line.startswith("kxtsim: listening on tcp port "):
            port = int(line.split()[-1])
        elif line.startswith("kxtsim: serial device "):
            device = line.split()[-1]
        elif line.strip() == "kxtsim: ready":
            break
    if port is None:
        process.kill()
        process.wait()
        process.stdout.close()
        raise AssertionError("kxtsim did not start")
    return process, port, device
