#!/usr/bin/env python3
"""Reference values of the elevation regression tests.

For every station set the groups that enter each least-squares line are
chosen by hand (see the comments); the lines come from Python's
statistics.linear_regression, the residual plane from an exact solution of
its normal equations in fractions. The layers are then assembled by the
joining rules of the regression. Prints one C++ initialiser per case.
"""
from fractions import Fraction
from statistics import linear_regression

N = 9999.0
MISSING = -N - 1


def fit(points):
    zs = [p[0] for p in points]
    vs = [p[3] for p in points]
    slope, intercept = linear_regression(zs, vs)
    return intercept, slope


def join(z, v, other, lower_inversion):
    a, b = other
    b1 = (lower_inversion * b + a - v) / (lower_inversion - z)
    return lower_inversion * (b - b1) + a, b1


def layers(lower, upper, L, U, tol, gamma):
    a1, b1 = lower
    a2, b2 = upper
    h2 = (a2 - a1) / (b1 - b2) if b2 != b1 else L
    h1 = 0.0
    if (h2 < L - tol or h2 > U + tol) and L > 0:
        h1, h2 = L, U
        a3, b3 = a2, b2
        b2 = (a3 + b3 * U - a1 - b1 * L) / (U - L)
        a2 = L * (b1 - b2) + a1
    else:
        if h2 < L - tol or h2 > U + tol:
            h1, h2 = L, U
        a3, b3 = a2, b2
        a2, b2 = a1, b1
        b1 = 0.0
    if gamma > -9998:
        a3 = b3 * h2 + a3 - gamma * h2
        b3 = gamma
    return dict(a1=a1, b1=b1, h1=h1, a2=a2, b2=b2, h2=h2, a3=a3, b3=b3)


def layer_value(s, z):
    if z > s["h2"]:
        return s["a3"] + s["b3"] * z
    if s["h1"] <= z:
        return s["a2"] + s["b2"] * z
    return s["a1"] + s["b1"] * z


def solve3(m, r):
    m = [[Fraction(x) for x in row] + [Fraction(y)] for row, y in zip(m, r)]
    for c in range(3):
        p = next(i for i in range(c, 3) if m[i][c] != 0)
        m[c], m[p] = m[p], m[c]
        for i in range(3):
            if i != c:
                f = m[i][c] / m[c][c]
                m[i] = [x - f * y for x, y in zip(m[i], m[c])]
    return [float(m[i][3] / m[i][i]) for i in range(3)]


def plane(s, stations):
    valid = [p for p in stations if p[3] > -N]
    if len(valid) <= 3:
        return dict(c0=MISSING, cx=MISSING, cy=MISSING)
    rs = [(p[1], p[2], s["a1"] + p[3] - layer_value(s, p[0])) for p in valid]
    n = len(rs)
    sx = sum(Fraction(x) for x, _, _ in rs)
    sy = sum(Fraction(y) for _, y, _ in rs)
    m = [[n, sx, sy],
         [sx, sum(Fraction(x) ** 2 for x, _, _ in rs), sum(Fraction(x) * Fraction(y) for x, y, _ in rs)],
         [sy, sum(Fraction(x) * Fraction(y) for x, y, _ in rs), sum(Fraction(y) ** 2 for _, y, _ in rs)]]
    r = [sum(Fraction(v) for _, _, v in rs), sum(Fraction(x) * Fraction(v) for x, _, v in rs),
         sum(Fraction(y) * Fraction(v) for _, y, v in rs)]
    c0, cx, cy = solve3(m, r)
    return dict(c0=c0, cx=cx, cy=cy)


def emit(name, settings, s, stations):
    s = dict(s)
    s.update(plane(s, stations))
    order = ["a1", "b1", "h1", "a2", "b2", "h2", "a3", "b3", "c0", "cx", "cy"]
    rows = ", ".join("{" + ", ".join(repr(float(c)) for c in p) + "}" for p in stations)
    print("{\"" + name + "\", {" + ", ".join(repr(c) for c in settings) + "},\n {" + rows + "},\n {" +
          ", ".join(repr(s[k]) for k in order) + "}},")


def run(name, lower, upper, settings, stations):
    L, U, tol, _, _, gamma = settings
    emit(name, settings, layers(lower, upper, L, U, tol, gamma), stations)


# Settings (L, U, tol, overlap, cluster range, upper lapse rate).
STD = (1000.0, 2000.0, 100.0, 0, 50.0, -9999.0)

# Stations as (z, x, y, v).
xy = [(1000, 2000), (3000, 1000), (2000, 4000), (5000, 3000), (4000, 5000), (6000, 2500)]

# One line: every station above L = 200.
st = [(z, *xy[i], v) for i, (z, v) in enumerate([(400, 9.45), (800, 6.7), (1200, 4.35), (1600, 1.4), (2000, -0.95)])]
line = fit(st)
run("single line", line, line, (200.0, 1500.0, 100.0, 0, 50.0, -9999.0), st)

# Two groups at L = 1000 whose lines cross far below L - tol.
lo = [(200, 10.0 - 0.006 * 200 + 0.05), (500, 10.0 - 0.006 * 500 - 0.1), (800, 10.0 - 0.006 * 800 + 0.08)]
up = [(1200, 12.0 - 0.005 * 1200 - 0.04), (1800, 12.0 - 0.005 * 1800 + 0.12), (2400, 12.0 - 0.005 * 2400 - 0.06)]
st = [(z, *xy[i], v) for i, (z, v) in enumerate(lo + up)]
run("three lines", fit(st[:3]), fit(st[3:]), STD, st)
run("three lines, upper lapse rate", fit(st[:3]), fit(st[3:]), STD[:5] + (-0.004,), st)

# Lines crossing near L: 15 - 0.008 z and 11 - 0.004 z meet at 1000 m.
lo = [(200, 15.0 - 0.008 * 200 + 0.03), (500, 15.0 - 0.008 * 500 - 0.05), (800, 15.0 - 0.008 * 800 + 0.02)]
up = [(1200, 11.0 - 0.004 * 1200 + 0.04), (1500, 11.0 - 0.004 * 1500 - 0.02), (1800, 11.0 - 0.004 * 1800 - 0.03)]
st = [(z, *xy[i], v) for i, (z, v) in enumerate(lo + up)]
run("crossing within tolerance", fit(st[:3]), fit(st[3:]), STD, st)

# Exact lines crossing at 950 m (inside L - tol = 900) and at 850 m (outside).
for crossing in (950, 850):
    c = 15.0 - 0.004 * crossing
    pts = [(z, 15.0 - 0.008 * z) for z in (200, 500, 800)] + [(z, c - 0.004 * z) for z in (1200, 1500, 1800)]
    st = [(z, *xy[i], v) for i, (z, v) in enumerate(pts)]
    run(f"crossing at {crossing}", fit(st[:3]), fit(st[3:]), STD, st)

# Every station at or below L = 1000 (1000 itself belongs to the lower group).
st = [(z, *xy[i], v) for i, (z, v) in enumerate([(300, 8.1), (600, 6.0), (900, 4.4), (1000, 3.5)])]
line = fit(st)
run("empty upper group", line, line, STD, st)

# Upper stations all at 1500 m with cluster range 0: no upper line, the lower
# line serves everywhere.
st = [(z, *xy[i], v) for i, (z, v) in enumerate([(300, 8.1), (600, 6.0), (900, 4.4), (1500, 1.0), (1500, 2.0),
                                                  (1500, 0.5)])]
line = fit(st[:3])
run("upper group of one altitude", line, line, (1000.0, 2000.0, 100.0, 0, 0.0, -9999.0), st)

# Overlap 1: the lower group takes 1200, the upper group 800.
pts = [(200, 9.0), (500, 7.5), (800, 5.2), (1200, 3.9), (1600, 2.1), (2000, 0.2)]
st = [(z, *xy[i], v) for i, (z, v) in enumerate(pts)]
run("overlap", fit(st[:4]), fit(st[2:]), (1000.0, 2000.0, 100.0, 1, 50.0, -9999.0), st)

# Overlap 0, one upper station: the upper group takes the highest lower one.
pts = [(200, 9.0), (500, 7.5), (800, 5.2), (1500, 1.0)]
st = [(z, *xy[i], v) for i, (z, v) in enumerate(pts)]
run("single upper station", fit(st[:3]), fit(st[2:]), STD, st)

# Overlap 0, one lower station: the lower group takes the lowest upper one.
pts = [(600, 7.0), (1200, 3.0), (1600, 2.2), (2000, 0.1)]
st = [(z, *xy[i], v) for i, (z, v) in enumerate(pts)]
run("single lower station", fit(st[:2]), fit(st[1:]), STD, st)

# Lower stations within the cluster range of 50 m: one point at their mean,
# the lower line runs from it to the upper line at L.
pts = [(500, 6.0), (510, 6.3), (520, 5.7), (1200, 3.0), (1600, 1.1), (2000, -0.9)]
st = [(z, *xy[i], v) for i, (z, v) in enumerate(pts)]
upper = fit(st[3:])
lower = join(sum(p[0] for p in pts[:3]) / 3, sum(p[1] for p in pts[:3]) / 3, upper, 1000)
run("lower cluster", lower, upper, STD, st)
