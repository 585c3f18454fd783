#!/usr/bin/env python3
"""Times whole runs of the example basin stretched to N x N cells (bench/make_bench_basin.py).

    whole_run_figures.py PROGRAM [--sizes 1000 2000] [--threads 1 2 4 8] [--days 30] [--repeat 3]
                         [--work DIR] [--spine]

For every size and thread count the program runs the basin's DAYS daily steps and a
run of one day; their difference is the time of DAYS - 1 steps without the
initialisation, reported per cell-step (cells of the whole grid). Each run is
repeated REPEAT times, the thread counts taking turns in every round, and the
fastest of each is taken, so that a slow spell of the machine does not fall on
one thread count alone. Also printed: the
speed-up against one thread, the peak resident memory (/usr/bin/time), and the share
of grid output, from a run on the most threads whose grid write codes are all 0. Runs
use OMP_WAIT_POLICY=passive and are pinned to the first cores with taskset. The
outputs of one and of the most threads are compared byte for byte; the script exits
with status 1 when they differ. The load of the machine (os.getloadavg) is printed
with the figures: other work on the machine slows the runs down. With --spine the
process modules (evapotranspiration, snow with glaciers and permafrost,
interception, silting-up) are switched off, so that the figures time the spine
alone: interpolation, corrections, superposition, land use and output.
"""

import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = ("modell_", "Tavrin_Diag.xml")


def make_basin(n, days, target):
    # A basin made from an older example is made again.
    control = os.path.join(target, "run.ctl")
    example = os.path.join(HERE, "..", "examples", "tavrin_valley", "run.ctl")
    if not os.path.exists(control) or os.path.getmtime(control) < os.path.getmtime(example):
        subprocess.run([sys.executable, os.path.join(HERE, "make_bench_basin.py"), str(n), target, "--days", str(days)],
                       check=True)


def with_end_day(control, day):
    return re.sub(r"\n24 end hour\n\d+ end day\n", f"\n24 end hour\n{day} end day\n", control)


def without_grid_output(control):
    control = re.sub(r"(?m)^\d+(\s+(grid )?write code)", r"0\1", control)
    return re.sub(r"writecode = \d+;", "writecode = 0;", control)


PROCESS_MODULES = ("evapotranspiration", "snow_model", "interception_model", "SiltingUpModel")


def spine_only(control):
    for section in PROCESS_MODULES:
        control = re.sub(rf"(\n\[{section}\]\n)1 ", r"\g<1>0 ", control)
    return control


def run(program, basin, threads, control, work):
    """Runs a copy of the basin with the control text; returns (seconds, peak kB, folder)."""
    folder = os.path.join(work, f"run_{os.path.basename(basin)}_{threads}")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(basin, folder)
    with open(os.path.join(folder, "run.ctl"), "w") as f:
        f.write(control)
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="passive")
    cores = f"0-{threads - 1}"
    command = ["taskset", "-c", cores, "/usr/bin/time", "-f", "%M", program, "run.ctl"]
    start = time.perf_counter()
    result = subprocess.run(command, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"the run in {folder} ended with {result.returncode}")
    peak = int(result.stderr.strip().splitlines()[-1])
    return seconds, peak, folder


def same_files(a, b):
    differing = []
    for root, _, files in os.walk(a):
        for name in files:
            if name.startswith(SKIPPED) or ".$$$" in name:
                continue
            left = os.path.join(root, name)
            right = os.path.join(b, os.path.relpath(left, a))
            if not os.path.exists(right) or not filecmp.cmp(left, right, shallow=False):
                differing.append(os.path.relpath(left, a))
    return differing


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 2000])
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 2, 4, 8])
    parser.add_argument("--days", type=int, default=30)
    parser.add_argument("--repeat", type=int, default=3, help="runs of each kind, the fastest taken")
    parser.add_argument("--work", default="/tmp/tavrin_whole_run")
    parser.add_argument("--spine", action="store_true", help="switch the process modules off")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    os.makedirs(args.work, exist_ok=True)
    identical = True
    for n in args.sizes:
        basin = os.path.join(args.work, f"basin_{n}")
        make_basin(n, args.days, basin)
        with open(os.path.join(basin, "run.ctl")) as f:
            control = f.read()
        if args.spine:
            control = spine_only(control)
        cell_steps = n * n * (args.days - 1)
        print(f"{n} x {n} cells, {args.days} daily steps{', the spine alone' if args.spine else ''}, "
              f"load {os.getloadavg()[0]:.1f}")
        folders = {}
        wholes = {}
        first_days = {}
        peaks = {}
        for round_number in range(max(1, args.repeat)):
            for threads in args.threads:
                whole, peak, folder = run(program, basin, threads, control, args.work)
                if round_number == 0:
                    folders[threads] = folder + "_kept"
                    shutil.rmtree(folders[threads], ignore_errors=True)
                    os.rename(folder, folders[threads])
                else:
                    shutil.rmtree(folder, ignore_errors=True)
                first_day, _, first_folder = run(program, basin, threads, with_end_day(control, 1), args.work)
                shutil.rmtree(first_folder, ignore_errors=True)
                wholes[threads] = min(whole, wholes.get(threads, whole))
                first_days[threads] = min(first_day, first_days.get(threads, first_day))
                peaks[threads] = max(peak, peaks.get(threads, peak))
        one_thread = None
        for threads in args.threads:
            per_cell_step = (wholes[threads] - first_days[threads]) / cell_steps
            one_thread = one_thread or per_cell_step
            print(f"  {threads} threads: {wholes[threads]:.2f} s whole run, {per_cell_step * 1e6:.3f} us per cell-step, "
                  f"speed-up {one_thread / per_cell_step:.2f}, peak {peaks[threads] / 1024:.0f} MiB")
        print(f"  fastest of {max(1, args.repeat)} runs each, load {os.getloadavg()[0]:.1f} at the end")
        most = max(args.threads)
        quiet, _, quiet_folder = run(program, basin, most, without_grid_output(control), args.work)
        shutil.rmtree(quiet_folder, ignore_errors=True)
        share = 1.0 - quiet / wholes[most]
        print(f"  grid output: {100 * share:.0f} % of the whole run on {most} threads "
              f"({quiet:.2f} s with every grid write code 0)")
        if min(args.threads) != most:
            differing = same_files(folders[min(args.threads)], folders[most])
            if differing:
                identical = False
                print(f"  outputs of {min(args.threads)} and {most} threads differ: {', '.join(differing[:10])}")
            else:
                print(f"  outputs of {min(args.threads)} and {most} threads are identical")
        for folder in folders.values():
            shutil.rmtree(folder, ignore_errors=True)
    sys.exit(0 if identical else 1)


if __name__ == "__main__":
    main()
