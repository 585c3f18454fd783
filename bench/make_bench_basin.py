#!/usr/bin/env python3
"""Stretches the example basin (examples/tavrin_valley) to N x N cells for whole-run benchmarks.

    make_bench_basin.py N TARGET_DIR [--stations 50] [--days 30] [--window ROWS COLUMNS]

The valley keeps its extent of 6 km from west to east and is stretched by 1.5 from
south to north, so that the square cells of 6000/N m cover it on N x N cells; about
65 % of them lie in the basin, as in the example. The elevation model is
interpolated bilinearly between the example's cell centres (a lake's cells take the ground of the nearest
example cell, so that the lake's ground plus its most ponding water stays one level), the codes (zones, land
use, soil) are taken from the nearest example cell. The stations are spread over the
basin cells; each carries the series of one of the example's four stations, shifted
(temperature) or scaled (the others) a little, for the first DAYS days of 2019.
Every other ASCII grid of the example's folder (whatever its run.ctl reads: slide
fractions, deposition index, glaciers, permafrost, flow times, ...) is taken from the
nearest example cell as well, each value as the example writes it, nodata outside
the basin; its other folders (the routing's inflow and observed series) are copied. Every module and output of the example's run.ctl stays switched
on; only the end of the model time changes.

With --window the basin is cut to ROWS x COLUMNS cells of the N x N grid round its
centre (the cells keep their size, the stations lie in the window, the four
quadrants of the window are the four subbasins): a small catchment of the same
terrain and modules. Its flow times to the outlet (the grid registered as
"flow_times") shrink with its extent (factor max(ROWS, COLUMNS) / N), as at the same
velocities over shorter paths; otherwise no cell of a quadrant might reach its
outlet within the first step. The example's lake is moved to the middle of the
window's north-western quadrant (subbasin 1, whose routing describes it), shrunk by
the same factor.
"""

import argparse
import datetime
import math
import os
import random
import re
import shutil

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "tavrin_valley")
NODATA = -9999
EXTENT = 6000.0  # [m] of the square the grid covers


def read_grid(name):
    """The header and the rows of values of an example grid, and the rows of its words as written."""
    with open(os.path.join(EXAMPLE, name)) as f:
        words = f.read().split()
    header = {words[2 * k].lower(): float(words[2 * k + 1]) for k in range(6)}
    ncols, nrows = int(header["ncols"]), int(header["nrows"])
    nodata = header.get("nodata_value", NODATA)
    values = [NODATA if float(w) == nodata else float(w) for w in words[12:]]
    rows = [values[r * ncols:(r + 1) * ncols] for r in range(nrows)]
    texts = [words[12 + r * ncols:12 + (r + 1) * ncols] for r in range(nrows)]
    return header, rows, texts


def decimals_of(texts):
    """The most decimals a value of a grid is written with."""
    return max((len(w.split(".", 1)[1]) for row in texts for w in row if "." in w and "e" not in w.lower()), default=0)


def source_position(n, size, index):
    """Fractional 0-based position in an example axis of `size` cells of cell `index` (0-based) of n."""
    return (index + 0.5) * size / n - 0.5


def nearest_indices(n, size):
    """Per cell of n the nearest of `size` example cells along one axis."""
    return [min(size - 1, max(0, int(round(source_position(n, size, index))))) for index in range(n)]


def nearest(rows, n, r, c):
    nrows, ncols = len(rows), len(rows[0])
    sr = min(nrows - 1, max(0, int(round(source_position(n, nrows, r)))))
    sc = min(ncols - 1, max(0, int(round(source_position(n, ncols, c)))))
    return rows[sr][sc]


def bilinear(rows, n, r, c):
    """Interpolates between the valid neighbours of the example's cell centres."""
    nrows, ncols = len(rows), len(rows[0])
    y = min(nrows - 1.0, max(0.0, source_position(n, nrows, r)))
    x = min(ncols - 1.0, max(0.0, source_position(n, ncols, c)))
    r0, c0 = int(y), int(x)
    r1, c1 = min(nrows - 1, r0 + 1), min(ncols - 1, c0 + 1)
    fy, fx = y - r0, x - c0
    total = weight = 0.0
    for rr, cc, w in ((r0, c0, (1 - fy) * (1 - fx)), (r0, c1, (1 - fy) * fx), (r1, c0, fy * (1 - fx)),
                      (r1, c1, fy * fx)):
        if rows[rr][cc] != NODATA and w > 0:
            total += w * rows[rr][cc]
            weight += w
    return total / weight if weight > 0 else nearest(rows, n, r, c)


def control_sections(control):
    """The lines of each [section] of a control text, comments and blank lines left out."""
    sections, current = {}, None
    for line in control.splitlines():
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            current = sections.setdefault(stripped[1:-1], [])
        elif current is not None and stripped and not stripped.startswith("#"):
            current.append(stripped)
    return sections


class ExampleGrids:
    """The input grids of the example: every ASCII grid in its folder, with the role the control file gives it."""

    def __init__(self, control):
        sections = control_sections(control)
        self.zone_file = sections["zone_grid"][0].split()[0]
        self.elevation_file = sections["elevation_model"][0].split()[0]
        # "file name fillcode = .. readcode = .." lines of the grid lists: the registered name of each file
        self.names = {}
        for section in ("standard_grids", "variable_grids"):
            for line in sections.get(section, [])[1:]:
                words = line.split()
                if len(words) >= 2:
                    self.names.setdefault(words[0], set()).add(words[1])
        self.files = sorted(name for name in os.listdir(EXAMPLE)
                            if name.endswith(".asc") and os.path.isfile(os.path.join(EXAMPLE, name)))

    def is_flow_time(self, name):
        return "flow_times" in self.names.get(name, ())

    def file_of(self, registered):
        """The file read as the grid registered under this name; None where the control file reads none."""
        return next((name for name, names in self.names.items() if registered in names), None)


class Window:
    """The rows and columns of the N x N grid that are written."""

    def __init__(self, n, rows=None, columns=None):
        self.rows, self.columns = min(n, rows or n), min(n, columns or n)
        self.first_row, self.first_column = (n - self.rows) // 2, (n - self.columns) // 2
        self.south_rows = n - self.first_row - self.rows  # rows of the grid south of the window
        self.whole = self.rows == n and self.columns == n
        self.zones = None

    def zone(self, r, c):
        """The example's subbasin; in a window its quadrant, so that every subbasin of the control file stays."""
        if self.whole:
            return self.zones(r, c)
        lower = 2 * (r - self.first_row) >= self.rows
        right = 2 * (c - self.first_column) >= self.columns
        return 1 + 2 * lower + right


def lake_placement(lakes, n, window, row_of, column_of, in_basin):
    """The example cell whose lake code, ground and most ponding water each lake cell of the N x N grid takes:
    the nearest example cell where that is a lake cell. A window moves the lake to the middle of its
    north-western quadrant (subbasin 1, whose routing describes the lake), shrunk as the flow times are (factor
    max(ROWS, COLUMNS) / N), its cells outside the basin left out, so that every small catchment keeps the
    example's lake in the share of its area the lake has in the basin."""
    if lakes is None:
        return {}
    lake_rows = {sr for sr, row in enumerate(lakes) if any(v != NODATA for v in row)}
    cells = {(r, c): (row_of[r], column_of[c]) for r in range(n) if row_of[r] in lake_rows for c in range(n)
             if lakes[row_of[r]][column_of[c]] != NODATA}
    if window.whole or not cells:
        return cells
    first_row, last_row = min(r for r, _ in cells), max(r for r, _ in cells)
    first_column, last_column = min(c for _, c in cells), max(c for _, c in cells)
    scale = max(window.rows, window.columns) / n
    height = max(1, math.ceil((last_row - first_row + 1) * scale))
    width = max(1, math.ceil((last_column - first_column + 1) * scale))
    quadrant_rows, quadrant_columns = max(1, window.rows // 2), max(1, window.columns // 2)
    top = window.first_row + max(0, (quadrant_rows - height) // 2)
    left = window.first_column + max(0, (quadrant_columns - width) // 2)
    placed = {}
    for r2 in range(top, min(top + height, window.first_row + quadrant_rows)):
        for c2 in range(left, min(left + width, window.first_column + quadrant_columns)):
            source = (first_row + min(last_row - first_row, round((r2 - top + 0.5) / scale - 0.5)),
                      first_column + min(last_column - first_column, round((c2 - left + 0.5) / scale - 0.5)))
            if source in cells and in_basin(r2, c2):
                placed[(r2, c2)] = cells[source]
    return placed


def write_grid(path, header, n, window, cell, decimals):
    size = EXTENT / n
    with open(path, "w") as f:
        f.write(f"ncols {window.columns}\nnrows {window.rows}\n"
                f"xllcorner {header['xllcorner'] + window.first_column * size:.1f}\n"
                f"yllcorner {header['yllcorner'] + window.south_rows * size:.1f}\n"
                f"cellsize {size!r}\nNODATA_value {NODATA}\n")
        for r in range(window.first_row, window.first_row + window.rows):
            values = (cell(r, c) for c in range(window.first_column, window.first_column + window.columns))
            # A word of the example's grid is copied as written; a computed value gets the decimals.
            f.write(" ".join(v if isinstance(v, str) else str(NODATA) if v == NODATA else f"{v:.{decimals}f}"
                             for v in values))
            f.write("\n")


def read_station_file(name):
    with open(os.path.join(EXAMPLE, "meteo", name)) as f:
        lines = f.read().splitlines()
    data = [line.split("\t") for line in lines[5:] if line.strip()]
    return lines[0], data


def write_station_file(path, title, data, stations, days, adjust):
    head = "YY\tMM\tDD\tHH\t"
    with open(path, "w") as f:
        f.write(title + "\n")
        f.write(head + "\t".join(f"{s['altitude']:.0f}" for s in stations) + "\n")
        f.write(head + "\t".join(f"{s['x']:.0f}" for s in stations) + "\n")
        f.write(head + "\t".join(f"{s['y']:.0f}" for s in stations) + "\n")
        f.write(head + "\t".join(s["name"] for s in stations) + "\n")
        for row in data[:days]:
            values = [adjust(float(row[4 + s["source"]]), s) for s in stations]
            f.write("\t".join(row[:4]) + "\t" + "\t".join(f"{v:.1f}" for v in values) + "\n")


def adjustment(name):
    if name.startswith("temperature"):
        return lambda v, s: v + s["shift"]
    upper = {"air_humidity": 100.0, "sunshine_duration": 24.0}.get(name.split(".")[0])

    def scale(v, s):
        if v < -900:  # a missing value stays missing
            return v
        v = v * s["factor"]
        return min(v, upper) if upper is not None else v
    return scale


def points_in_window(control, header, n, window):
    """The control text whose output points keep their relative place in the window."""
    size = EXTENT / n
    west, south = header["xllcorner"], header["yllcorner"]

    def moved(match, origin, offset, cells):
        values = [float(v) for v in match.group(2).split(",")]
        inside = [origin + offset * size + (v - origin) / n * cells for v in values]
        return match.group(1) + ", ".join(f"{v:.0f}" for v in inside) + ";"
    control = re.sub(r"(Xcoords = )([^;]*);", lambda m: moved(m, west, window.first_column, window.columns), control)
    return re.sub(r"(Ycoords = )([^;]*);", lambda m: moved(m, south, window.south_rows, window.rows), control)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("n", type=int)
    parser.add_argument("target")
    parser.add_argument("--stations", type=int, default=50)
    parser.add_argument("--days", type=int, default=30)
    parser.add_argument("--window", type=int, nargs=2, metavar=("ROWS", "COLUMNS"),
                        help="cut the basin to this many cells round its centre")
    args = parser.parse_args()
    n, target = args.n, args.target
    window = Window(n, *(args.window or (None, None)))
    rng = random.Random(20)

    with open(os.path.join(EXAMPLE, "run.ctl")) as f:
        control = f.read()
    grids = ExampleGrids(control)
    os.makedirs(os.path.join(target, "meteo"), exist_ok=True)
    os.makedirs(os.path.join(target, "output"), exist_ok=True)
    header, zones, _ = read_grid(grids.zone_file)
    _, dem, dem_texts = read_grid(grids.elevation_file)
    # A lake's cells share one level, their ground plus their most ponding water: they keep the ground of the
    # nearest example cell, as its ponding grid keeps the nearest cell's depth, so that the level stays exact.
    lake_file = grids.file_of("lake_codes")
    lakes = read_grid(lake_file)[1] if lake_file and os.path.isfile(os.path.join(EXAMPLE, lake_file)) else None
    row_of, column_of = nearest_indices(n, len(zones)), nearest_indices(n, len(zones[0]))
    in_basin = lambda r, c: zones[row_of[r]][column_of[c]] != NODATA
    window.zones = lambda r, c: zones[row_of[r]][column_of[c]]
    lake_source = lake_placement(lakes, n, window, row_of, column_of, in_basin)
    ponding_file = grids.file_of("max_ponding_storage")
    # A flow time [s] to the outlet scales with the distance: a window keeps the velocities of the basin.
    flow_time_scale = max(window.rows, window.columns) / n
    for name in grids.files:
        _, values, texts = read_grid(name)
        decimals = decimals_of(texts)
        if name == grids.zone_file:
            value_at = lambda r, c: window.zone(r, c) if in_basin(r, c) else NODATA
        elif name == grids.elevation_file:
            def value_at(r, c):
                source = lake_source.get((r, c))
                return dem_texts[source[0]][source[1]] if source else bilinear(dem, n, r, c)
        elif name in (lake_file, ponding_file) and lakes is not None:
            # The lake's cells as placed; a cell of the lake left behind by a window holds no lake.
            def value_at(r, c, values=values, texts=texts, lake=name == lake_file):
                source = lake_source.get((r, c))
                if source:
                    return texts[source[0]][source[1]]
                value = values[row_of[r]][column_of[c]]
                if value == NODATA or not in_basin(r, c):
                    return NODATA
                if lakes[row_of[r]][column_of[c]] != NODATA:
                    return NODATA if lake else "0.0"
                return texts[row_of[r]][column_of[c]]
        elif grids.is_flow_time(name) and flow_time_scale != 1.0:
            decimals = max(decimals, 1)

            def value_at(r, c, values=values):
                value = values[row_of[r]][column_of[c]]
                return NODATA if value == NODATA or not in_basin(r, c) else value * flow_time_scale
        else:
            def value_at(r, c, values=values, texts=texts):
                value = values[row_of[r]][column_of[c]]
                return NODATA if value == NODATA or not in_basin(r, c) else texts[row_of[r]][column_of[c]]
        write_grid(os.path.join(target, name), header, n, window, value_at, decimals)

    cell = EXTENT / n
    stations = []
    while len(stations) < args.stations:
        r = window.first_row + rng.randrange(window.rows)
        c = window.first_column + rng.randrange(window.columns)
        if not in_basin(r, c):
            continue
        k = len(stations)
        stations.append({"name": f"S{k + 1:02d}", "source": k % 4, "altitude": bilinear(dem, n, r, c),
                         "x": header["xllcorner"] + (c + 0.5) * cell, "y": header["yllcorner"] + (n - r - 0.5) * cell,
                         "shift": rng.uniform(-1.5, 1.5), "factor": rng.uniform(0.85, 1.15)})
    # The example's other folders (the routing's inflow and observed series) are read as they are.
    for name in sorted(os.listdir(EXAMPLE)):
        if name not in ("meteo", "output") and os.path.isdir(os.path.join(EXAMPLE, name)):
            shutil.copytree(os.path.join(EXAMPLE, name), os.path.join(target, name), dirs_exist_ok=True)
    for name in sorted(os.listdir(os.path.join(EXAMPLE, "meteo"))):
        title, data = read_station_file(name)
        write_station_file(os.path.join(target, "meteo", name), title, data, stations, args.days, adjustment(name))

    end = datetime.date(2019, 1, 1) + datetime.timedelta(days=args.days - 1)  # the run starts on 1 January 2019
    control = re.sub(r"\n24 end hour\n\d+ end day\n\d+ end month\n", f"\n24 end hour\n{end.day} end day\n{end.month} end month\n",
                     control)
    if not window.whole:
        control = points_in_window(control, header, n, window)
    with open(os.path.join(target, "run.ctl"), "w") as f:
        f.write(control)


if __name__ == "__main__":
    main()
