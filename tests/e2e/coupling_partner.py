#!/usr/bin/env python3
"""The other side of a coupled model run, for the end-to-end tests.

Starts the model on a control file and plays the external model: it writes
the grid the model reads and the semaphore file (each complete in one step),
waits for the model's inform file, records what the model handed back, deletes
the inform file and serves the next round, until the model ends. It gives up
(and kills the model) when the model does not end within the timeout.

Its log, one line per observation:
    round <n> inform <content>
    grid <file> <the distinct values inside the domain, in order of first appearance>
    stat <file> <one line of the statistics file>
    exit <exit status of the model>
Exit status: 0 when the model ended (whatever its status), 3 on a timeout.
"""

import argparse
import os
import subprocess
import sys
import time

POLL_SECONDS = 0.002


def write_complete(path, text):
    """Writes the text so that the file appears complete or not at all."""
    temporary = path + ".partner_tmp"
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, path)


def header_of(grid_file):
    with open(grid_file) as f:
        lines = [f.readline() for _ in range(6)]
    words = dict(line.split()[:2] for line in lines)
    return lines, int(words["ncols"]), int(words["nrows"])


def exchange_grid(zone_file, value):
    lines, ncols, nrows = header_of(zone_file)
    row = " ".join([repr(float(value))] * ncols)
    return "".join(lines) + "\n".join([row] * nrows) + "\n"


def domain_values(grid_file, nodata):
    with open(grid_file) as f:
        words = f.read().split()
    values = []
    for word in words[12:]:
        value = float(word)
        if value != nodata and value not in values:
            values.append(value)
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--zones", default="zones.asc")
    parser.add_argument("--semaphore", required=True)
    parser.add_argument("--inform", required=True)
    parser.add_argument("--exchange", required=True, help="grid file the model reads")
    parser.add_argument("--first-value", type=float, default=100.0)
    parser.add_argument("--grids", nargs="*", default=[], help="grid files the model hands back")
    parser.add_argument("--stats", nargs="*", default=[], help="statistics files the model hands back")
    parser.add_argument("--log", required=True)
    parser.add_argument("--console", required=True)
    parser.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()

    nodata = -9999.0
    log = []
    served = 0

    def serve():
        write_complete(args.exchange, exchange_grid(args.zones, args.first_value + served))
        write_complete(args.semaphore, "grids ready")

    def take_inform():
        with open(args.inform) as f:
            content = f.read()
        log.append("round %d inform %s" % (served, content))
        for grid in args.grids:
            values = domain_values(grid, nodata) if os.path.exists(grid) else ["missing"]
            log.append("grid %s %s" % (grid, " ".join("%g" % v if isinstance(v, float) else v for v in values)))
        for stat in args.stats:
            if not os.path.exists(stat):
                log.append("stat %s missing" % stat)
                continue
            with open(stat) as f:
                for line in f.read().splitlines():
                    log.append("stat %s %s" % (stat, line))
        os.remove(args.inform)

    serve()
    with open(args.console, "w") as console:
        model = subprocess.Popen([args.program, args.control], stdout=console, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + args.timeout
        status = 0
        while True:
            if os.path.exists(args.inform):
                served += 1
                take_inform()
                serve()
                continue
            if model.poll() is not None:
                if os.path.exists(args.inform):
                    continue
                break
            if time.monotonic() > deadline:
                model.kill()
                model.wait()
                log.append("timeout")
                status = 3
                break
            time.sleep(POLL_SECONDS)
        log.append("exit %d" % model.returncode)

    with open(args.log, "w") as f:
        f.write("\n".join(log) + "\n")
    return status


if __name__ == "__main__":
    sys.exit(main())
