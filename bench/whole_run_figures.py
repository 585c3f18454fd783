#!/usr/bin/env python3
"""Times whole runs of the example basin stretched to N x N cells (bench/make_bench_basin.py).

    whole_run_figures.py PROGRAM [--sizes 1000 2000] [--threads 1 2 4 8] [--days 10] [--repeat 3]
                         [--catchments 110x100 300x300] [--catchment-days 60] [--work DIR]
                         [--modules all surface spine] [--spine] [--each-step]

Every run is timed from the program's start to its end and split by the time
lines the program prints at the start of each step: the initialisation (up to
the first step), and the steps from the first step's start to the end of the
run, so that the first step (its first touches of memory) and the last (the
end-of-run output) count. The last step is counted up to the release of the
model's memory (the first "deleting" line after it); the release and the exit
(the kernel freeing the pages) are shown beside it and counted in the steps. The steps' time is reported per cell-step (cells of
the whole grid, the steps counted by their time lines), with the first, a middle (the median of the others) and the
last step (with --each-step every step), the user and system time and the peak resident memory
(/usr/bin/time). Each run is repeated REPEAT times, the thread counts taking
turns in every round, and the fastest (by the steps' time) is taken, so that
a slow spell of the machine does not fall on one thread count alone. The
speed-up is that of the steps against one thread. The share of grid output
comes from a run on the most threads with every grid write code of the control
file 0. Large basins run with OMP_WAIT_POLICY=passive; the small catchments
(the 1000 x 1000 basin cut round its centre to ROWSxCOLUMNS cells, daily steps,
every module) run with the default and with the passive wait policy. Runs are
pinned with taskset to the first cores of those the script may run on (its own affinity). The outputs of the fewest and of the
most threads are compared byte for byte; the script exits with status 1 when
they differ. The load of the machine (os.getloadavg) is printed with the
figures: other work on the machine slows the runs down. --modules names the
sets of modules timed, one after the other on the same basins: "all" (every
module of the example), "surface" (the surface modules: evapotranspiration,
snow with glaciers and permafrost, interception, silting-up; the soil model, its
irrigation and the modules after it switched off) and "spine" (every process module off:
interpolation, corrections, superposition, land use and output); --spine is
--modules spine. Where perf and the program's object files (its build tree) are
found, the first runs of the fewest and of the most threads are sampled by perf
(--no-profile leaves it out) and the CPU time of their steps is printed by
module per cell-step (each function counted to the module of the source file
that defines it: soil column, heat, substances, groundwater, surface routing,
surface modules, output, ..., the libraries and the kernel apart), with the
share of the threads' time the steps left idle (waiting at the ends of
parallel regions, serial code, a core lost to other work), that idle time by
the module whose code ran most in each slice of 20 ms (the module the idle
threads waited in or for), and the share of the steps in which the calling
thread alone ran.
"""

import argparse
import collections
import filecmp
import os
import pty
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = ("modell_", "Tavrin_Diag.xml")
# The time line of a variable at the start of a step: "  temperature 1.1.2019 24. h".
TIME_LINE = re.compile(rb"^\s*\S+ (\d+\.\d+\.\d+ \d+)\. h")
# The first line of the release of the model's memory after the last step ("deleting interpolator for ...").
RELEASE_LINE = re.compile(rb"^\s*deleting ")


EXAMPLE = os.path.join(HERE, "..", "examples", "tavrin_valley")
MAKE_BASIN = os.path.join(HERE, "make_bench_basin.py")


def make_basin(n, days, target, window=None):
    # A basin made from an older example (its control file or any of its grids) or script is made again.
    control = os.path.join(target, "run.ctl")
    sources = [MAKE_BASIN] + [os.path.join(EXAMPLE, name) for name in os.listdir(EXAMPLE)
                              if os.path.isfile(os.path.join(EXAMPLE, name))]
    if not os.path.exists(control) or os.path.getmtime(control) < max(os.path.getmtime(s) for s in sources):
        command = [sys.executable, MAKE_BASIN, str(n), target, "--days", str(days)]
        if window:
            command += ["--window", str(window[0]), str(window[1])]
        subprocess.run(command, check=True)


def without_grid_output(control):
    control = re.sub(r"(?m)^\d+(\s+(grid )?write code|\s+Writegrid)", r"0\1", control)
    return re.sub(r"writecode = \d+;", "writecode = 0;", control)


SURFACE_MODULES = ("evapotranspiration", "snow_model", "interception_model", "SiltingUpModel")
# The soil model, the irrigation that waters it and the modules after it (lakes, surface routing, groundwater,
# routing).
SOIL_AND_LATER_MODULES = ("unsatzon_model", "irrigation", "lake_model", "SurfaceRoutingModel", "groundwater_flow",
                          "routing_model")


def switched_off(control, sections):
    """The control text with the flow control parameter (the first line) of these sections set to 0."""
    for section in sections:
        control = re.sub(rf"(\n\[{section}\]\n)[1-9]\d* ", r"\g<1>0 ", control)
    return control


# The module sets timed: every module of the example; the surface modules alone (the soil and later modules off);
# the spine alone (every process module off).
MODULE_SETS = {
    "all": ("every module", lambda control: control),
    "surface": ("the surface modules, soil and later modules off",
                lambda control: switched_off(control, SOIL_AND_LATER_MODULES)),
    "spine": ("the spine alone", lambda control: switched_off(control, SURFACE_MODULES + SOIL_AND_LATER_MODULES)),
}


class Run:
    """The times of one run [s]: initialisation, steps (first step to the end), each step."""

    def __init__(self, start, step_starts, release_start, end, user, system, peak_kb, folder):
        self.init = step_starts[0] - start
        self.steps = end - step_starts[0]
        # The last step ends where the release of memory begins (after its output); the release and the
        # exit (the kernel freeing the pages) are counted in the steps' time and shown beside.
        last_end = release_start if release_start is not None else end
        self.each = [b - a for a, b in zip(step_starts, step_starts[1:] + [last_end])]
        self.release = end - last_end
        self.window = (step_starts[0], last_end)  # the steps on the monotonic clock
        self.user, self.system, self.peak_kb, self.folder = user, system, peak_kb, folder

    def middle(self):
        inner = self.each[1:-1] or self.each
        return statistics.median(inner)


def cores_for(threads):
    """The first THREADS cores this script may run on (its own affinity, as `taskset -c 8-15 whole_run_figures.py`
    gives it), so that the runs stay on the cores the script was given; too few of them is an error."""
    allowed = sorted(os.sched_getaffinity(0))
    if threads > len(allowed):
        sys.exit(f"{threads} threads asked, but this script may run on {len(allowed)} cores only")
    return ",".join(str(core) for core in allowed[:threads])


def run(program, basin, threads, control, work, wait="passive", perf_file=None):
    """Runs a copy of the basin with the control text; stdout on a terminal, so that its lines come as printed.
    With perf_file the run is sampled by perf (monotonic clock, the script's own), into that file."""
    # A folder of its own, made fresh: a folder left by a killed run (or a program of it still running) keeps
    # its files, among them the preprocessed copy of the control file ("run.ctl_0.$$$"), and is never reused.
    folder = tempfile.mkdtemp(prefix=f"run_{os.path.basename(basin)}_{threads}_", dir=work)
    os.rmdir(folder)
    shutil.copytree(basin, folder, ignore=shutil.ignore_patterns("*.$$$", "modell_*", "Tavrin_Diag.xml"))
    with open(os.path.join(folder, "run.ctl"), "w") as f:
        f.write(control)
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    env.pop("OMP_WAIT_POLICY", None)
    if wait != "default":
        env["OMP_WAIT_POLICY"] = wait
    times = os.path.join(folder, "time.txt")
    sampler = (["perf", "record", "-q", "-F", str(PROFILE_HZ), "-k", "CLOCK_MONOTONIC", "-o", perf_file, "--"]
               if perf_file else [])
    command = (["taskset", "-c", cores_for(threads)] + sampler +
               ["/usr/bin/time", "-o", times, "-f", "%M %U %S", program, "run.ctl"])
    leader, follower = pty.openpty()
    start = time.perf_counter()
    # A process group of its own, so that an interrupted run ends with the program itself, not only with the
    # sampler or /usr/bin/time in front of it.
    process = subprocess.Popen(command, cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=follower,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(follower)
    step_starts, dates, pending, release_start = [], set(), b"", None
    try:
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # the terminal closes with the program
                break
            if not chunk:
                break
            now = time.perf_counter()
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for line in lines:
                match = TIME_LINE.match(line)
                if match and match.group(1) not in dates:
                    dates.add(match.group(1))
                    step_starts.append(now)
                    release_start = None
                elif step_starts and release_start is None and RELEASE_LINE.match(line):
                    release_start = now
    except BaseException:
        # Interrupted: the run this script started ends with it, so that no program writes on in its folder.
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise
    status = process.wait()
    end = time.perf_counter()
    os.close(leader)
    if status != 0 or not step_starts:
        sys.exit(f"the run in {folder} ended with {status}" + ("" if step_starts else " without a step"))
    with open(times) as f:
        peak, user, system = f.read().split()[-3:]
    os.remove(times)
    return Run(start, step_starts, release_start, end, float(user), float(system), int(peak), folder)


# Sampling rate of the profiles [Hz] and the width of the slices in which the calling thread alone counts as serial [s].
PROFILE_HZ = 199
SERIAL_SLICE = 0.02

# The module of a source file of the program's library, by the first prefix it starts with; the soil tables serve
# the column (retention, conductivity) and the heat (saturation of the ice, heat capacities), told by the symbol.
MODULE_OF_SOURCE = (
    ("heat", ("soil/heat/", "soil/column/soil_column_heat", "soil/unsaturated_zone/unsaturated_zone_heat")),
    ("substances", ("soil/substances/", "soil/column/soil_column_substances",
                    "soil/unsaturated_zone/unsaturated_zone_substances",
                    "soil/unsaturated_zone/unsaturated_zone_column_substances", "soil/groundwater/groundwater_substances")),
    ("soil column", ("soil/column/", "soil/unsaturated_zone/")),
    ("groundwater", ("soil/groundwater/",)),
    ("irrigation", ("soil/irrigation/",)),
    ("surface routing", ("routing/surface_routing/",)),
    ("routing", ("routing/",)),
    ("surface modules", ("surface/",)),
    ("meteorology", ("meteo/",)),
    ("output", ("framework/grid_write", "framework/grid_output", "framework/grid_text", "framework/general_number",
                "framework/statistics", "framework/zonal_statistic", "framework/zonal_row_sums",
                "framework/point_output", "framework/running_statistic", "framework/rout_statistic",
                "framework/stack_files", "framework/detail_rows")),
)
HEAT_TABLE_SYMBOL = re.compile(r"Heat|Saturation|Capacity|Liquid|Frozen|Ice")
MODULE_OF_LIBRARY = (("[kernel", "kernel"), ("libgomp", "OpenMP runtime"), ("libm.", "libm (exp, pow)"),
                     ("libc.", "libc"), ("libstdc++", "libstdc++"))


def symbol_modules(program):
    """The module of every function of the program, by the object file of the library that defines it (the
    objects beside the program in its build tree); None where they are not found."""
    objects = os.path.join(os.path.dirname(program), "CMakeFiles", "tavrin_core.dir")
    if not os.path.isdir(objects) or shutil.which("nm") is None:
        return None
    files = sorted(os.path.join(root, name) for root, _, names in os.walk(objects) for name in names
                   if name.endswith(".o"))
    modules, current = {}, "other"
    listing = subprocess.run(["nm", "--defined-only"] + files, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        if line.endswith(".o:"):
            source = os.path.relpath(line[:-1], objects)
            current = next((module for module, prefixes in MODULE_OF_SOURCE if source.startswith(prefixes)), "other")
            if source.startswith(("tables/soil_hydraulics", "tables/retention")):
                current = "soil tables"
            continue
        words = line.split()
        if len(words) == 3 and words[1] in "tTwWi":
            module = current
            if module == "soil tables":
                module = "heat" if HEAT_TABLE_SYMBOL.search(words[2]) else "soil column"
            modules.setdefault(words[2], module)
    return modules


class Profile:
    """The CPU samples of a run's steps by module, the thread time the steps left idle and the serial share."""

    def __init__(self, perf_file, window, threads, modules):
        listing = subprocess.run(["perf", "script", "-i", perf_file, "-F", "tid,time,ip,sym,dso", "--no-demangle"],
                                 capture_output=True, text=True).stdout
        sample = re.compile(r"^\s*(\d+)\s+([\d.]+):\s+[0-9a-f]+\s+(\S+)?\s*\((.*)\)\s*$")
        first, last = window
        before = collections.Counter()
        self.by_module = collections.Counter()
        slices = collections.defaultdict(set)
        kept = []
        for line in listing.splitlines():
            match = sample.match(line)
            if not match:
                continue
            tid, at, symbol, library = int(match.group(1)), float(match.group(2)), match.group(3) or "", match.group(4)
            if at < first:
                before[tid] += 1
                continue
            if at > last:
                continue
            library_module = next((name for key, name in MODULE_OF_LIBRARY if key in library), None)
            module = library_module
            if module is None:
                module = modules.get(symbol, "other") if modules else "program"
            kept.append((tid, at, module, library_module is None))
            self.by_module[module] += 1
        # The calling thread is the one that ran the initialisation.
        caller = before.most_common(1)[0][0] if before else None
        # Per slice: the threads seen, the samples, and the modules of the program's own code that ran in it.
        in_slice = collections.Counter()
        own_modules = collections.defaultdict(collections.Counter)
        for tid, at, module, own in kept:
            index = int((at - first) / SERIAL_SLICE)
            slices[index].add(tid)
            in_slice[index] += 1
            if own:
                own_modules[index][module] += 1
        self.seconds = sum(self.by_module.values()) / PROFILE_HZ
        steps = last - first
        self.idle = max(0.0, 1.0 - self.seconds / (threads * steps)) if steps > 0 else 0.0
        # The thread time left idle in each slice, counted to the module whose code ran most in it (the
        # module the threads waited in or for); not clipped at 0, so that the sampling noise cancels in the sums.
        self.idle_by_module = collections.Counter()
        if threads > 1 and steps > 0:
            capacity = threads * SERIAL_SLICE * PROFILE_HZ
            for index in range(int(steps / SERIAL_SLICE) + 1):
                width = min(SERIAL_SLICE, steps - index * SERIAL_SLICE)
                if width <= 0:
                    continue
                counts = own_modules.get(index)
                module = counts.most_common(1)[0][0] if counts else "no program code"
                self.idle_by_module[module] += (capacity * width / SERIAL_SLICE - in_slice[index]) / PROFILE_HZ
        self.thread_seconds = threads * steps
        self.serial = (sum(SERIAL_SLICE for tids in slices.values() if tids == {caller}) / steps
                       if threads > 1 and steps > 0 and caller is not None else None)

    def line(self, cell_steps):
        total = max(1, sum(self.by_module.values()))
        parts = [f"{module} {100 * count / total:.0f} % ({count / PROFILE_HZ / cell_steps * 1e6:.2f} us)"
                 for module, count in self.by_module.most_common() if count / total >= 0.005]
        text = ", ".join(parts)
        text += f"; thread time idle {100 * self.idle:.0f} %"
        if self.serial is not None:
            text += f", the calling thread alone {100 * self.serial:.0f} % of the steps"
        idle = [f"{module} {100 * seconds / self.thread_seconds:.1f} %"
                for module, seconds in self.idle_by_module.most_common() if seconds / self.thread_seconds >= 0.002]
        if idle:
            text += "; idle thread time while each module ran (of the threads' time): " + ", ".join(idle)
        return text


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


def load():
    return f"load {os.getloadavg()[0]:.1f}"


def fastest_runs(thread_counts, repeat, run_one):
    """Runs run_one(threads, round_number) `repeat` times (at least once) for every thread count, the counts in
    turn; returns the fastest result of each count and the output folder of its first run (the other runs'
    folders are removed)."""
    best, folders = {}, {}
    for round_number in range(max(1, repeat)):
        for threads in thread_counts:
            result = run_one(threads, round_number)
            if round_number == 0:
                folders[threads] = result.folder
            else:
                shutil.rmtree(result.folder, ignore_errors=True)
            if threads not in best or result.steps < best[threads].steps:
                best[threads] = result
    return best, folders


def time_basin(program, basin, cells, control, args, wait, modules=None):
    """Prints the figures of every thread count; returns whether the outputs of the fewest and most threads agree.
    With modules (the module of each function) the first runs of the fewest and the most threads are sampled
    by perf and their steps' CPU time is printed by module."""
    profiles = {}
    fewest, most = min(args.threads), max(args.threads)

    def run_one(threads, round_number):
        sampled = modules is not None and round_number == 0 and threads in (fewest, most)
        perf_file = os.path.join(args.work, f"perf_{os.getpid()}_{threads}.data") if sampled else None
        result = run(program, basin, threads, control, args.work, wait, perf_file)
        if perf_file:
            profiles[threads] = Profile(perf_file, result.window, threads, modules)
            os.remove(perf_file)
        return result

    best, folders = fastest_runs(args.threads, args.repeat, run_one)
    one = best[args.threads[0]].steps
    for threads in args.threads:
        r = best[threads]
        print(f"  {threads} threads: init {r.init:.2f} s, {len(r.each)} steps {r.steps:.2f} s = {r.steps / (cells * len(r.each)) * 1e6:.3f} us "
              f"per cell-step, speed-up {one / r.steps:.2f}; first {r.each[0]:.3f} s, middle {r.middle():.3f} s, "
              f"last {r.each[-1]:.3f} s, release and exit {r.release:.3f} s; user {r.user:.1f} s, system {r.system:.1f} s, peak {r.peak_kb / 1024:.0f} MiB")
        if args.each_step:
            print(f"  {threads} threads, each step [s]: " + " ".join(f"{t:.3f}" for t in r.each))
    print(f"  fastest of {max(1, args.repeat)} runs each, {load()} at the end")
    for threads, profile in sorted(profiles.items()):
        print(f"  {threads} threads, CPU time of the steps by module per cell-step (perf, {PROFILE_HZ} Hz, the first run): "
              + profile.line(cells * len(best[threads].each)))
    identical = True
    if fewest != most:
        differing = same_files(folders[fewest], folders[most])
        identical = not differing
        print(f"  outputs of {fewest} and {most} threads " +
              (f"differ: {', '.join(differing[:10])}" if differing else "are identical"))
    for folder in folders.values():
        shutil.rmtree(folder, ignore_errors=True)
    return identical, best[most]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--sizes", type=int, nargs="*", default=[1000, 2000])
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 2, 4, 8])
    parser.add_argument("--days", type=int, default=10)
    parser.add_argument("--catchments", nargs="*", default=["110x100", "300x300"],
                        help="ROWSxCOLUMNS windows of the 1000 x 1000 basin")
    parser.add_argument("--catchment-days", type=int, default=60)
    parser.add_argument("--repeat", type=int, default=3, help="runs of each kind, the fastest taken")
    parser.add_argument("--work", default="/tmp/tavrin_whole_run")
    parser.add_argument("--modules", nargs="+", choices=sorted(MODULE_SETS), default=None,
                        help="module sets timed one after the other: all (every module of the example), surface "
                             "(soil and later modules off), spine (every process module off); default all")
    parser.add_argument("--spine", action="store_true", help="the same as --modules spine")
    parser.add_argument("--each-step", action="store_true",
                        help="print the time of every step, so that runs of different lengths compare step by step")
    parser.add_argument("--grid-output-share", action=argparse.BooleanOptionalAction, default=True,
                        help="time a run of the N x N basins on the most threads without grid output (default on)")
    parser.add_argument("--profile", action=argparse.BooleanOptionalAction, default=True,
                        help="sample the first runs of the fewest and the most threads with perf and print their "
                             "CPU time by module (default on where perf and the program's object files are found)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    args.work = os.path.abspath(args.work)
    modules_of_symbols = None
    if args.profile:
        modules_of_symbols = symbol_modules(program) if shutil.which("perf") else None
        if modules_of_symbols is None:
            print("no profile: perf or the object files beside the program not found")
    os.makedirs(args.work, exist_ok=True)
    module_sets = args.modules or (["spine"] if args.spine else ["all"])
    identical = True
    for n in args.sizes:
        basin = os.path.join(args.work, f"basin_{n}_{args.days}")
        make_basin(n, args.days, basin)
        with open(os.path.join(basin, "run.ctl")) as f:
            example_control = f.read()
        for modules in module_sets:
            described, select = MODULE_SETS[modules]
            control = select(example_control)
            print(f"{n} x {n} cells, {args.days} daily steps, {described}, passive waiting, {load()}")
            same, most = time_basin(program, basin, n * n, control, args, "passive", modules_of_symbols)
            identical = identical and same
            threads = max(args.threads)
            if not args.grid_output_share:
                continue
            quiet = run(program, basin, threads, without_grid_output(control), args.work)
            shutil.rmtree(quiet.folder, ignore_errors=True)
            print(f"  without grid output (every grid write code 0), {threads} threads: init {quiet.init:.2f} s, "
                  f"steps {quiet.steps:.2f} s, last step {quiet.each[-1]:.3f} s, release and exit {quiet.release:.3f} s; grid output "
                  f"{100 * (1.0 - quiet.steps / most.steps):.0f} % of the steps, {load()}")
    for catchment in args.catchments:
        rows, columns = (int(v) for v in catchment.split("x"))
        basin = os.path.join(args.work, f"catchment_{rows}x{columns}_{args.catchment_days}")
        make_basin(1000, args.catchment_days, basin, (rows, columns))
        with open(os.path.join(basin, "run.ctl")) as f:
            example_control = f.read()
        for modules in module_sets:
            described, select = MODULE_SETS[modules]
            control = select(example_control)
            for wait in ("default", "passive"):
                print(f"catchment of {rows} x {columns} cells cut from the 1000 x 1000 basin, {args.catchment_days} "
                      f"daily steps, {described}, {wait} waiting, {load()}")
                same, _ = time_basin(program, basin, rows * columns, control, args, wait, modules_of_symbols)
                identical = identical and same
    sys.exit(0 if identical else 1)


if __name__ == "__main__":
    main()
