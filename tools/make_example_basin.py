#!/usr/bin/env python3
"""Generates the example basin examples/tavrin_valley/ (standard library only).

The basin is synthetic: a valley of 60 x 40 cells of 100 m that runs from
west (upstream) to east (outlet), with V-shaped side slopes, a downstream
gradient of the valley floor, two side valleys and a little terrain noise
from a fixed seed. Four subbasins, five land uses, three soils and one year
of daily data at four stations inside and around the basin complete it.

Running the script again rewrites every file with the same content:

    python3 tools/make_example_basin.py [target directory]
"""

import math
import os
import random
import re
import sys

SEED = 20190601
NCOLS, NROWS = 60, 40
CELLSIZE = 100.0
XLLCORNER, YLLCORNER = 612000.0, 5195000.0
NODATA = -9999
YEAR = 2019
STATION_NODATA = -9999  # marker for a missing station value

# --- terrain -------------------------------------------------------------------


def axis_row(col):
    """Row (fractional) of the valley axis in column col; the river meanders."""
    return 20.5 + 2.5 * math.sin(2.0 * math.pi * (col - 1) / 45.0)


def floor_elevation(col):
    """Elevation of the valley floor [m]: 1080 m at the head, falling to the east."""
    return 1080.0 - 4.2 * (col - 1) - 0.01 * (col - 1) ** 2


def ridge_distance(col):
    """Distance [cells] from the axis to the water divide; the basin closes at
    its head and narrows to a gorge at the outlet."""
    middle = 15.5 + 1.5 * math.sin(2.0 * math.pi * col / 30.0)
    head = math.sqrt(min(1.0, max(0.05, (col - 1.5) / 9.0)))
    outlet = 1.0 if col < 50 else max(0.25, (60.5 - col) / 11.0)
    return middle * head * outlet


# Side valleys: (column of the confluence, +1 north / -1 south, depth [m], width [cells])
SIDE_VALLEYS = [(29, +1, 70.0, 2.2), (35, -1, 85.0, 2.5), (14, -1, 45.0, 1.8)]


class SmoothNoise:
    """A few random plane waves: smooth, repeatable relief noise [m]."""

    def __init__(self, rng, waves=7, amplitude=14.0):
        self.waves = [
            (rng.uniform(0, 2 * math.pi), rng.uniform(4.0, 14.0), rng.uniform(0, 2 * math.pi),
             amplitude * rng.uniform(0.4, 1.0) / math.sqrt(waves))
            for _ in range(waves)
        ]

    def __call__(self, col, row):
        total = 0.0
        for direction, wavelength, phase, amplitude in self.waves:
            along = col * math.cos(direction) + row * math.sin(direction)
            total += amplitude * math.sin(2 * math.pi * along / wavelength + phase)
        return total


def side_distance(col, row):
    """Signed distance [cells] from the valley axis: positive to the north."""
    return axis_row(col) - row


def elevation(col, row, noise, rng):
    d = side_distance(col, row)
    r = ridge_distance(col)
    a = abs(d)
    # Beyond the divide the terrain falls again into the next valley.
    climb = a if a <= r else max(0.0, 2 * r - a)
    slope = 42.0 if d > 0 else 48.0  # the south side is steeper: the valley is tilted
    rise = slope * climb + 0.9 * climb ** 2
    # A valley head: the terrain rises beyond the upstream end.
    if col < 4:
        rise += 60.0 * (4 - col)
    for confluence, side, depth, width in SIDE_VALLEYS:
        if d * side > 2:
            along = a / max(r, 1.0)
            rise -= depth * math.exp(-((col - confluence - 3 * along) / width) ** 2) * min(1.0, along * 3)
    return floor_elevation(col) + rise + noise(col, row) * min(1.0, a / 3.0) + rng.uniform(-1.5, 1.5)


def in_basin(col, row):
    return 1 < col < NCOLS and abs(side_distance(col, row)) <= ridge_distance(col)


def zone_of(col, row):
    """Subbasins: 1 upper valley, 2 northern and 3 southern middle slopes, 4 lower valley."""
    if col <= 22:
        return 1
    if col >= 43:
        return 4
    return 2 if side_distance(col, row) > 0 else 3


def landuse_of(col, row, z, rng):
    """1 settlement, 2 grassland, 3 arable land, 4 coniferous forest, 5 alpine meadow."""
    a = abs(side_distance(col, row)) + rng.uniform(-0.7, 0.7)
    if z + rng.uniform(-40, 40) > 1620:
        return 5
    if a <= 1.6 and (col >= 47 or 17 <= col <= 19):
        return 1
    if a <= 3.2 and 30 <= col <= 46:
        return 3
    if a <= 4.5:
        return 2
    return 4


def soil_of(col, row, z, rng):
    """1 alluvial loam, 2 slope cambisol, 3 shallow stony soil."""
    a = abs(side_distance(col, row)) + rng.uniform(-0.5, 0.5)
    if z + rng.uniform(-50, 50) > 1650:
        return 3
    if a <= 3.5:
        return 1
    return 2


def ascii_grid(values, decimals):
    """decimals: the number of decimals, or a format such as "g"."""
    lines = [
        f"ncols {NCOLS}", f"nrows {NROWS}", f"xllcorner {XLLCORNER:.1f}", f"yllcorner {YLLCORNER:.1f}",
        f"cellsize {CELLSIZE:.1f}", f"NODATA_value {NODATA}"
    ]
    for row in values:
        cells = []
        for v in row:
            if v == NODATA:
                cells.append(str(NODATA))
            elif decimals == 0:
                cells.append(str(int(v)))
            elif isinstance(decimals, str):
                cells.append(f"{v:{decimals}}")
            else:
                cells.append(f"{v:.{decimals}f}")
        lines.append(" ".join(cells))
    return "\n".join(lines) + "\n"


def make_grids(rng):
    noise = SmoothNoise(rng)
    dem, zones, landuse, soil = [], [], [], []
    for row in range(1, NROWS + 1):
        dem_row, zone_row, lu_row, soil_row = [], [], [], []
        for col in range(1, NCOLS + 1):
            z = elevation(col, row, noise, rng)
            dem_row.append(z)
            if in_basin(col, row):
                zone_row.append(zone_of(col, row))
                lu_row.append(landuse_of(col, row, z, rng))
                soil_row.append(soil_of(col, row, z, rng))
            else:
                zone_row.append(NODATA)
                lu_row.append(NODATA)
                soil_row.append(NODATA)
        dem.append(dem_row)
        zones.append(zone_row)
        landuse.append(lu_row)
        soil.append(soil_row)
    return dem, zones, landuse, soil


# Flow travel times [s] of the soil's runoff to the outlet of its subbasin:
# down the side slope to the river, then along the meandering river to the
# subbasin's last column. At 0.012 m/s the longest paths (about 3.5 km) take
# close to four days, so the daily steps use four flow-time zones.
FLOW_VELOCITY = 0.012  # [m/s]
OUTLET_COLUMN = {1: 22, 2: 42, 3: 42, 4: NCOLS - 1}


def river_length(col_from, col_to, steps_per_cell=8):
    """Length [m] of the valley axis between two columns (col_from <= col_to)."""
    length = 0.0
    n = max(1, int(round((col_to - col_from) * steps_per_cell)))
    h = (col_to - col_from) / n
    for k in range(n):
        c0, c1 = col_from + k * h, col_from + (k + 1) * h
        length += math.hypot(c1 - c0, axis_row(c1) - axis_row(c0))
    return length * CELLSIZE


def flow_times(zones):
    grid = [[NODATA] * NCOLS for _ in range(NROWS)]
    for row in range(1, NROWS + 1):
        for col in range(1, NCOLS + 1):
            z = zones[row - 1][col - 1]
            if z == NODATA:
                continue
            along = river_length(col, max(col, OUTLET_COLUMN[z]))
            down_slope = abs(side_distance(col, row)) * CELLSIZE
            grid[row - 1][col - 1] = (along + down_slope) / FLOW_VELOCITY
    return grid


# Snow slides of snow methods 5 to 14: per basin cell the shares of its snow
# that slide toward the lower of its four neighbours (1 north, 2 west, 3 east,
# 4 south), in proportion to the drop; all 0 without a lower neighbour.
NEIGHBOURS = ((-1, 0), (0, -1), (0, 1), (1, 0))


def slide_fractions(dem, zones):
    fractions = [[[NODATA] * NCOLS for _ in range(NROWS)] for _ in NEIGHBOURS]
    for r in range(NROWS):
        for c in range(NCOLS):
            if zones[r][c] == NODATA:
                continue
            drops = []
            for dr, dc in NEIGHBOURS:
                rr, cc = r + dr, c + dc
                inside = 0 <= rr < NROWS and 0 <= cc < NCOLS and zones[rr][cc] != NODATA
                drops.append(max(0.0, dem[r][c] - dem[rr][cc]) if inside else 0.0)
            total = sum(drops)
            for k, drop in enumerate(drops):
                fractions[k][r][c] = drop / total if total > 0.0 else 0.0
    return fractions


def deposition_index(zones):
    return [[NODATA if z == NODATA else 0.0 for z in row] for row in zones]


# A small static glacier on the highest cells of subbasin 1: firn on the
# FIRN_CELLS highest, ice on the next ICE_CELLS; 0 on the other basin cells.
FIRN_CELLS, ICE_CELLS = 4, 8


def ice_firn(dem, zones):
    cells = sorted(((round(dem[r][c], 1), r, c) for r in range(NROWS) for c in range(NCOLS) if zones[r][c] == 1),
                   reverse=True)
    grid = [[NODATA if z == NODATA else 0 for z in row] for row in zones]
    for k, (_, r, c) in enumerate(cells[:FIRN_CELLS + ICE_CELLS]):
        grid[r][c] = 2 if k < FIRN_CELLS else 1
    return grid


# Permafrost on the basin cells above PERMAFROST_ELEVATION: a thaw coefficient
# and a thaw depth starting at 0 there, nodata elsewhere (no permafrost).
PERMAFROST_ELEVATION = 1900.0
THAW_COEFFICIENT = 0.05  # [m / d^0.5]


def permafrost(dem, zones):
    coefficient, depth = [], []
    for r in range(NROWS):
        c_row, d_row = [], []
        for c in range(NCOLS):
            inside = zones[r][c] != NODATA
            frozen = inside and round(dem[r][c], 1) > PERMAFROST_ELEVATION
            c_row.append(THAW_COEFFICIENT if frozen else NODATA)
            # The soil takes a cell with a thaw depth for permafrost.
            d_row.append(0.0 if frozen else NODATA)
        coefficient.append(c_row)
        depth.append(d_row)
    return coefficient, depth


# --- groundwater and rivers ------------------------------------------------------

# One aquifer layer: the saturated part of the soil columns. The groundwater
# model takes the soil profile's depth for its thickness (these grids only
# mark its cells), conducts water laterally at ten times the saturated
# conductivity of the soil's lowest horizon, and holds its heads fixed at the
# outlet, FIXED_HEAD_DEPTH below the surface of the basin's last column.
SOIL_PROFILE_DEPTH = {1: 1.55, 2: 1.55, 3: 0.775}  # [m], the layers of [soil_table]
LATERAL_CONDUCTIVITY = {1: 1e-5, 2: 5e-5, 3: 1e-4}  # [m/s]
# The lowest horizon's theta_sat, theta_res, alpha and n of [soil_table].
LOWEST_HORIZON = {1: (0.40, 0.07, 3.0, 1.45), 2: (0.38, 0.06, 6.0, 1.7), 3: (0.35, 0.045, 10.0, 2.0)}
FIXED_HEAD_DEPTH = 0.5  # [m]


def drainable_porosity(soil):
    """Water content above 3.45 m of suction (van Genuchten) of the lowest horizon:
    the start of the storage coefficient, which the soil renews every sub-step."""
    theta_sat, theta_res, alpha, n = LOWEST_HORIZON[soil]
    saturation = (1.0 + (alpha * 3.45) ** n) ** (-(1.0 - 1.0 / n))
    return theta_sat - (theta_res + (theta_sat - theta_res) * saturation)


def aquifer(dem, zones, soil):
    thickness, conductivity, storage, fixed_head = ([[NODATA] * NCOLS for _ in range(NROWS)] for _ in range(4))
    last_column = max(c for r in range(NROWS) for c in range(NCOLS) if zones[r][c] != NODATA)
    for r in range(NROWS):
        for c in range(NCOLS):
            if zones[r][c] == NODATA:
                continue
            s = soil[r][c]
            thickness[r][c] = SOIL_PROFILE_DEPTH[s]
            conductivity[r][c] = LATERAL_CONDUCTIVITY[s]
            storage[r][c] = drainable_porosity(s)
            if c == last_column:
                fixed_head[r][c] = round(dem[r][c], 1) - FIXED_HEAD_DEPTH
    return thickness, conductivity, storage, fixed_head


# The river along the valley axis, one cell per column: its bed lies
# RIVER_DEPTH below the surface, it widens downstream, and its bed passes
# KOLMATION per second of the head above it. river_links names the subbasin
# of the cell.
RIVER_DEPTH = 0.8  # [m]
KOLMATION = 1e-4  # [1/s]


def river_width(col):
    return 2.0 + 4.0 * (col - 2) / (NCOLS - 3)  # [m], 2 m at the head, 6 m at the outlet


def rivers(zones):
    links, depth, width, kolmation = ([[NODATA] * NCOLS for _ in range(NROWS)] for _ in range(4))
    for c in range(NCOLS):
        r = int(axis_row(c + 1) + 0.5) - 1
        if zones[r][c] == NODATA:
            continue
        links[r][c] = zones[r][c]
        depth[r][c] = RIVER_DEPTH
        width[r][c] = river_width(c + 1)
        kolmation[r][c] = KOLMATION
    return links, depth, width, kolmation


# --- stations ------------------------------------------------------------------


class Station:
    def __init__(self, name, col, row, altitude=None):
        self.name = name
        self.x = XLLCORNER + (col - 0.5) * CELLSIZE
        self.y = YLLCORNER + (NROWS - row + 0.5) * CELLSIZE
        self.col, self.row = col, row
        self.altitude = altitude


def make_stations(dem):
    stations = [
        Station("Talboden", 52, 22),  # valley floor near the outlet
        Station("Oberalp", 11, 14),  # northern slope of the upper valley
        Station("Nordkamm", 33, 4),  # on the northern divide
        Station("Suedpass", -6, 38, altitude=1710.0),  # a pass west of the grid, outside the basin
    ]
    for s in stations:
        if s.altitude is None:
            s.altitude = round(dem[s.row - 1][s.col - 1])
    return stations


def extraterrestrial_radiation(day, latitude_deg):
    """Daily extraterrestrial radiation [MJ m-2 d-1] (FAO-56, eqs. 21 to 25)."""
    phi = math.radians(latitude_deg)
    dr = 1 + 0.033 * math.cos(2 * math.pi * day / 365)
    delta = 0.409 * math.sin(2 * math.pi * day / 365 - 1.39)
    ws = math.acos(-math.tan(phi) * math.tan(delta))
    return 24 * 60 / math.pi * 0.0820 * dr * (ws * math.sin(phi) * math.sin(delta) +
                                              math.cos(phi) * math.cos(delta) * math.sin(ws))


LATITUDE, LONGITUDE = 47.15, 9.82


def make_weather(stations, rng):
    """Daily series of the six variables, one list of rows per variable."""
    days = 365
    temperature, precipitation, humidity, wind, sunshine, radiation = ([] for _ in range(6))
    anomaly, wet = 0.0, False
    for day in range(1, days + 1):
        season = math.sin(2 * math.pi * (day - 111) / 365)  # warmest in late July
        anomaly = 0.75 * anomaly + rng.gauss(0, 1.9)
        wet_chance = (0.60 if wet else 0.28) + 0.03 * season
        wet = rng.random() < wet_chance
        depth = rng.gammavariate(0.8, 8.5 + 2.0 * season) if wet else 0.0
        relative_sunshine = rng.uniform(0.0, 0.3) if wet else rng.uniform(0.4, 0.85) + 0.08 * season
        gust = rng.gammavariate(2.0, 1.0)
        t_row, p_row, h_row, w_row, s_row, r_row = ([] for _ in range(6))
        for s in stations:
            lapse = -0.0058 * (s.altitude - 1000.0)
            t = 6.3 + lapse + 9.4 * season + anomaly - (1.2 if wet else 0.0) + rng.gauss(0, 0.6)
            t_row.append(round(t, 1))
            orographic = 1.0 + 0.0005 * (s.altitude - 800.0)
            p = depth * orographic * rng.lognormvariate(0, 0.18) if wet else 0.0
            p_row.append(round(p, 1))
            h = 0.76 + (0.12 if wet else -0.05) - 0.07 * season + rng.gauss(0, 0.04)
            h_row.append(round(min(1.0, max(0.25, h)), 2))
            exposure = 1.0 + 0.0009 * max(0.0, s.altitude - 900.0)
            w = (0.9 + 0.6 * gust + (0.7 if wet else 0.0)) * exposure + rng.gauss(0, 0.2)
            w_row.append(round(max(0.1, w), 1))
            sun = min(1.0, max(0.0, relative_sunshine + rng.gauss(0, 0.04)))
            s_row.append(round(sun, 2))
            # Angstrom: global radiation from relative sunshine, MJ -> Wh (1 MJ = 277.78 Wh)
            rg = (0.25 + 0.5 * sun) * extraterrestrial_radiation(day, LATITUDE) * 277.78
            r_row.append(round(rg))
        temperature.append(t_row)
        precipitation.append(p_row)
        humidity.append(h_row)
        wind.append(w_row)
        sunshine.append(s_row)
        radiation.append(r_row)
    # A wind sensor on the divide fails for a few days in February.
    for day in range(40, 45):
        wind[day][2] = STATION_NODATA
    return {
        "temperature": ("air temperature [degC], daily mean", temperature),
        "precipitation": ("precipitation [mm/d]", precipitation),
        "air_humidity": ("relative air humidity [0..1], daily mean", humidity),
        "wind_speed": ("wind speed [m/s], daily mean", wind),
        "sunshine_duration": ("relative sunshine duration [0..1]", sunshine),
        "global_radiation": ("global radiation [Wh/m2/d]", radiation),
    }


def dates():
    month_lengths = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    for month, length in enumerate(month_lengths, start=1):
        for day in range(1, length + 1):
            yield month, day


def station_file(title, stations, rows):
    labels = "YY\tMM\tDD\tHH"
    lines = [
        f"Tavrin valley example basin: {title}",
        labels + "\t" + "\t".join(str(int(s.altitude)) for s in stations),
        labels + "\t" + "\t".join(f"{s.x:.0f}" for s in stations),
        labels + "\t" + "\t".join(f"{s.y:.0f}" for s in stations),
        "YY\tMM\tDD\tHH\t" + "\t".join(s.name for s in stations),
    ]
    for (month, day), values in zip(dates(), rows):
        # The hour 24 marks the end of the day that the values cover.
        lines.append(f"{YEAR}\t{month}\t{day}\t24\t" + "\t".join(str(v) for v in values))
    lines.append("0\t0\t0\t0\t" + "\t".join("0" for _ in stations))
    return "\n".join(lines) + "\n"


# --- control file ----------------------------------------------------------------

CONTROL_TEMPLATE = r"""# Tavrin valley: the example basin of the project, written by tools/make_example_basin.py.
# A synthetic alpine valley of 60 x 40 cells of 100 m that drains from west to east,
# four subbasins, five land uses, three soils and a year of daily data at four stations.
# Every module has its section below; the issue that builds a module switches it on here.
#
# Run from this folder:   tavrinrx64 run.ctl
# Results go to output/ (DefaultOutputDirectory), the model log to modell_0.log.

$set $meteo = meteo/

[output_interval]
24 output control: hours between two time lines of the log
0 warning when a cell has no station within the search radius (0 = off)
1 routed discharge unit (1 = m3/s)
0 min_to_int_end [min]: the hour of a record marks the end of its time step
WriteAsciiGrids = 1
WriteDoubleGrids = 0
DefaultOutputDirectory = ./output/

[output_list]
4 number of subbasins in output list
1 upper valley
2 northern slopes of the middle valley
3 southern slopes of the middle valley
4 lower valley with the outlet

[coordinates]
47.15 geographic latitude [deg N]
9.82 geographic longitude [deg E]
15 reference meridian of the local time [deg]
0 time shift of data time to lokal time [h]

# The first variable is the model clock: the run steps through its station records.
[meteo_data_count]
6 number of meteorological variables

[meteo_names]
@METEO_NAMES@
[model_time]
24 starting hour
1 starting day
1 starting month
2019 starting year
24 end hour
31 end day
12 end month
2019 end year

[zone_grid]
zones.asc  subbasins 1 to 4, nodata outside the basin

[elevation_model]
dem.asc  elevation [m a.s.l.]

[standard_grids]
25 number of standard grids
landuse.asc landuse fillcode = 0 readcode = 1  # codes of [landuse_table]
albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2  # filled; the land-use table sets it per layer
soil.asc soil_types fillcode = 0 readcode = 1  # codes of [soil_table]
zones.asc zonegrid_soilmodel fillcode = 0 readcode = 1  # zones of the soil model
slidefraction1.asc slidefraction1 fillcode = 0 readcode = 1  # snow slides: share toward the northern neighbour (row - 1)
slidefraction2.asc slidefraction2 fillcode = 0 readcode = 1  # western neighbour (column - 1)
slidefraction3.asc slidefraction3 fillcode = 0 readcode = 1  # eastern neighbour (column + 1)
slidefraction4.asc slidefraction4 fillcode = 0 readcode = 1  # southern neighbour (row + 1)
deposition_index.asc deposition_index fillcode = 0 readcode = 1  # snow drift: no extra deposition
surfstor.asc SurfStorSiltingUp fillcode = 0 readcode = 0 defaultValue = 0  # water on the surface, for silting-up
ice_firn.asc ice_firn fillcode = 0 readcode = 1  # static glacier: 1 ice, 2 firn, 0 no glacier
thaw_coefficient.asc ThawCoeffPermaFrost fillcode = 0 readcode = 1  # permafrost above 1900 m [m/d^0.5]
thaw_depth.asc PermafrostThawDepth fillcode = 0 readcode = 1  # thaw depth below the surface [m]
flow_times.asc flow_times fillcode = 0 readcode = 1  # flow time to the subbasin outlet [s]; the soil model turns it into flow-time zones
tracer_input.asc concflux_tracer_1_input fillcode = 0 readcode = 0 defaultValue = 1.0  # chloride in the precipitation [mg/l], the same everywhere
aquifer_thickness.asc aquifer_thickness_1 fillcode = 0 readcode = 1  # groundwater layer 1: the soil profile depth [m]
gw_conductivity.asc gw_k_x_1 fillcode = 0 readcode = 1  # lateral conductivity of layer 1 [m/s]
gw_conductivity.asc gw_k_y_1 fillcode = 0 readcode = 1  # the same in the y direction [m/s]
gw_storage.asc gw_storage_coeff_1 fillcode = 0 readcode = 1  # drainable porosity; the soil renews it every sub-step
gw_fixed_head.asc gw_boundary_fix_h_1 fillcode = 0 readcode = 1  # fixed heads at the outlet [m], nodata = free
gw_fixed_flux.asc gw_boundary_fix_q_1 fillcode = 0 readcode = 0 defaultValue = -9999  # fixed fluxes [m/s]: none
river_links.asc river_links fillcode = 0 readcode = 1  # the subbasin of a river cell, nodata off the river
river_depth.asc river_depth fillcode = 0 readcode = 1  # depth of the river bed below the surface [m]
river_width.asc river_width fillcode = 0 readcode = 1  # river width [m]
kolmation.asc kolmation fillcode = 0 readcode = 1  # leakage coefficient of the river bed [1/s]

[variable_grids]
0 number of variable grids

[region_transition_distance]
1000 transition distance between regression regions [m]

[soil_surface_groundwater_substeps]
1 sub-steps of soil, surface routing and groundwater per time step

# Spin-up is off; the hydrologic response units are classified all the same, by
# elevation bands of 250 m and soil type (written to the working directory).
[SpinUp]
0 SpinUp switch
0 doTemperaturePreSpinUp
1 repeatCnt: repetitions of the period
2 numGrids: grids that classify hydrologic response units
elevation_model 250 linear
soil_types 1 linear

# One conservative substance: chloride, 1 mg/l in the precipitation and in the
# water of the soil and the groundwater at the start. It does not decay and
# stays in the soil when water evaporates (held as an amount per m2). Its
# statistics ("chl" and the first five characters of the module) and its
# storages at the end of the run (write code 3) go to output/.
[substance_transport]
1 number of tracers
chloride non_radioactive non_evaporating min_conc = 0 max_conc = 100 mg/l soilini = 1.0 gwini = 1.0 statcode = 2001 gridcode = 3 path = ./ statext = stat gridext = grd

[ExternalCoupling]
0 Coupling mode: not coupled

[irrigation]
0 flow control parameter for irrigation
1440 time interval for irrigation [min]

[irrigation_table]
0 number of irrigation types

# Land uses. The fixpoint days (JulDays) carry one value per fixpoint of every
# vegetation list; AltDep shifts a fixpoint day per metre above 400 m.
# Resistances in s/m, Z0 and RootDepth in m, HReduDry in m of suction. IntercepCap
# is the leaves' storage per unit of leaf area [mm] (0.1-0.3 mm in the literature,
# the needles at the top of it); rs_evaporation, the soil surface's resistance, is
# highest under the forest's litter.
[landuse_table]
5 number of land uses
1 settlement method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.2;
  JulDays = 1 110 170 280 366;
  Albedo = 0.18 0.18 0.18 0.18 0.18;
  rsc = 150 120 100 120 150;
  rs_interception = 20 20 20 20 20;
  rs_evaporation = 400 400 400 400 400;
  LAI = 0.6 1.0 1.4 1.0 0.6;
  Z0 = 0.8 0.8 0.8 0.8 0.8;
  VCF = 0.3 0.35 0.4 0.35 0.3;
  RootDepth = 0.3 0.3 0.3 0.3 0.3;
  AltDep = 0.025 0.025 0 -0.025 -0.025;
  SR_cultivation = other;
}
2 grassland method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.2;
  JulDays = 1 105 135 240 300 366;
  Albedo = 0.23 0.2 0.18 0.18 0.2 0.23;
  rsc = 120 90 60 60 90 120;
  rs_interception = 20 20 20 20 20 20;
  rs_evaporation = 300 300 300 300 300 300;
  LAI = 0.8 1.5 4.0 4.0 2.0 0.8;
  Z0 = 0.02 0.03 0.08 0.08 0.04 0.02;
  VCF = 0.6 0.75 0.95 0.95 0.8 0.6;
  RootDepth = 0.25 0.3 0.4 0.4 0.3 0.25;
  AltDep = 0.025 0.025 0.025 -0.025 -0.025 -0.025;
  SR_cultivation = conserving;
}
3 arable_land method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.2;
  JulDays = 1 100 140 190 220 290 366;
  Albedo = 0.23 0.22 0.2 0.18 0.2 0.23 0.23;
  rsc = 250 200 80 50 120 250 250;
  rs_interception = 20 20 20 20 20 20 20;
  rs_evaporation = 150 150 200 250 200 150 150;
  LAI = 0.3 0.5 2.5 4.5 2.0 0.3 0.3;
  Z0 = 0.01 0.01 0.05 0.1 0.05 0.01 0.01;
  VCF = 0.1 0.2 0.7 0.95 0.6 0.1 0.1;
  RootDepth = 0.1 0.15 0.4 0.7 0.5 0.1 0.1;
  AltDep = 0.025 0.025 0.025 0 -0.025 -0.025 -0.025;
  SoilTillage = 95 285;
  SR_cultivation = nonconserving;
}
4 coniferous_forest method = VariableDayCount {
  RootDist = 0.8; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.3;
  JulDays = 1 120 180 270 366;
  Albedo = 0.11 0.11 0.12 0.11 0.11;
  rsc = 110 90 75 90 110;
  rs_interception = 10 10 10 10 10;
  rs_evaporation = 600 600 600 600 600;
  LAI = 7.0 7.5 8.0 7.5 7.0;
  Z0 = 1.5 1.5 1.5 1.5 1.5;
  VCF = 0.9 0.9 0.9 0.9 0.9;
  RootDepth = 0.9 0.9 0.9 0.9 0.9;
  AltDep = 0.025 0.025 0 -0.025 -0.025;
  SR_cultivation = other;
}
5 alpine_meadow method = VariableDayCount {
  RootDist = 1.2; TReduWet = 0.95; LimitReduWet = 0.5; HReduDry = 3.45; IntercepCap = 0.2;
  JulDays = 1 150 190 240 280 366;
  Albedo = 0.25 0.22 0.2 0.2 0.22 0.25;
  rsc = 150 120 80 80 120 150;
  rs_interception = 20 20 20 20 20 20;
  rs_evaporation = 300 300 300 300 300 300;
  LAI = 0.5 0.8 2.5 2.5 1.0 0.5;
  Z0 = 0.01 0.01 0.03 0.03 0.02 0.01;
  VCF = 0.5 0.6 0.85 0.85 0.7 0.5;
  RootDepth = 0.15 0.2 0.3 0.3 0.2 0.15;
  AltDep = 0.025 0.025 0.025 -0.025 -0.025 -0.025;
  SR_cultivation = conserving;
}

# One land-use layer per cell: no [multilayer_landuse] section.

# Soils: three horizons of 3, 4 and 5 numerical layers (12 for every soil).
# ksat [m/s], alpha [1/m], thickness [m] of a layer of each horizon, van Genuchten
# parameters per horizon; PMacroThresh and MacroCapacity in mm/h.
[soil_table]
3 number of soil types
1 alluvial_loam method = MultipleHorizons {
  ksat_topmodel = 5e-6; FCap = 32; mSB = 42; suction = 250;
  layers = 3 4 5;
  thickness = 0.05 0.1 0.2;
  ksat = 4e-6 2.5e-6 1e-6;
  theta_sat = 0.45 0.43 0.4;
  theta_res = 0.08 0.078 0.07;
  alpha = 3.2 3.6 3.0;
  Par_n = 1.5 1.56 1.45;
  k_recession = 0.8 0.8 0.8;
  GrainSizeDist = 0.40 0.40 0.20 0 0 0 0;
  PMacroThresh = 8; MacroCapacity = 4; CapacityRedu = 0.8; MacroDepth = 0.8;
  maxratio = 1000; MaxInterflowDepth = 2; EvapMaxDepth = 0.15;
}
2 slope_cambisol method = MultipleHorizons {
  ksat_topmodel = 1.5e-5; FCap = 26; mSB = 36; suction = 300;
  layers = 3 4 5;
  thickness = 0.05 0.1 0.2;
  ksat = 2e-5 1.2e-5 5e-6;
  theta_sat = 0.43 0.41 0.38;
  theta_res = 0.065 0.065 0.06;
  alpha = 7.5 7.5 6.0;
  Par_n = 1.89 1.89 1.7;
  k_recession = 0.7 0.7 0.7;
  GrainSizeDist = 0.55 0.30 0.10 0.05 0 0 0;
  PMacroThresh = 10; MacroCapacity = 6; CapacityRedu = 0.8; MacroDepth = 1.0;
  maxratio = 1000; MaxInterflowDepth = 2; EvapMaxDepth = 0.15;
}
3 shallow_stony_soil method = MultipleHorizons {
  ksat_topmodel = 4e-5; FCap = 18; mSB = 28; suction = 350;
  layers = 3 4 5;
  thickness = 0.05 0.1 0.2;
  ThicknessScaling = 0.5;
  ksat = 5e-5 3e-5 1e-5;
  theta_sat = 0.41 0.39 0.35;
  theta_res = 0.057 0.05 0.045;
  alpha = 12.4 12.4 10.0;
  Par_n = 2.28 2.28 2.0;
  k_recession = 0.6 0.6 0.6;
  GrainSizeDist = 0.60 0.20 0.05 0.05 0.05 0.05 0;
  PMacroThresh = 15; MacroCapacity = 8; CapacityRedu = 0.9; MacroDepth = 0.4;
  maxratio = 1000; MaxInterflowDepth = 1; EvapMaxDepth = 0.1;
}

# Modules, in the order in which the model builds them. Each section begins with
# the module's switch ("flow control parameter", 0 = inactive) and its time step
# in minutes; the issue that builds a module adds its further lines here.

[RegionalSuperposition]
1 flow control parameter for regional superposition
1440 time interval for regional superposition [min]
NumberOfEntities = 1;
temperature_superposed {
  entityinputgrid = temperature; regions = 1; weights = 1.0;
  outputgrid = temperature_superposed; writecode = 53;
  outputtable = temperature_superposed.stat; statcode = 2001;
}

[precipitation_correction]
1 do_it: correct the precipitation station values for gauge losses by wind (0 = off)
0.5 threshold temperature between rain and snow [degC]
1.02 constant of the rain correction
0.01 increase of the rain correction per m/s of wind
1.10 constant of the snow correction
0.08 increase of the snow correction per m/s of wind

[radiation_correction]
1 flow control parameter for radiation correction (also slope and aspect grids)
1440 time interval for radiation correction [min]
2 method of correction: 1 shadows, 2 shadows and temperature, 3 slope only, 4 slope and temperature
corr_temperature  name of the grid of corrected temperature
0 write code of the corrected temperature
1.0 spread factor of the temperature correction
radiation_correction  name of the grid of the correction factor
53 write code of the correction factor (daily mean over the run)
shadow  name of the shadow grid
3 write code of the shadow grid (the last step)
1 number of time steps between two corrections
24 number of splittings of the time step (hourly sun positions)

[evapotranspiration]
1 flow control parameter for evapotranspiration
1440 time interval for evapotranspiration [min]
1 Methode fuer evapotranspiration: 1 Penman-Monteith, 2 Hamon, 3 Wendling, 4 Haude
# Hamon factors PEC, then Haude factors fh, January to December (numbers only on these lines)
1.0 1.0 1.0 1.0 1.1 1.2 1.2 1.2 1.1 1.0 1.0 1.0
0.22 0.22 0.22 0.29 0.29 0.28 0.26 0.25 0.23 0.22 0.22 0.22
1.0 fk - Coastfactor (WENDLING) for evapotranspiration
etp.asc  Name of the ETP-Grids for evapotranspiration
3 Writegrid ETP for evapotranspiration (the last step)
etp.stat 2001  Name of ETP-stat.file for evapotranspiration, zone means every step
etr.asc  Name of the ETR-Grids for evapotranspiration
3 Writegrid ETR for evapotranspiration
etr.stat 2001  Name of the ETR-stat.file for evapotranspiration
evap.asc  Name of the evaporation_potential-grid for evapotranspiration
3 Writegrid EVAP for evapotranspiration
evap.stat 2001  Name of the evaporation_potential-stat.files for evapotranspiration
evar.asc  Name of the evaporation_real grid for evapotranspiration
3 Writegrid evaporation real for evapotranspiration
evar.stat 2001  Name of the evaporation_real-stat.files for evapotranspiration
snowev.asc  Name of the snow evaporation grid for evapotranspiration
3 Writegrid snow evaporation for evapotranspiration
snowev.stat 2001  Name of the evaporation_real-stat.files (snow evaporation) for evapotranspiration
eip.asc  Name of the EIP-Grids for evapotranspiration
3 Writegrid ETP (interception) for evapotranspiration
eip.stat 2001  Name of EIP-stat.file for evapotranspiration
rgex.stat 2001  Name of the RGEX-stat.file for evapotranspiration
0.23 0.52 0.0 0.25  a0 a1 a2 a3: global / clear-sky radiation of the relative sunshine
0.072 -0.808 1.749 -0.239  c0 c1 c2 c3: relative sunshine of the radiation ratio
0.75 0.05  mean and amplitude of the clear-sky transmissivity
1000  height scale of the daily temperature amplitude [m]
3.5 4.0 5.0 6.0 6.5 7.0 7.0 6.5 6.0 5.0 4.0 3.5  monthly temperature amplitude, January to December [K]
0.6 0.1  amplitude_fraction_day and annual variability
cloudiness.stat 2001

# The snow model: energy balance with slides (method 6); the slope comes from
# the radiation correction, the cloudiness and the slope's radiation from
# evapotranspiration.
[snow_model]
1 flow control parameter for the snow model
1440 time interval for the snow model [min]
6 method: 6 = energy balance with snow slides
1.0 transzone: width of the rain/snow transition [K]
0.5 T0R: threshold temperature between rain and snow [degC]
0.0 T0: threshold temperature of snow melt [degC]
0.1 CWH: liquid water holding capacity of the pack
0.05 CRFR: refreezing coefficient
2.5 C0: degree-day factor [mm/degC/day]
1.5 C1: temperature-wind factor
0.5 C2: wind factor
0.005 z0: roughness length [m]
1.0 RMFMIN: minimum radiation melt factor
3.0 RMFMAX: maximum radiation melt factor
0.45 ALBsnow_min
0.90 ALBsnow_max
rain.asc  Name of the rain-grid for snow
0 Writegrid of rain-grid
rain.stat 2001  Name of the rain statistics
snow.asc  Name of the snow grid
0 Writegrid of the snow grid
snow.stat 2001  Name of the snow statistics
snowdays.asc  Name of the snowdays grid
3 Writegrid of the snowdays grid (the last step)
snowdays.stat 2001  Name of the snowdays statistics
snowage.asc  Name of the snow age grid
3 Writegrid of the snow age grid
snowage.stat 2001  Name of the snow age statistics
snowalbedo.stat 2001  name of the albedo statistics
qsnow.asc  Name of the snow outflow grid
23 Writegrid of the snow outflow grid (the last step and the yearly sum)
qsnow.stat 2001  Name of the snow outflow statistics
qmelt.asc  Name of the snow melt only outflow grid
0 Writegrid of the snow melt only outflow grid
qmelt.stat 2001  Name of the snow melt only outflow statistics
ssto.asc  Name of the snow storage grids
3 Writegrid of the snow storage grids
lsto.asc  Name of the liquid storage grids
3 Writegrid of the liquid storage grids
ssto.stat 2001  Name of the total snow storage statistics
snowstorage.asc  name of the total snow storage grid
73 Writegrid of the total snow storage grid (the last step and the monthly means)
0 readgrid: 0 = start without snow, 1 = read the storage grids
snowtemp.asc  Name of the snow pack temperature grid
3 Writegrid of the snow pack temperature grid
snowtemp.stat 2001  Name of the snow pack temperature statistics
surftemp.asc  Name of the snow surface temperature grid
3 Writegrid of the snow surface temperature grid
surftemp.stat 2001  Name of the snow surface temperature statistics
inputmass.asc  Name of the input mass grid
3 Writegrid of the input mass grid
inputmass.stat 2001  Name of the input mass statistics
mobilemass.asc  Name of the mobile mass grid
3 Writegrid of the mobile mass grid
mobilemass.stat 2001  Name of the mobile mass statistics
deposition.asc  Name of the deposition grid
3 Writegrid of the deposition grid
deposition.stat 2001  Name of the deposition statistics
60 maximum slope for deposition [deg]
2000 maximum deposition factor [mm]
40 minimum slope for slides [deg]
0.5 slide mass fraction
1.0 incoming long wave radiation correction factor
1.0 outgoing long wave radiation correction factor

# The static glacier of the highest cells of subbasin 1 (grid ice_firn): ice and
# firn melt by a temperature index corrected by the interpolated global
# radiation (Glacier-Method 2) once the snow on them is gone; the melt of each
# subbasin passes three linear storages.
[ice_firn]
2 Glacier-Method for the snow model: 2 = static glacier, t-index with radiation
6.0 DDFice  for the snow model [mm/degC/day]
4.0 DDFfirn for the snow model [mm/degC/day]
3.0 DDFsnow for the snow model [mm/degC/day]
1.5 MF  for the snow model: melt factor of the radiation index [mm/degC/day]
0.0004 Aice_min for the snow model [mm/degC per Wh/m2]
0.0008 Aice_max for the snow model
0.0002 Asnow_min for the snow model
0.0005 Asnow_max for the snow model
10 kice_els for the snow model: recession constant of ice melt [steps]
20 kfirn_els of the snow model [steps]
5 ksnow_els for the snow model [steps]
0 initial Qice_els for the snow model [mm]
0 initial Qfirn_els of the snow model [mm]
0 initial Qsnow_els for the snow model [mm]
firnmelt.asc  name of the firn grid for the snow model
23 write code for firn grid for the snow model (the last step and the yearly sum)
qfirn.stat 2001  name of the qfirn-statistic-file for the snow model
icemelt.asc  name of the ice grid for the snow model
23 write code for ice grid for the snow model
qice.stat 2001  name of the qice-statistic-file for the snow model
qglac.stat 2001  name of the qglac-statistic-file for the snow model (snow on ice: qglac_qsgl_.stat)

# Permafrost where the grid ThawCoeffPermaFrost has a value: the thaw depth
# grows with the square root of the snow-free days and limits the roots.
[permafrost]
1 Permafrost-Method for the snow model: 1 = alpha * sqrt(snow-free days)
30 Min_Snow_Age_Refreeze for the snow model [days of snow cover]
20 Max_SWE_SnowFree for the snow model [mm]
thawdepth.stat 2001  name of thaw depth statistics file
1e-8 reduced k_sat (in m/s) of frozen ground

# Interception on every vegetation layer, evaporating at the interception
# potential of evapotranspiration (method 2); it starts with empty stores.
[interception_model]
1 flow control parameter for interception
1440 time interval for interception [min]
2 method for interception: 2 = at the potential interception evaporation
tf.asc  Name des Abflussgrids fuer interception (throughfall)
23 Writegrid Abfluss (the last step and the yearly sum)
tf.stat 2001  Name des Qstatfiles (throughfall statistics)
ei.asc  Name des EIgrids (interception evaporation)
23 Writegrid EI
ei.stat 2001  EIstatfile
si.asc  Name des SIgrids (interception storage)
3 Writegrid SI (the last step)
si.stat 2001  SIstatfile
0.25 SIdicke: storage depth where the land-use table gives no IntercepCap [mm]
0 Einleseparameter fuer Speichergrids: 0 = empty stores, 1 = read the storage grids

# Silting-up with the built-in crust parameters (method 1): only tilled land,
# the arable land use 3 with its tillage days 95 and 285, forms a crust.
[SiltingUpModel]
1 flow control parameter for silting-up
1440 time interval for silting-up [min]
1 method for silting-up: 1 = built-in parameters
sdisp.stat 2001  name of the statistics for silting disposition SDISP
qdsu.stat 2001  name of the statistics for direct runoff from silting up model (QDSU)
sdisp.asc  name of the silting-up-disposition-grid
3 Writegrid for silting-up-disposition-grid
rainpause.asc  name of the RAINPAUSE-grid
3 Writegrid for RAINPAUSE-grid
ekin.asc  name of the EKIN-grid
3 Writegrid for EKIN-grid
tsbb.asc  name of the TSBB-grid
3 Writegrid for TSBB-grid
qdsu.asc  name of the QDSU-grid
23 Writegrid for QDSU-grid (the last step and the yearly sum)
1 2 3 4  subbasin codes of the rain-pause row
0.25 0.25 0.25 0.25  minimum rain pause per subbasin [d] (6 h)
0 read control parameter for storage grids: 0 = start afresh, 1 = read them

[unsatzon_model]
1 flow control parameter for the unsaturated zone (switched on)
1440 time interval for the unsaturated zone [min]
2 methode of the unsaturated zone: 2 = finite differences with a fixed time step
1 surface water interaction parameter: exfiltration into the rivers (infiltration needs the river flow of routing)
0 pond parameter: no ponding
0 drainage parameter: no tile drains
0 clay parameter: no clay layer
1e-8 k_sat. for clay [m/s] (unused without a clay layer)
1.05 ini_gw_level: the cold start's water table below floor(11 / 1.05) + 1 = 11 of the 12 layers
uz_qdrain.stat 2001 name of the QDRAINstatfiles (drainage discharge), write code
uz_gwstand.stat 2001 name of the GWSTANDstatfiles (groundwater level below the surface), write code
uz_gwn.stat 2001 name of the GWNstatfiles (groundwater recharge), write code
uz_sb1.stat 2001 name of the SB_1_statfiles (relative soil moisture of the root zone), write code
uz_sb2.stat 2001 name of the SB_2_statfiles (soil moisture of the profile), write code
uz_root.stat 2001 name of the ROOTstatfiles (root depth), write code
uz_infex.stat 2001 name of the INFEXstatfiles (infiltration excess), write code
uz_pond.stat 2001 name of the PONDstatfiles (ponding water), write code
uz_qd.stat 2001 name of the QDstatfiles (direct runoff), write code
uz_qi.stat 2001 name of the QIstatfiles (interflow), write code
uz_qb.stat 2001 name of the QBstatfiles (baseflow), write code
uz_qg.stat 2001 name of the Qgstatfiles (total runoff), write code
uz_gwin.stat 2001 name of the GWINstatfiles (re-infiltration from rivers (with groundwater)), write code
uz_gwex.stat 2001 name of the GWEXstatfiles (exfiltration into rivers (with groundwater)), write code
uz_macro.stat 2001 name of the MACROstatfiles (macropore infiltration), write code
uz_infilt.stat 2001 name of the INFILTstatfiles (total infiltration), write code
uz_sb05.asc name of the SB05 output (relative soil moisture of the root zone)
0 write code of SB05
uz_sb1.asc name of the SB1_ output (soil moisture of the profile)
0 write code of SB1_
uz_root.asc name of the WURZ output (root depth)
0 write code of WURZ
uz_theta.stk name of the Theta output (water content per layer (stack; read with read control 1 or 3))
0 write code of Theta
uz_hh.stk name of the hh output (hydraulic head per layer (stack))
0 write code of hh
uz_hgeo.stk name of the hgeo output (layer elevations (stack))
0 write code of hgeo
uz_qbottom.stk name of the qunten output (flux through the bottom of each layer (stack))
0 write code of qunten
uz_gwstand.asc name of the GWSTAND output (groundwater depth (read with read control 1, 2 or 3))
0 write code of GWSTAND
uz_gwtheta.asc name of the GWtheta output (water content above the groundwater surface)
0 write code of GWtheta
uz_gwn.asc name of the GWN output (groundwater recharge)
0 write code of GWN
uz_gwlevel.asc name of the GWLEVEL output (layer of the groundwater surface)
0 write code of GWLEVEL
uz_qdrain.asc name of the QDRAIN output (drainage discharge)
0 write code of QDRAIN
uz_saturation.asc name of the Satt-Merker output (saturation marker of the infiltration)
0 write code of Satt-Merker
uz_infex.asc name of the INFEX output (infiltration excess)
0 write code of INFEX
uz_qd.asc name of the QD output (direct runoff)
0 write code of QD
uz_qi.asc name of the QI output (interflow)
0 write code of QI
uz_baseflow.asc name of the DELTAGW output (baseflow)
0 write code of DELTAGW
uz_gwin.asc name of the GWIN output (re-infiltration from rivers)
0 write code of GWIN
uz_gwex.asc name of the GWEX output (exfiltration into rivers)
0 write code of GWEX
uz_pond.asc name of the POND output (ponding water)
0 write code of POND
uz_uprise.asc name of the GWN-Uprise output (capillary rise)
0 write code of GWN-Uprise
uz_percolation.asc name of the GWN-PERCOL output (percolation)
0 write code of GWN-PERCOL
uz_macropore.asc name of the MACROPORE-Infiltration output (macropore infiltration)
0 write code of MACROPORE-Infiltration
uz_irrigation.asc name of the IRRIG output (irrigation water)
0 write code of IRRIG
0 0 control_row/column for control point: none
uz_qbottom.txt name of the Qbottom-file of the control point
uz_theta.txt name of the Theta-file of the control point
uz_hhyd.txt name of the hhyd-file of the control point
uz_other.txt name of the Otherdata file of the control point
uz_etr.txt name of the etr-detail file of the control point
uz_interflow.txt name of the interflow file of the control point
1 4 subbasin codes: subbasins 2 and 3 take the values of subbasin 1
10 12 kelsqd: retention constant of direct runoff [h]
80 100 kelsqi: retention constant of interflow [h]
1.5 1.5 channel network density
400 500 kelsqlat: recession constant of baseflow
0.2 0.2 QB-Red.Faktor: maximum baseflow without a groundwater model
0.1 0.1 SnowRunoff_fraction: surface runoff fraction of snowmelt
0 readgrid, the soil's read control for its storage grids: 0 = cold start
storage.txt name of the storage content file (written as storage.txt_0)

# Soil temperatures move with the water: implicit conduction (method 11), the
# lower boundary 12 deg C at sea level falling by 0.007 K/m, the preset thermal
# constants; frozen water slows the soil water.
[heat_transfer]
1 switch: heat transfer on
11 method of heat transfer modelling: implicit conduction
0 (read, not used)
0 (read, not used)
12 dTModLowBoundBase: lower-boundary temperature at elevation 0 [deg C]
-0.007 dTModLapseRate [K/m]
800 dTModCDrySoil: heat capacity of dry soil [J/(kg K)]
1500 dTModRhoDrySoil: density of dry soil [kg/m3]
0.58 dTModLamDrySoil: thermal conductivity of dry soil [W/(m K)]
1e-10 dTModKmin: least hydraulic conductivity of frozen soil [m/s]
0.5562 dTModLamWat [W/(m K)]
2.33 dTModLamIce [W/(m K)]
4187 dTModCWater [J/(kg K)]
1940 dTModCIce20: ice at -20 deg C [J/(kg K)]
2090 dTModCIce0: ice at 0 deg C [J/(kg K)]
334000 dTModLatHeat [J/kg]
1000 dTModRhoWater [kg/m3]
1.22 dTModFactor: scale of the liquid-fraction tables
0.5 dTModSEForStat: liquid fraction below which a layer counts as frozen
60 dTModShortestStep [s]
1800 dTModLongestStep [s]
1 dTModNFactorFreezing
1 dTModNFactorThawing
uz_temperature.txt name of the temperature-file of the control point
uz_thaw.stat 2001 name of the temperstatfiles (thaw depth), write code
uz_temperature.stk name of the temper-stacks (soil temperature per layer (read with read control 1 or 3))
0 Writecode temper
uz_thawdepth.asc name of the thawdepth-grid (thaw depth)
0 Writecode thawdepth

[lake_model]
0 flow control parameter for lakes (0 = no lakes)

@SURFACE_ROUTING_SECTION@
# One aquifer layer, the saturated part of the soil columns: its head is the
# soil's water table at the start of every sub-step, the lateral flow between
# the cells is solved by over-relaxation with an adaptive factor, and what it
# takes from a cell or gives to it is the soil's baseflow of the next sub-step.
# Water leaves through the fixed heads at the outlet and into the rivers.
[groundwater_flow]
1 flow control parameter for groundwater flow
1440 time interval for groundwater flow [min]
0 method in groundwater_flow (not used)
500 maxiter in groundwater_flow: sweeps per layer and sub-step at most
1e-6 maxerror_allowed in groundwater_flow: largest head change of the last sweep [m]
1.0 alpha in groundwater_flow: weight of the new heads (fully implicit)
0 sor-parameter in groundwater_flow: 0 = adaptive relaxation factor
0 grid read parameter in groundwater_flow: 0 = heads from the soil's groundwater depth
1 number of layers in groundwater_flow
0 0 control_row/column for control point fluxes in groundwater_flow: none
gw_control_point.txt name of the control point file  groundwater_flow
0 Use-Pond-Flag: no ponds
gw_head.asc name of grid with hydraulic heads in groundwater_flow (layer 1)
3 Writegrid (hydraulic heads) in groundwater_flow: the last step (gw_head_old.asc the start heads)
gw_qx.asc name of grid with x-transmissivities in groundwater_flow: the flow towards the east [m/s]
3 Writegrid x-transmissivities in groundwater_flow
gw_qy.asc name of grid with y-transmissivities in groundwater_flow: the flow towards the south [m/s]
3 Writegrid y-transmissivities in groundwater_flow
gw_balance.asc name of grid with balances in groundwater_flow: residue of the sub-step [mm]
3 Writegrid balances in groundwater_flow

@ROUTING_SECTION@
[special_output]
1 flow control parameter for point output
1440 time interval for point output [min]
numfiles = 1;
temperature points {
  header = daily_temperature; filename = points_temperature.txt;
  entity { ID = temperature; Symbol = T; Xcoords = 614550, 612950; Ycoords = 5197050, 5196950; }
  entity { ID = [elevation_model]; Symbol = Z; Xcoords = 614550; Ycoords = 5197050; }
}

# Interpolation of the meteorological variables from the four stations of meteo/:
# temperature by the nearest station with a lapse rate, wind speed by the nearest
# station, air humidity by distance weighting along a north-east axis, the rest by
# plain distance weighting.
@INTERPOLATION_SECTIONS@
"""

INTERPOLATION_SECTION = """[{name}]
{method} interpolation method: 1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] ...
$meteo//{name}.dat AdditionalColumns=0
{third_line}
{name}  name of the result grid
{writecode} grid write code for the result grid
1.0 scaling factor
{name}.stat {statcode}  statistic file and code
{nodata} nodata value: station values outside -N..N are missing
2.0 idw weight
0.5 fraction of idw (method 3)
15000 maximum distance [m]
{slope} slope of the main axis of the anisotropy ellipse [deg]
{ratio} anisotropy b/a
{lower} lower limit of results
{lower} replacement for results below the lower limit
{upper} upper limit of results
{upper} replacement for results above the upper limit
0 SzenUse: no scenario change

"""

REGRESSION_FILE_LINE = "none regression file (read for methods 1 to 8, used by 2 and 3 only)"
LAPSE_RATE_LINE = "-0.0065 lapse rate [K/m] (no inversion)"

# variable: (method, grid write code, statistic code, nodata bound, lower limit, upper limit,
#            anisotropy slope [deg], anisotropy ratio)
# Write codes: 23 = the last grid and the yearly sum, 53 = the last grid and the mean of the run.
INTERPOLATION = {
    "temperature": (12, 53, 2001, 999, -60, 60, 0, 1.0),
    "precipitation": (1, 23, 4001, 999, 0, 500, 0, 1.0),
    "air_humidity": (1, 0, 2001, 999, 0.05, 1.0, 45, 0.7),
    "wind_speed": (4, 0, 2001, 999, 0.1, 60, 0, 1.0),
    "global_radiation": (1, 0, 2001, 9000, 0, 9000, 0, 1.0),
    "sunshine_duration": (1, 0, 2001, 999, 0, 1, 0, 1.0),
}


# --- surface routing -------------------------------------------------------------

# Surface routing moves the direct runoff from cell to cell to the rivers, over
# several neighbours (method 1), in one call per day. The sub time step follows
# the fastest water between 600 s and 1 h; every hour the velocities are
# computed afresh, in between they are reused. The velocity iteration stops at
# 1e-7 m/s, so that a warm start finds the velocities the run would have found.
SURFACE_ROUTING_SECTION = """# The direct runoff flows over the land to the river cells (method 1: the water
# spreads over the lower neighbours), its share of each subbasin and the
# interflow pass the flow-time zones of flow_times and the linear storages of
# kelsqd and kelsqi; the total runoff, with the baseflow and the glacier runoff,
# is the subbasins' runoff for routing. The line of the surface storage
# statistics holds its name and write code only: the word after them is the
# name of the storage-content file, which surface routing shares with the soil.
[SurfaceRoutingModel]
1 flow control parameter for surface routing
1440 time interval for surface routing [min]
1 method for flowpath-calculation (1 = water spread over the lower neighbours)
sr_qd.stat 2001 name of the statistics for direct runoff from surface routing (QDSR)
sr_qi.stat 2001 name of the statistics for interflow from surface routing (QISR)
sr_qb.stat 2001 name of the statistics for baseflow from surface routing (QBSR)
sr_qg.stat 2001 name of the statistics for total runoff from surface routing (QGSR)
sr_velocity.stk name of the surface-routing-velocity-stack, [m/s]
0 Writegrid for surface-routing-velocity-stack, (none)
sr_fluxes.stk name of the surface-routing-fluxes-stack, [m3/s]
0 Writegrid for surface-routing-fluxes-stack, (none)
0.001 maximum iteration error for A_NL [m] in SurfaceRoutingModel
20 maximum iteration steps for A_NL in SurfaceRoutingModel
1e-7 maximum iteration error [m/s] for velocity in SurfaceRoutingModel
50 maximum iteration steps for velocity in SurfaceRoutingModel
{minimum} minimum sub time step [s] in SurfaceRoutingModel
{maximum} maximum sub time step [s] in SurfaceRoutingModel
0.002 minimum flow depth to take into account the roughness of the crops [m] in SurfaceRoutingModel
1 Concentration factor [1/1] in SurfaceRoutingModel (no concentration)
0 read control of surface routing for its storage-content section: 0 = start afresh
sr_storage.stat 2001
storage.txt name of the storage content file (written as storage.txt_0)
"""
SURFACE_ROUTING_BOUNDS = (600, 3600)  # shortest and longest sub time step [s]

# Surface roughness per land use: SR_K_ST is the Strickler coefficient of the
# soil surface [m^(1/3)/s] (sealed ground smooth, forest litter rough); on the
# grass of land uses 2 and 5 (conserving) the cover sets the roughness
# (SR_ResidCovrg per fixpoint: a dense sward in summer); on the arable land
# (nonconserving) the crop stems add drag while they stand (SR_StemDiameter per
# fixpoint [m]; below 1 mm none), 0.15 m apart in the rows 0.3 m apart.
SURFACE_ROUTING_LANDUSE = {
    1: "SR_K_ST = 40;",
    2: "SR_K_ST = 15; SR_ResidCovrg = 0.6 0.7 0.9 0.9 0.8 0.6;",
    3: "SR_K_ST = 20; SR_StemDiameter = 0 0 0.004 0.008 0.008 0 0; SR_CropDistX = 0.15; SR_CropDistY = 0.3;",
    4: "SR_K_ST = 5;",
    5: "SR_K_ST = 12; SR_ResidCovrg = 0.5 0.5 0.8 0.8 0.7 0.5;",
}


def surface_routing_section():
    minimum, maximum = SURFACE_ROUTING_BOUNDS
    return SURFACE_ROUTING_SECTION.format(minimum=minimum, maximum=maximum)


def with_surface_routing(text):
    """The [SurfaceRoutingModel] section and the surface keys of every land use."""
    lines = []
    code = None
    for line in text.replace("@SURFACE_ROUTING_SECTION@", surface_routing_section()).split("\n"):
        head = line.split(" ", 2)
        if len(head) == 3 and head[0].isdigit() and head[2].startswith("method = VariableDayCount"):
            code = int(head[0])
        lines.append(line)
        if code is not None and line.strip().startswith("SR_cultivation"):
            lines.append("  " + SURFACE_ROUTING_LANDUSE[code])
            code = None
    return "\n".join(lines)


def control_file(variables):
    sections = "".join(
        INTERPOLATION_SECTION.format(name=name, method=method, writecode=writecode, statcode=code, nodata=nodata,
                                     lower=lower, upper=upper, slope=slope, ratio=ratio,
                                     third_line=LAPSE_RATE_LINE if method == 12 else REGRESSION_FILE_LINE)
        for name, (method, writecode, code, nodata, lower, upper, slope, ratio) in INTERPOLATION.items())
    names = "".join(f"{name}\n" for name in variables)
    text = CONTROL_TEMPLATE.replace("@METEO_NAMES@", names).replace("@INTERPOLATION_SECTIONS@", sections)
    return with_surface_routing(text)


# --- routing ---------------------------------------------------------------------------

# One routing description carries the whole basin to the outlet of subbasin 4:
# the upper valley's river (OL 1) through the middle valley, the two middle
# slopes as one reach (SUMTRIB 2&3) and a spring-fed stream from outside the
# basin (ZL 1). Every entry has one storage constant (kh = kv, entering as
# exp(-1/kh) per step) and, at daily steps, one sub-channel without delay.
ROUTING_STORAGE_CONSTANT = 0.5  # kh = kv [h]
ROUTING_INFLOW_FILE = "routing/inflow.txt"
ROUTING_INFLOW_AREA = 2.0  # [km2] of the stream's catchment outside the basin
ROUTING_INFLOW_LENGTH = 1000.0  # [m] from where it enters to the outlet


def subbasin_areas(zones):
    """Area of each subbasin [km2]."""
    cell = CELLSIZE * CELLSIZE / 1e6
    areas = {}
    for row in zones:
        for z in row:
            if z != NODATA:
                areas[z] = areas.get(z, 0.0) + cell
    return areas


def inflow_values():
    """Daily inflow of the stream [m3/s]: a base flow and a snowmelt peak in early summer."""
    return [round(0.08 + 0.06 * max(0.0, math.sin(2.0 * math.pi * (day - 80) / 365.0)), 3)
            for day in range(1, 366)]


ROUTING_INFLOW_CHLORIDE = 1.0  # [mg/l], the concentration of the soil's start


def inflow_file():
    """The inflow [m3/s] and, in the next column, its chloride [mg/l] (the run carries one tracer)."""
    lines = ["Tavrin valley example basin: inflow of a stream from outside the basin [m3/s], daily mean, and its "
             "chloride [mg/l]",
             "YY\tMM\tDD\tHH\tinflow\tchloride"]
    for (month, day), value in zip(dates(), inflow_values()):
        lines.append(f"{YEAR}\t{month}\t{day}\t24\t{value}\t{ROUTING_INFLOW_CHLORIDE}")
    return "\n".join(lines) + "\n"


OBSERVED_DISCHARGE_FILE = "routing/observed.txt"
OBSERVED_RSQUARE_OFFSET = 30  # [days] left out of the efficiency sums at the start


def observed_discharge_values():
    """A synthetic daily discharge at the outlet [m3/s], from a formula: a base flow, a snowmelt
    wave in early summer and a nine-day ripple. It is no model result and only gives the
    efficiency lines a series to compare with."""
    values = []
    for day in range(1, 366):
        melt = max(0.0, math.sin(2.0 * math.pi * (day - 90) / 365.0)) ** 3
        ripple = 1.0 + math.sin(2.0 * math.pi * day / 9.0)
        values.append(round(0.12 + 0.30 * melt + 0.05 * ripple, 3))
    return values


def observed_discharge_file():
    lines = ["Tavrin valley example basin: synthetic observed discharge at the outlet of subbasin 4 [m3/s], "
             "daily mean (made from a formula, not measured)",
             "YY\tMM\tDD\tHH\toutlet"]
    for (month, day), value in zip(dates(), observed_discharge_values()):
        lines.append(f"{YEAR}\t{month}\t{day}\t24\t{value}")
    return "\n".join(lines) + "\n"


def observed_discharge_lines():
    """The lines of [routing_model] that name the observed file, its column of the outlet and the offset."""
    return [f"{OBSERVED_DISCHARGE_FILE} name of the observed discharge file for routing (synthetic, at the outlet)",
            "1 number column descriptors for routing",
            "4 1 subbasin 4 (the outlet) is column 1 of the observed file",
            f"{OBSERVED_RSQUARE_OFFSET} Zeitoffset fuer Beginn der R-square-Berechnung fuer routing"]


def reach_values(area, length, slope, width, floodplain_width, bank_depth):
    """The ten values of an entry: kh, kv, B, Bv, T, M, Mv, I, L, AE."""
    k = ROUTING_STORAGE_CONSTANT
    return (k, k, width, floodplain_width, bank_depth, 25.0, 10.0, round(slope, 4), round(length), round(area, 2))


def reach_text(values):
    labels = ("kh", "kv", "B", "Bv", "T", "M", "Mv", "I", "L", "AE")
    return " ".join(f"{label}={value:g}" for label, value in zip(labels, values))


# --- reservoir, transfer and water supply ------------------------------------------------

# The upper valley (subbasin 1) is dammed at its outlet: a reservoir (SP 1)
# releases by season and feeds a power station whose water runs through a
# pipe (AL 2 to ZL 2) straight to the outlet of subbasin 4 on working days.
# At subbasin 4 a water supply (AL 1) takes part of the river and leaves the
# model. Their rows go to output/; no block may hold the six keywords.
RESERVOIR_FILE = "upper_dam.txt"  # rows of SP 1 in output/
SUPPLY_FILE = "water_supply.txt"  # rows of AL 1 in output/
RESERVOIR_START_VOLUME = 150000.0  # V0 [m3]
TRANSFER_LENGTH = 1500.0  # [m] of the pipe from the dam to the outlet of subbasin 4


def reservoir_description(areas):
    """The description of subbasin 1: no reaches, its reservoir and the transfer it feeds."""
    return [
        f"TG 1 area={areas[1]:.2f} factor=1",
        "AL 2 (transfer = intern_with_rule_from_reservoir)",
        f"SP 1 (file = {RESERVOIR_FILE} V0 = {RESERVOIR_START_VOLUME:g} C0 = {ROUTING_INFLOW_CHLORIDE:g} 0 0 0 0 0 0 0 0 "
        "dTmin = 60)",
    ]


def transfer_inflow_entry(areas):
    """ZL 2 of the description of subbasin 4: the transfer's pipe, fed by AL 2 with subbasin 1's area."""
    pipe = reach_values(areas[1], TRANSFER_LENGTH, 0.05, 1.0, 1.0, 1.0)
    return f"ZL 2 inflow=intern {reach_text(pipe)}"


def water_supply_entry():
    """AL 1 at subbasin 4: half the flow above 0.05 m3/s, at most 0.02 m3/s."""
    return f"AL 1 (supply = extern {SUPPLY_FILE} 0.05 0.5 0.02 m3/s)"


def element_rule_sections():
    """The operating tables: the seasonal release of SP 1 [m3 -> m3/s] (winter from day 1, filling
    from day 121, autumn from day 274) and AL 2's power station on working days [m3 -> m3/s]."""
    return "\n".join([
        "[abstraction_rule_reservoir_1]",
        "4 1 121 274",
        "0 0 0 0",
        "100000 0.08 0.03 0.06",
        "300000 0.2 0.08 0.15",
        "500000 0.6 0.4 0.5",
        "release on every day",
        "at every hour",
        "of the year",
        "",
        "[abstraction_rule_abstraction_2]",
        "4",
        "0 0",
        "50000 0",
        "150000 0.05",
        "400000 0.1",
        "TargetCap = 50",
        "WeekDays = 12345",
        "start_hour = 0",
        "stop_hour = 24",
        "",
        "",
    ])


def routing_section(zones):
    areas = subbasin_areas(zones)
    total = sum(areas.values())
    outlet = NCOLS - 1
    upper = reach_values(areas[1], river_length(OUTLET_COLUMN[1], outlet),
                         (floor_elevation(OUTLET_COLUMN[1]) - floor_elevation(outlet))
                         / river_length(OUTLET_COLUMN[1], outlet), 3.0, 30.0, 0.8)
    middle = reach_values(areas[2] + areas[3], river_length(OUTLET_COLUMN[2], outlet),
                          (floor_elevation(OUTLET_COLUMN[2]) - floor_elevation(outlet))
                          / river_length(OUTLET_COLUMN[2], outlet), 4.0, 30.0, 1.0)
    stream = reach_values(ROUTING_INFLOW_AREA, ROUTING_INFLOW_LENGTH, 0.03, 1.5, 10.0, 0.5)
    comment = "\n".join([
        "# Routing: one description carries the whole basin to the outlet of subbasin 4.",
        "# The ten values of an entry: storage constants kh and kv [h], widths B and Bv [m] of the",
        "# main channel and its flood plains, bank depth T [m], Strickler coefficients M and Mv,",
        "# slope I, length L [m] and the area AE [km2] that drains through the reach.",
        f"#   OL 1, the upper valley's river through the middle valley: {reach_text(upper)}",
        f"#   SUMTRIB 2&3, the middle slopes as one reach: {reach_text(middle)}",
        f"#   ZL 1, a stream from outside the basin, daily values of {ROUTING_INFLOW_FILE}: {reach_text(stream)}",
        "# Tables from 1 to 10000 l/s/km2 in 20 intervals, one routing interval per day.",
        "# A description must not hold its six keywords (upper case) in its remarks.",
    ])
    return "\n".join([
        comment,
        "[routing_model]",
        "1 flow control parameter for routing",
        "1440 time interval for routing [min]",
        "1 10000 20 1  table range [l/s/km2], intervals and routing sub-intervals",
        "qrouted.stat 2001 name of the Qstatfiles for routing: routed discharge per subbasin [m3/s]",
        *observed_discharge_lines(),
        *reservoir_description(areas),
        f"TG 4 area={total:.2f} factor=1",
        f"OL 1 {reach_text(upper)}",
        f"SUMTRIB 2&3 {reach_text(middle)}",
        f"ZL 1 inflow=extern {ROUTING_INFLOW_FILE} 3 5 {reach_text(stream)}",
        transfer_inflow_entry(areas), water_supply_entry(),
        "end of the routing descriptions",
        element_rule_sections(),
        "",
    ])


def with_routing(control, zones):
    return control.replace("@ROUTING_SECTION@", routing_section(zones))


# --- irrigation --------------------------------------------------------------------

# Three irrigated fields on the valley floor, north of the river: pasture in the
# lower valley pumped from the groundwater when its root zone dries below the
# water content at 0.8 m of suction (refilled to that at 0.6 m), arable land in
# the middle valley watered from the river on six summer days, and a meadow
# just above the dam of the upper valley watered on the same days from the
# reservoir (SP 1), which surface water of subbasin 1 draws on first.
IRRIGATION_STATISTICS = ("irr_groundwater.stat", "irr_surface_water.stat")
IRRIGATION_CODES_FILE = "irrigation_codes.asc"
IRRIGATION_FIELDS = {  # code: (subbasin, first and last column, nearest and farthest distance north of the axis)
    1: (4, 44, 47, 0.6, 2.6),
    2: (2, 32, 36, 0.6, 3.1),
    3: (1, 17, 21, 0.6, 3.1),
}
IRRIGATION_DAYS = ((6, 10), (6, 24), (7, 8), (7, 22), (8, 5), (8, 19))
IRRIGATION_AMOUNT = 15.0  # [mm per day] on each scheduled day

IRRIGATION_SECTION = """[irrigation]
1 flow control parameter for irrigation
1440 time interval for irrigation [min]
{groundwater} 2001 name of the statistics of irrigation from groundwater [mm]
{surface} 2001 name of the statistics of irrigation from surface water [mm]

# Irrigation types: code, name, method (1 dated table, 3 soil moisture), origin
# (1 groundwater, 2 surface water), the suctions [m] at which irrigation starts
# and ends, and for the dated table the number of days and per day month, day
# and amount [mm/d].
[irrigation_table]
3
1 floor_pasture 3 1 0.8 0.6
2 river_field 1 2 0.8 0.3 {count}
{days}
3 dam_meadow 1 2 0.8 0.3 {count}
{days}
"""


def irrigation_codes(zones):
    """The irrigation type of each cell: the three fields, 0 elsewhere in the basin."""
    grid = [[NODATA if zones[r][c] == NODATA else 0 for c in range(NCOLS)] for r in range(NROWS)]
    for code, (subbasin, first, last, near, far) in IRRIGATION_FIELDS.items():
        for c in range(first - 1, last):
            for r in range(NROWS):
                if zones[r][c] == subbasin and near <= side_distance(c + 1, r + 1) <= far:
                    grid[r][c] = code
    return grid


def with_irrigation(control):
    """Irrigation switched on with its table, and its codes among the standard grids."""
    days = "\n".join(f"  {month} {day} {IRRIGATION_AMOUNT:g}" for month, day in IRRIGATION_DAYS)
    section = IRRIGATION_SECTION.format(groundwater=IRRIGATION_STATISTICS[0], surface=IRRIGATION_STATISTICS[1],
                                        count=len(IRRIGATION_DAYS), days=days)
    start = control.index("[irrigation]\n")
    end = control.index("\n\n", control.index("[irrigation_table]\n")) + 2
    control = control[:start] + section + "\n" + control[end:]
    count = re.search(r"\n(\d+) number of standard grids\n", control)
    grids = int(count.group(1)) + 1
    line = (f"{IRRIGATION_CODES_FILE} irrigation_codes fillcode = 0 readcode = 1  "
            "# irrigation types of [irrigation_table], 0 = none")
    return (control[:count.start()] + f"\n{grids} number of standard grids\n{line}\n" + control[count.end():])


# --- the lake behind the dam ----------------------------------------------------------

# The reservoir of the upper valley (SP 1) is a lake: its water stands as
# ponding water on the valley-axis cells of its last five columns, one level
# over all of them. Each cell may hold the water up to one top level (its
# max_ponding_storage is the top less its ground), so a cell ponds only when
# the level rises above its ground. The top lies a freeboard above the highest
# ground among them: the lake's largest volume in the year stays below it, so
# no water spills over the lake's edge onto the land.
LAKE_NUMBER = 1  # the lake's code in lake_codes: the number of SP 1
LAKE_COLUMNS = range(18, OUTLET_COLUMN[1] + 1)
LAKE_CODES_FILE = "lake_codes.asc"
MAX_PONDING_FILE = "max_ponding.asc"
OPEN_WATER_ALBEDO = 0.08
OPEN_WATER_ROUGHNESS = 0.001  # [m]
LAKE_FREEBOARD = 3.0  # [m] of the top above the next metre over the lake's highest ground

LAKE_SECTION = """[lake_model]
1 flow control parameter for lakes: SP 1 is a lake on the cells of lake_codes
1 initialization method for lakes: 1 = the grids stay as they are
{albedo:g} Albedo_OpenWater for lakes
{roughness:g} z0_OpenWater for lakes [m]
0 readgrids for lakes: 0 = the lake starts from the reservoir's V0
"""


def lake_cells(zones):
    """The valley-axis cell of each lake column: (row, column), counted from 1."""
    cells = [(round(axis_row(col)), col) for col in LAKE_COLUMNS]
    assert all(zones[row - 1][col - 1] == 1 for row, col in cells), "the lake lies in subbasin 1"
    return cells


def lake_top(dem, cells):
    """The lake's top [m a.s.l.]: the freeboard above the next metre over its highest ground, as the DEM
    file holds it."""
    return math.ceil(max(round(dem[row - 1][col - 1], 1) for row, col in cells)) + LAKE_FREEBOARD


def lake_grids(dem, zones):
    """lake_codes (the lake's number on its cells, nodata elsewhere) and max_ponding_storage [m]:
    the top less the ground on the lake cells, 0 elsewhere in the basin."""
    cells = lake_cells(zones)
    top = lake_top(dem, cells)
    codes = [[NODATA] * NCOLS for _ in range(NROWS)]
    ponding = [[NODATA if zones[r][c] == NODATA else 0.0 for c in range(NCOLS)] for r in range(NROWS)]
    for row, col in cells:
        codes[row - 1][col - 1] = LAKE_NUMBER
        ponding[row - 1][col - 1] = top - round(dem[row - 1][col - 1], 1)
    return codes, ponding


def with_lake(control):
    """Lakes switched on: the soil ponds water where max_ponding_storage allows it, the groundwater
    takes the ponds into account, and the two grids join the standard grids."""
    start = control.index("[lake_model]\n")
    end = control.index("\n\n", start) + 1
    control = (control[:start] + LAKE_SECTION.format(albedo=OPEN_WATER_ALBEDO, roughness=OPEN_WATER_ROUGHNESS)
               + control[end:])
    control = control.replace("0 pond parameter: no ponding\n",
                              "1 pond parameter: ponding up to max_ponding_storage (only on the lake)\n")
    control = control.replace("0 Use-Pond-Flag: no ponds\n", "1 Use-Pond-Flag: the lake's ponds\n")
    count = re.search(r"\n(\d+) number of standard grids\n", control)
    lines = [
        f"{LAKE_CODES_FILE} lake_codes fillcode = 0 readcode = 1  # the lake's number on its cells",
        f"{MAX_PONDING_FILE} max_ponding_storage fillcode = 0 readcode = 1  # most ponding water [m]: the lake's top less the ground",
    ]
    grids = int(count.group(1)) + len(lines)
    return (control[:count.start()] + f"\n{grids} number of standard grids\n" + "\n".join(lines) + "\n"
            + control[count.end():])


# --- main ----------------------------------------------------------------------------


def write(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "examples", "tavrin_valley")
    rng = random.Random(SEED)
    dem, zones, landuse, soil = make_grids(rng)
    stations = make_stations(dem)
    weather = make_weather(stations, rng)

    os.makedirs(os.path.join(target, "meteo"), exist_ok=True)
    os.makedirs(os.path.join(target, "output"), exist_ok=True)
    write(os.path.join(target, "dem.asc"), ascii_grid(dem, 1))
    write(os.path.join(target, "zones.asc"), ascii_grid(zones, 0))
    write(os.path.join(target, "landuse.asc"), ascii_grid(landuse, 0))
    write(os.path.join(target, "soil.asc"), ascii_grid(soil, 0))
    # Grids of the snow methods 5 to 14 (slides and drift of method 6).
    for k, fraction in enumerate(slide_fractions(dem, zones), start=1):
        write(os.path.join(target, f"slidefraction{k}.asc"), ascii_grid(fraction, 4))
    write(os.path.join(target, "deposition_index.asc"), ascii_grid(deposition_index(zones), 1))
    write(os.path.join(target, "ice_firn.asc"), ascii_grid(ice_firn(dem, zones), 0))
    coefficient, depth = permafrost(dem, zones)
    write(os.path.join(target, "thaw_coefficient.asc"), ascii_grid(coefficient, 2))
    write(os.path.join(target, "thaw_depth.asc"), ascii_grid(depth, 2))
    write(os.path.join(target, "flow_times.asc"), ascii_grid(flow_times(zones), 0))
    thickness, conductivity, storage, fixed_head = aquifer(dem, zones, soil)
    write(os.path.join(target, "aquifer_thickness.asc"), ascii_grid(thickness, 3))
    write(os.path.join(target, "gw_conductivity.asc"), ascii_grid(conductivity, "g"))
    write(os.path.join(target, "gw_storage.asc"), ascii_grid(storage, 4))
    write(os.path.join(target, "gw_fixed_head.asc"), ascii_grid(fixed_head, 2))
    links, bed_depth, width, kolmation = rivers(zones)
    write(os.path.join(target, "river_links.asc"), ascii_grid(links, 0))
    write(os.path.join(target, "river_depth.asc"), ascii_grid(bed_depth, 2))
    write(os.path.join(target, "river_width.asc"), ascii_grid(width, 2))
    write(os.path.join(target, "kolmation.asc"), ascii_grid(kolmation, "g"))
    for name, (title, rows) in weather.items():
        write(os.path.join(target, "meteo", f"{name}.dat"), station_file(title, stations, rows))
    os.makedirs(os.path.join(target, "routing"), exist_ok=True)
    write(os.path.join(target, ROUTING_INFLOW_FILE), inflow_file())
    write(os.path.join(target, OBSERVED_DISCHARGE_FILE), observed_discharge_file())
    write(os.path.join(target, IRRIGATION_CODES_FILE), ascii_grid(irrigation_codes(zones), 0))
    codes, max_ponding = lake_grids(dem, zones)
    write(os.path.join(target, LAKE_CODES_FILE), ascii_grid(codes, 0))
    write(os.path.join(target, MAX_PONDING_FILE), ascii_grid(max_ponding, 1))
    write(os.path.join(target, "run.ctl"),
          with_lake(with_irrigation(with_routing(control_file(list(weather)), zones))))
    write(os.path.join(target, "output", ".gitignore"), "# results of the example runs\n*\n!.gitignore\n")
    # The response-unit grids are written to the working directory.
    # So are the waterlevel-discharge tables of the routing channels and the lake's
    # waterlevel-volume table.
    write(os.path.join(target, ".gitignore"),
          "All_HydrologicResponseUnits\nMaster_HydrologicResponseUnits\nwq_table.*\nwq_tabZL.*\nW_V_Table_*.dat\n")


if __name__ == "__main__":
    main()
