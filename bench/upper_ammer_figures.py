#!/usr/bin/env python3
"""Times this model on a real catchment: the Upper Ammer (Bavaria), 28,716 cells of 100 m.

    upper_ammer_figures.py PROGRAM [--threads 1 8] [--repeat 1] [--work DIR] [--data DIR] [--steps 27]
                           [--min-step 10]

The case is built from the public grids, soil tables and hourly station data in
../shared/data/upper-ammer (beside the repository; its README describes them). When
that folder is absent the script says so and exits with status 0.

The copy of the case (written to WORK/case): the catchment's elevation model (cut to
the mask of its land-cover grid), one subbasin, the 13 land-cover classes as land uses
of the example basin's kinds, and the soils of the case's six soil tables as this
model's soil types, each with the 13 layers of its table (thicknesses, saturated and
residual water content, van Genuchten alpha and n, the vertical conductivity as ksat,
no reduction with depth: k_recession 1). The five meteorological variables the stations measure
(temperature, precipitation, relative humidity, wind speed, global radiation) are
interpolated hourly from the six stations ("NA" is missing). The modules: radiation
correction, Penman-Monteith evapotranspiration, interception, the unsaturated zone
with dynamic inner steps (method 3, a shortest inner step of MIN_STEP s) and implicit
heat conduction (method 11), and one groundwater layer under the soil (the soil's
depth, the horizontal conductivity of the deepest layer) that exchanges water with the
river cells of the network grid. Snow, silting-up, irrigation, substances, surface
routing and routing are off. Hourly steps from 15 April 2013, 01 h, STEPS steps.

Every run is timed as bench/whole_run_figures.py times it (the steps from the first
time line to the end). Printed: the whole run per simulated cell-day on each thread
count and the speed-up; the inner-step count per cell and step (the soil's
number_of_substeps grid, written every step) as a histogram over the cells of every
step, with its mean; the cost per inner step and per inner step and layer (the soil's
share of the step from PROFILE's figures when given, else the whole step). The outputs
of the fewest and the most threads are compared byte for byte; the script exits with
status 1 when they differ. With --perf a `perf record` of one run on one thread
gives the profile (where the time goes).
"""

import argparse
import csv
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no compiled copy of the module below left in the source tree
import whole_run_figures as whole  # noqa: E402  (the timed run and the comparison of outputs)

REPOSITORY = os.path.normpath(os.path.join(HERE, ".."))
DATA = os.path.normpath(os.path.join(REPOSITORY, "..", "shared", "data", "upper-ammer"))
EXAMPLE_CONTROL = os.path.join(REPOSITORY, "examples", "tavrin_valley", "run.ctl")
NODATA = -9999
LAYERS = 13
MM_PER_M = 1000.0

# Land-cover class of the case -> land use of the example basin whose parameters it takes.
EXAMPLE_LANDUSE = {1: 2, 2: 4, 3: 4, 4: 4, 5: 2, 6: 5, 7: 1, 8: 3, 9: 3, 10: 3, 11: 3, 12: 2, 13: 5}
CLASS_NAMES = {1: "water", 2: "pine_forest", 3: "deciduous_forest", 4: "mixed_forest", 5: "grass", 6: "naked_soil",
               7: "settlements", 8: "agriculture_8", 9: "agriculture_9", 10: "agriculture_10",
               11: "agriculture_11", 12: "pasture", 13: "rock"}


def read_grid(path):
    with open(path) as f:
        words = f.read().split()
    header = {words[2 * k].lower(): float(words[2 * k + 1]) for k in range(6)}
    ncols, nrows = int(header["ncols"]), int(header["nrows"])
    nodata = header["nodata_value"]
    values = [NODATA if float(w) == nodata else float(w) for w in words[12:12 + ncols * nrows]]
    return header, [values[r * ncols:(r + 1) * ncols] for r in range(nrows)]


def write_grid(path, header, rows, text=lambda v: f"{v:g}"):
    with open(path, "w") as f:
        f.write(f"ncols {len(rows[0])}\nnrows {len(rows)}\nxllcorner {header['xllcorner']:.6f}\n"
                f"yllcorner {header['yllcorner']:.6f}\ncellsize {header['cellsize']:.6f}\nNODATA_value {NODATA}\n")
        for row in rows:
            f.write(" ".join(str(NODATA) if v == NODATA else text(v) for v in row) + "\n")


def read_soil(path):
    """The 13 layers of a soil table as dicts of floats."""
    with open(path, newline="") as f:
        rows = [{k: float(v) for k, v in row.items()} for row in csv.DictReader(f)]
    if len(rows) != LAYERS:
        sys.exit(f"{path}: {len(rows)} layers, not {LAYERS}")
    return rows


def soil_block(code, rows):
    """A soil type of this model's table: one horizon per layer of the case's table."""
    def values(key, scale=1.0):
        return " ".join(f"{row[key] * scale:.6g}" for row in rows)
    return (f"{code} upper_ammer_soil_{code} method = MultipleHorizons {{\n"
            f"  ksat_topmodel = {rows[0]['Kv'] / MM_PER_M:.6g}; FCap = {rows[0]['fc'] * 100:.6g}; "
            f"mSB = {rows[0]['sat'] * 100:.6g}; suction = 300;\n"
            f"  layers = {' '.join('1' for _ in rows)};\n"
            f"  thickness = {values('Dz', 1.0 / MM_PER_M)};\n"      # [mm] -> [m]
            f"  ksat = {values('Kv', 1.0 / MM_PER_M)};\n"           # [mm/s] -> [m/s]
            f"  theta_sat = {values('sat')};\n"
            f"  theta_res = {values('res')};\n"
            f"  alpha = {values('a', MM_PER_M)};\n"                 # [1/mm] -> [1/m]
            f"  Par_n = {values('n')};\n"
            f"  k_recession = {' '.join('1' for _ in rows)};\n"
            f"  PMacroThresh = 10; MacroCapacity = 0; CapacityRedu = 0.8; MacroDepth = 0.5;\n"
            f"  maxratio = 1000; MaxInterflowDepth = 2; EvapMaxDepth = 0.1;\n}}\n")


def sections(control):
    """The control text as (header, body) pairs in order; the text before the first header has header None."""
    parts = re.split(r"(?m)^(\[[^\]\n]+\])[ \t]*\n", control)
    result = [(None, parts[0])]
    for k in range(1, len(parts), 2):
        result.append((parts[k], parts[k + 1]))
    return result


def landuse_blocks(body):
    """The example's land-use entries by code: the text after the code."""
    blocks = re.findall(r"(?ms)^(\d+) (\S+ method = .*?^\})", body)
    return {int(code): text for code, text in blocks}


def read_station(path):
    """The rows of a station file as (date, {column: value or None}); "NA" and empty fields are missing."""
    with open(path, newline="") as f:
        reader = csv.reader(f)
        names = next(reader)
        rows = []
        for row in reader:
            if not row:
                continue
            values = {}
            for name, text in zip(names[2:], row[2:]):
                text = text.strip()
                values[name] = None if text in ("", "NA") else float(text)
            rows.append((row[0].strip(), values))
    return rows


def model_hour(date):
    """'DD/MM/YYYY hh:mm' -> (year, month, day, hour) with the hour ending the record's interval (1..24)."""
    day, month, rest = date.split("/")
    year, clock = rest.split()
    return int(year), int(month), int(day), int(clock.split(":")[0]) + 1


# Variable -> (station column, conversion, title)
METEO = {
    "temperature": ("AirT", lambda v: v, "air temperature [degC], hourly"),
    "precipitation": ("Prec", lambda v: v, "precipitation [mm/h]"),
    "air_humidity": ("RelHum", lambda v: v / 100.0, "relative humidity [0..1]"),
    "wind_speed": ("WindS", lambda v: v, "wind speed [m/s]"),
    "global_radiation": ("SWglobal", lambda v: v, "global radiation [Wh/m2 per hour]"),
}


def write_meteo(data, target, steps):
    stations = []
    with open(os.path.join(data, "stations.tsv"), newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            stations.append({"name": row["name"], "x": row["x"], "y": row["y"], "z": row["elevation"],
                             "rows": read_station(os.path.join(data, row["meteo_file"]))})
    os.makedirs(os.path.join(target, "meteo"), exist_ok=True)
    for variable, (column, convert, title) in METEO.items():
        measuring = [s for s in stations if column in s["rows"][0][1]]
        head = "YY\tMM\tDD\tHH\t"
        with open(os.path.join(target, "meteo", variable + ".dat"), "w") as f:
            f.write(f"Upper Ammer: {title}\n")
            for key in ("z", "x", "y", "name"):
                f.write(head + "\t".join(s[key] for s in measuring) + "\n")
            # Two records more than the steps: the clock reads its next record at the end of the last step.
            for k in range(min(steps + 2, len(measuring[0]["rows"]))):
                date = measuring[0]["rows"][k][0]
                values = []
                for s in measuring:
                    if s["rows"][k][0] != date:
                        sys.exit(f"station {s['name']}: row {k + 2} is not {date}")
                    v = s["rows"][k][1][column]
                    values.append(str(NODATA) if v is None else f"{convert(v):.4g}")
                f.write("\t".join(str(v) for v in model_hour(date)) + "\t" + "\t".join(values) + "\n")
    return stations


def write_grids(data, target, soils):
    maps = os.path.join(data, "input-maps")
    header, landcover = read_grid(os.path.join(maps, "landcover.asc"))
    _, dem = read_grid(os.path.join(maps, "dem.asc"))
    _, soiltype = read_grid(os.path.join(maps, "soiltype.asc"))
    _, network = read_grid(os.path.join(maps, "network.asc"))
    inside = [[v != NODATA for v in row] for row in landcover]

    def grid(name, value, text=lambda v: f"{v:g}"):
        rows = [[value(r, c) if inside[r][c] else NODATA for c in range(len(landcover[0]))]
                for r in range(len(landcover))]
        write_grid(os.path.join(target, name), header, rows, text)

    grid("dem.asc", lambda r, c: dem[r][c], lambda v: f"{v:.0f}")
    grid("zones.asc", lambda r, c: 1)
    grid("landuse.asc", lambda r, c: int(landcover[r][c]))
    grid("soil.asc", lambda r, c: int(soiltype[r][c]))
    grid("flow_times.asc", lambda r, c: 1800)
    depth = {code: sum(row["Dz"] for row in rows) / MM_PER_M for code, rows in soils.items()}
    grid("aquifer_thickness.asc", lambda r, c: depth[int(soiltype[r][c])], lambda v: f"{v:.4g}")
    # The horizontal conductivity of the deepest layer [mm/s -> m/s].
    lateral = {code: rows[-1]["Kh"] / MM_PER_M for code, rows in soils.items()}
    grid("gw_conductivity.asc", lambda r, c: lateral[int(soiltype[r][c])], lambda v: f"{v:.6g}")
    grid("river_links.asc", lambda r, c: 1 if network[r][c] != 0 else NODATA)
    return sum(row.count(True) for row in inside)


STANDARD_GRIDS = """[standard_grids]
15 number of standard grids
landuse.asc landuse fillcode = 0 readcode = 1
albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2
soil.asc soil_types fillcode = 0 readcode = 1
zones.asc zonegrid_soilmodel fillcode = 0 readcode = 1
flow_times.asc flow_times fillcode = 0 readcode = 1
aquifer_thickness.asc aquifer_thickness_1 fillcode = 0 readcode = 1
gw_conductivity.asc gw_k_x_1 fillcode = 0 readcode = 1
gw_conductivity.asc gw_k_y_1 fillcode = 0 readcode = 1
gw_storage.asc gw_storage_coeff_1 fillcode = 0 readcode = 0 defaultValue = 0.1
gw_fixed_head.asc gw_boundary_fix_h_1 fillcode = 0 readcode = 0 defaultValue = -9999
gw_fixed_flux.asc gw_boundary_fix_q_1 fillcode = 0 readcode = 0 defaultValue = -9999
river_links.asc river_links fillcode = 0 readcode = 1
river_depth.asc river_depth fillcode = 0 readcode = 0 defaultValue = 0.8
river_width.asc river_width fillcode = 0 readcode = 0 defaultValue = 3
kolmation.asc kolmation fillcode = 0 readcode = 0 defaultValue = 1e-4

"""

OFF = ("snow_model", "SiltingUpModel", "irrigation", "SurfaceRoutingModel", "routing_model", "RegionalSuperposition",
       "special_output", "lake_model")


def unsatzon_body(body, min_step):
    lines = body.split("\n")
    out = []
    k = 0
    while k < len(lines):
        line = lines[k]
        if "methode of the unsaturated zone" in line:
            line = "3 methode of the unsaturated zone: 3 = finite differences with a dynamic time step"
        elif "pond parameter" in line:
            line = "0 pond parameter: no ponding (the case has no lakes)"
        elif "ini_gw_level" in line:
            line = "2.5 ini_gw_level: the cold start's water table in the middle of layer floor(12 / 2.5) + 1 = 5 of the 13, 0.5 m deep"
        elif "subbasin codes" in line:
            # One subbasin: its code and one value per row (six rows).
            out.append("1 subbasin codes")
            for name, value in (("kelsqd", 10), ("kelsqi", 80), ("channel network density", 1.5),
                                ("kelsqlat", 400), ("QB-Red.Faktor", 0.2), ("SnowRunoff_fraction", 0.1)):
                out.append(f"{value} {name}")
            k += 7
            continue
        elif line.startswith("storage.txt name of the storage content file"):
            out.append(line)
            out.append(f"{min_step:g} minimum dynamic time step in secounds [s]")
            out.append("uz_substeps.stat 2001 name of the SUBSTEPSstatfiles (inner steps)")
            out.append("uz_substeps.asc name of SUBSTEPS-Grids (inner steps)")
            out.append("2 Writegrid SUBSTEPS-Grid (every step under a dated name)")
            k += 1
            continue
        out.append(line)
        k += 1
    return "\n".join(out)


def build_case(data, target, steps, min_step):
    if os.path.exists(target):
        shutil.rmtree(target)
    os.makedirs(os.path.join(target, "output"))
    soils = {code: read_soil(os.path.join(data, "soil", f"soil{code:04d}.txt")) for code in range(1, 7)}
    cells = write_grids(data, target, soils)
    write_meteo(data, target, steps)
    with open(EXAMPLE_CONTROL) as f:
        control = f.read()
    end_hour = 1 + steps - 1  # the first step ends at 01 h of 15 April
    end_day, end_hour = 15 + (end_hour - 1) // 24, (end_hour - 1) % 24 + 1
    result = []
    for name, body in sections(control):
        if name is None:
            result.append("# The Upper Ammer catchment, built by bench/upper_ammer_figures.py from the public case.\n\n"
                          "$set $meteo = meteo/\n\n")
            continue
        key = name[1:-1]
        if key == "output_interval":
            body = body.replace("24 output control", "1 output control")
        elif key == "output_list":
            body = "1 number of subbasins in output list\n1 Upper Ammer\n\n"
        elif key == "coordinates":
            body = "47.68 geographic latitude [deg N]\n11.03 geographic longitude [deg E]\n15 reference meridian\n" \
                   "0 time shift of data time to lokal time [h]\n\n"
        elif key == "meteo_data_count":
            body = f"{len(METEO)} number of meteorological variables\n\n"
        elif key == "meteo_names":
            body = "\n".join(METEO) + "\n\n"
        elif key == "model_time":
            body = (f"1 starting hour\n15 starting day\n4 starting month\n2013 starting year\n"
                    f"{end_hour} end hour\n{end_day} end day\n4 end month\n2013 end year\n\n")
        elif key == "standard_grids":
            result.append(STANDARD_GRIDS)
            continue
        elif key == "substance_transport":
            body = "0 number of tracers\n\n"
        elif key == "landuse_table":
            blocks = landuse_blocks(body)
            body = f"{len(EXAMPLE_LANDUSE)} number of land uses\n" + "".join(
                f"{code} {CLASS_NAMES[code]}{blocks[source][blocks[source].index(' method'):]}\n"
                for code, source in EXAMPLE_LANDUSE.items()) + "\n"
        elif key == "soil_table":
            body = f"{len(soils)} number of soil types\n" + "".join(soil_block(c, r) for c, r in soils.items()) + "\n"
        elif key == "unsatzon_model":
            body = unsatzon_body(body, min_step)
        elif key == "radiation_correction":
            body = body.replace("24 number of splittings", "1 number of splittings")
        elif key == "sunshine_duration":
            continue
        elif key in METEO:
            body = re.sub(r"(?m)^15000 maximum distance", "60000 maximum distance", body)
        if key in OFF:
            body = re.sub(r"^[1-9]\d* ", "0 ", body, count=1)
        body = re.sub(r"(?m)^1440 time interval", "60 time interval", body)
        result.append(f"{name}\n{body}")
    with open(os.path.join(target, "run.ctl"), "w") as f:
        f.write("".join(result))
    return cells


def read_asc_values(path):
    with open(path) as f:
        words = f.read().split()
    nodata = float(words[11])
    return [float(w) for w in words[12:] if float(w) != nodata]


def inner_step_histogram(folder):
    """The inner-step counts of every cell and step from the dated SUBSTEPS grids."""
    output = os.path.join(folder, "output")
    counts = {}
    # The dated grids of every step ("uz_substeps_YYYYMMDD.HHH"), not the undated copy of the last one.
    grids = sorted(n for n in os.listdir(output) if re.fullmatch(r"uz_substeps_\d{8}\.\d+", n))
    for name in grids:
        for v in read_asc_values(os.path.join(output, name)):
            counts[int(v)] = counts.get(int(v), 0) + 1
    return len(grids), counts


def print_histogram(grids, counts):
    total = sum(counts.values())
    if total == 0:
        print("  no inner-step grids were written")
        return 0.0
    mean = sum(k * n for k, n in counts.items()) / total
    print(f"  inner steps per cell and step ({grids} steps, {total} cell-steps): mean {mean:.2f}, "
          f"largest {max(counts)}")
    bins = [1, 2, 3, 5, 9, 17, 33, 65, 129, 257, 513, 10 ** 9]
    for low, high in zip(bins, bins[1:]):
        n = sum(c for k, c in counts.items() if low <= k < high)
        if n:
            label = f"{low}" if high == low + 1 else f"{low}-{min(high - 1, max(counts))}"
            print(f"    {label:>9}: {n:8d} cell-steps {100.0 * n / total:5.1f} % {'#' * int(round(50.0 * n / total))}")
    return mean


def profile(program, case, work):
    """perf record of one run on one thread; prints the functions with the largest shares."""
    if shutil.which("perf") is None:
        print("  perf is not installed: no profile")
        return
    folder = os.path.join(work, "perf_run")
    if os.path.exists(folder):
        shutil.rmtree(folder)
    shutil.copytree(case, folder)
    env = dict(os.environ, OMP_NUM_THREADS="1")
    record = subprocess.run(["perf", "record", "-o", "perf.data", "-F", "999", "-g", program, "run.ctl"], cwd=folder,
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if record.returncode != 0:
        print(f"  perf record failed ({record.returncode}): no profile")
        return
    report = subprocess.run(["perf", "report", "-i", "perf.data", "--no-children", "--percent-limit", "1.5",
                             "--stdio", "-g", "none", "--sort", "symbol"], cwd=folder, capture_output=True, text=True)
    print("  profile of one run on 1 thread (perf, self time, >= 1.5 %):")
    for line in report.stdout.splitlines():
        if line.strip() and not line.startswith("#"):
            print("    " + line.strip()[:120])
    shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 8])
    parser.add_argument("--repeat", type=int, default=1, help="runs of each thread count, the fastest taken")
    parser.add_argument("--work", default="/tmp/tavrin_upper_ammer")
    parser.add_argument("--data", default=DATA)
    parser.add_argument("--steps", type=int, default=27)
    parser.add_argument("--min-step", type=float, default=10.0, help="shortest inner step of the soil [s]")
    parser.add_argument("--perf", action="store_true", help="profile one run on one thread with perf")
    args = parser.parse_args()
    if not os.path.isdir(args.data):
        print(f"upper_ammer_figures: the Upper Ammer data ({args.data}) is absent; nothing timed")
        return 0
    program = os.path.abspath(args.program)
    os.makedirs(args.work, exist_ok=True)
    case = os.path.join(args.work, "case")
    cells = build_case(args.data, case, args.steps, args.min_step)
    with open(os.path.join(case, "run.ctl")) as f:
        control = f.read()
    print(f"Upper Ammer: {cells} cells, {args.steps} hourly steps, 13 soil layers, dynamic inner steps (shortest "
          f"{args.min_step:g} s), implicit heat, groundwater; {whole.load()}")
    best, folders = whole.fastest_runs(args.threads, args.repeat,
                                       lambda threads, _: whole.run(program, case, threads, control, args.work))
    cell_days = cells * args.steps / 24.0
    one = best[args.threads[0]].steps
    for threads in args.threads:
        r = best[threads]
        print(f"  {threads} threads: init {r.init:.2f} s, {len(r.each)} steps {r.steps:.2f} s = "
              f"{r.steps / cell_days * 1e6:.1f} us per cell-day, speed-up {one / r.steps:.2f}; "
              f"user {r.user:.1f} s, system {r.system:.1f} s, peak {r.peak_kb / 1024:.0f} MiB")
    print(f"  fastest of {max(1, args.repeat)} runs each, {whole.load()} at the end")
    grids, counts = inner_step_histogram(folders[args.threads[0]])
    mean = print_histogram(grids, counts)
    if mean > 0.0:
        per_inner = one / (cells * grids * mean)
        print(f"  whole step per inner step on {args.threads[0]} thread(s): {per_inner * 1e6:.2f} us, "
              f"{per_inner / LAYERS * 1e9:.0f} ns per inner step and layer (everything of the step counted)")
    identical = True
    fewest, most = min(args.threads), max(args.threads)
    if fewest != most:
        differing = whole.same_files(folders[fewest], folders[most])
        identical = not differing
        print(f"  outputs of {fewest} and {most} threads " +
              (f"differ: {', '.join(differing[:10])}" if differing else "are identical"))
    for folder in folders.values():
        shutil.rmtree(folder, ignore_errors=True)
    if args.perf:
        profile(program, case, args.work)
    return 0 if identical else 1


if __name__ == "__main__":
    sys.exit(main())
