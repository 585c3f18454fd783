#include "meteo/elevation_regression.h"

#include <algorithm>
#include <optional>

#include "framework/fatal_error.h"
#include "framework/model_error.h"

namespace tavrin {

namespace {

// Start values of the search for the stations next to the lower inversion.
constexpr double kHighestBelowStart = -1e8;  // [m]
constexpr double kLowestAboveStart = 1e9;    // [m]
// An upper lapse rate of -9998 or less means "not given".
constexpr double kLapseRateNotGiven = -9998.0;
// The residual plane needs more stations than it has coefficients.
constexpr int kPlaneCoefficients = 3;
// 1 - rho^2 of the station coordinates at or below which they lie on one
// straight line as far as doubles can tell.
constexpr double kCollinearMapPositions = 1e-12;

// Running sums of one station group for its least-squares line v = a + b z.
struct StationGroup {
  int n = 0;
  double sumZ = 0.0, sumV = 0.0, sumZV = 0.0, sumZZ = 0.0;
  double lowest = 0.0, highest = 0.0;  // altitude span [m]

  void Add(double z, double v) {
    if (n == 0) {
      lowest = highest = z;
    } else if (z < lowest) {
      lowest = z;
    } else if (z > highest) {
      highest = z;
    }
    ++n;
    sumZ += z;
    sumV += v;
    sumZV += z * v;
    sumZZ += z * z;
  }
  void Clear() { *this = StationGroup{}; }
  // The group as the single point of its mean altitude and mean value.
  void CollapseToMean() {
    const double z = sumZ / n;
    const double v = sumV / n;
    Clear();
    Add(z, v);
  }
  // Both groups become the two points together.
  static void JoinPoints(StationGroup& first, StationGroup& second) {
    StationGroup pair = first;
    pair.Add(second.sumZ, second.sumV);
    first = second = pair;
  }
  // Of a single-point group.
  double PointAltitude() const { return sumZ; }
  double PointValue() const { return sumV; }
};

struct Line {
  double a = 0.0;  // value at 0 m
  double b = 0.0;  // [value/m]
};

bool IsValidStationValue(double v, double nodataBound) { return v > -nodataBound; }

// Least squares over the group: b = Szv / Szz, a = (sum v - b sum z) / n.
// A group of one altitude has no gradient; comparing the span keeps the
// rounding of Szz from passing for one.
std::optional<Line> FitLine(const StationGroup& group) {
  if (group.n < 2 || group.highest == group.lowest) return std::nullopt;
  const double szz = group.sumZZ - group.sumZ * group.sumZ / group.n;
  if (szz == 0.0) return std::nullopt;
  const double b = (group.sumZV - group.sumZ * group.sumV / group.n) / szz;
  return Line{(group.sumV - group.sumZ * b) / group.n, b};
}

// The line through the single point (z, v) that meets `other` at L. A point
// at L itself fixes no gradient: the line then continues `other`.
Line JoinAtLowerInversion(double z, double v, const Line& other, double lowerInversion) {
  if (z == lowerInversion) return other;
  const double b = (lowerInversion * other.b + other.a - v) / (lowerInversion - z);
  return Line{lowerInversion * (other.b - b) + other.a, b};
}

void FormGroups(const StationSet& stations, double lowerInversion, double nodataBound, StationGroup& lower,
                StationGroup& upper) {
  for (int k = 1; k <= stations.count; ++k) {
    const double v = stations.value[k];
    if (!IsValidStationValue(v, nodataBound)) continue;
    const double z = stations.altitude[k];
    (z <= lowerInversion ? lower : upper).Add(z, v);
  }
}

// The stations next to L: on either side, each group may take the other's
// nearest station so that a group of one station still has a gradient.
// The nearest altitudes are taken over every station, valid or not.
void ShareBoundaryStations(const StationSet& stations, const ElevationRegressionSettings& settings, double nodataBound,
                           StationGroup& lower, StationGroup& upper) {
  const double lowerInversion = settings.lowerInversion;
  double highestBelow = kHighestBelowStart;
  double lowestAbove = kLowestAboveStart;
  for (int k = 1; k <= stations.count; ++k) {
    const double z = stations.altitude[k];
    if (z < lowerInversion) highestBelow = std::max(highestBelow, z);
    if (z > lowerInversion) lowestAbove = std::min(lowestAbove, z);
  }
  for (int k = 1; k <= stations.count; ++k) {
    const double v = stations.value[k];
    if (!IsValidStationValue(v, nodataBound)) continue;
    const double z = stations.altitude[k];
    if (z == highestBelow && (settings.overlap > 0 || upper.n == 1)) upper.Add(z, v);
    if (z == lowestAbove && (settings.overlap > 0 || lower.n == 1)) lower.Add(z, v);
  }
}

void CollapseCluster(StationGroup& group, double clusterRange) {
  if (group.n > 1 && group.highest - group.lowest < clusterRange) group.CollapseToMean();
}

// Two single points: close together they are one (the lower), far enough
// apart both groups take the line through the two.
void JoinSinglePoints(StationGroup& lower, StationGroup& upper, double clusterRange) {
  if (lower.n != 1 || upper.n != 1) return;
  if (upper.highest - lower.lowest < clusterRange) {
    upper.Clear();
  } else {
    StationGroup::JoinPoints(lower, upper);
  }
}

// The lower and upper line from the groups; no lower line when there is no
// station or the lower group cannot be fitted. An upper group that cannot
// be fitted counts as empty.
std::optional<std::pair<Line, Line>> GroupLines(const StationGroup& lower, const StationGroup& upper,
                                                double lowerInversion) {
  const std::optional<Line> lowerFit = FitLine(lower);
  const std::optional<Line> upperFit = FitLine(upper);
  const int lowerCount = lower.n;
  const int upperCount = (upper.n > 1 && !upperFit) ? 0 : upper.n;
  if (lowerCount > 1 && !lowerFit) return std::nullopt;
  if (lowerCount == 0) {
    if (upperCount == 0) return std::nullopt;
    if (upperCount == 1) {
      const Line constant{upper.PointValue(), 0.0};
      return std::pair{constant, constant};
    }
    return std::pair{*upperFit, *upperFit};
  }
  if (lowerCount == 1) {
    if (upperCount > 1) {
      const Line joined = JoinAtLowerInversion(lower.PointAltitude(), lower.PointValue(), *upperFit, lowerInversion);
      return std::pair{joined, *upperFit};
    }
    const Line constant{lower.PointValue(), 0.0};
    return std::pair{constant, constant};
  }
  if (upperCount == 0) return std::pair{*lowerFit, *lowerFit};
  if (upperCount == 1) {
    const Line joined = JoinAtLowerInversion(upper.PointAltitude(), upper.PointValue(), *lowerFit, lowerInversion);
    return std::pair{*lowerFit, joined};
  }
  return std::pair{*lowerFit, *upperFit};
}

// The three layers from the lower and upper line. Where the lines cross
// within the tolerance of L..U, the crossing is h2 and the lower line runs
// from h1 = 0 up to it (constant below 0 m). Elsewhere h1 = L and h2 = U,
// and for L above 0 m the middle layer joins the lower line at L to the
// upper line at U.
void PlaceLayers(const Line& lowerLine, const Line& upperLine, const ElevationRegressionSettings& settings,
                 ElevationRegressionSet& set) {
  const double lowerInversion = settings.lowerInversion;
  const double upperInversion = settings.upperInversion;
  set.a1 = lowerLine.a;
  set.b1 = lowerLine.b;
  set.a2 = upperLine.a;
  set.b2 = upperLine.b;
  set.h2 = set.b2 != set.b1 ? (set.a2 - set.a1) / (set.b1 - set.b2) : lowerInversion;
  set.h1 = 0.0;
  if (set.h2 < lowerInversion - settings.tolerance || set.h2 > upperInversion + settings.tolerance) {
    set.h2 = upperInversion;
    set.h1 = lowerInversion;
    if (lowerInversion > 0.0) {
      set.a3 = set.a2;
      set.b3 = set.b2;
      set.b2 =
          (set.a3 + set.b3 * upperInversion - set.a1 - set.b1 * lowerInversion) / (upperInversion - lowerInversion);
      set.a2 = lowerInversion * (set.b1 - set.b2) + set.a1;
      return;
    }
  }
  set.a3 = set.a2;
  set.b3 = set.b2;
  set.a2 = set.a1;
  set.b2 = set.b1;
  set.b1 = 0.0;
}

// The upper line keeps its value at h2 and takes the given slope.
void ApplyUpperLapseRate(double upperLapseRate, ElevationRegressionSet& set) {
  if (upperLapseRate <= kLapseRateNotGiven) return;
  set.a3 = set.b3 * set.h2 + set.a3 - upperLapseRate * set.h2;
  set.b3 = upperLapseRate;
}

Line LayerLine(const ElevationRegressionSet& set, double z) {
  if (z > set.h2) return {set.a3, set.b3};
  if (set.h1 <= z) return {set.a2, set.b2};
  return {set.a1, set.b1};
}

double LayerValue(const ElevationRegressionSet& set, double z) {
  const Line line = LayerLine(set, z);
  return line.a + line.b * z;
}

// The least-squares plane r = c0 + cx X + cy Y through the residuals
// r = a1 + (v - m(z)) of the layers m at the stations' plain coordinates,
// solved by Cramer's rule. The coordinates are taken about their mean, so
// that map coordinates of millions of metres keep the determinants exact
// enough. Stations on (nearly) one straight line of the map determine no
// plane.
void FitResidualPlane(const StationSet& stations, double nodataBound, ElevationRegressionSet& set) {
  const double missing = -nodataBound - 1.0;
  set.c0 = set.cx = set.cy = missing;
  int n = 0;
  double meanX = 0.0, meanY = 0.0;
  for (int k = 1; k <= stations.count; ++k) {
    if (!IsValidStationValue(stations.value[k], nodataBound)) continue;
    ++n;
    meanX += stations.x[k];
    meanY += stations.y[k];
  }
  if (n <= kPlaneCoefficients) return;
  meanX /= n;
  meanY /= n;
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0, sr = 0.0, sxr = 0.0, syr = 0.0;
  for (int k = 1; k <= stations.count; ++k) {
    const double v = stations.value[k];
    if (!IsValidStationValue(v, nodataBound)) continue;
    const double x = stations.x[k] - meanX;
    const double y = stations.y[k] - meanY;
    const double r = set.a1 + (v - LayerValue(set, stations.altitude[k]));
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    sr += r;
    sxr += x * r;
    syr += y * r;
  }
  const Column3 first{static_cast<double>(n), sx, sy};
  const Column3 second{sx, sxx, sxy};
  const Column3 third{sy, sxy, syy};
  const Column3 rightHandSide{sr, sxr, syr};
  const double determinant = Determinant3(first, second, third);
  // det = n (Sxx Syy - Sxy^2) = n Sxx Syy (1 - rho^2), rho the correlation
  // of X and Y over the stations; |rho| = 1 on a straight line.
  if (determinant <= kCollinearMapPositions * n * sxx * syy) return;
  set.cx = Determinant3(first, rightHandSide, third) / determinant;
  set.cy = Determinant3(first, second, rightHandSide) / determinant;
  const double centredIntercept = (sr - set.cx * sx - set.cy * sy) / n;
  set.c0 = centredIntercept - set.cx * meanX - set.cy * meanY;
}

}  // namespace

ElevationRegressionSet ElevationRegressionSet::Missing(double nodataBound) {
  const double m = -nodataBound - 1.0;
  return {m, m, m, m, m, m, m, m, m, m, m};
}

ElevationRegressionSet ElevationRegressionSet::FromRecordOrder(std::span<const double, 11> values) {
  return {values[0], values[1], values[2], values[3], values[4], values[5],
          values[6], values[7], values[8], values[9], values[10]};
}

void CheckRegressionBounds(DiagnosticLog* log, double lower, double upper, const std::string& variableName) {
  if (lower > 0.0 && lower == upper) {
    FailWith(log, error_code::kControlFile,
             "FATAL: error in control file, lower and upper inversion of the elevation regression must differ (both ",
             lower, ") for interpolation of ", variableName);
  }
}

double RegressionValue(const ElevationRegressionSet& set, double nodataBound, double x, double y, double z) {
  if (!set.IsValid(nodataBound)) return -nodataBound - 1.0;
  const Line line = LayerLine(set, z);
  if (set.PlaneIsValid(nodataBound)) return set.c0 + set.cx * x + set.cy * y + (line.a - set.a1) + line.b * z;
  return line.a + line.b * z;
}

ElevationRegressionSet ElevationRegression(const StationSet& stations, const ElevationRegressionSettings& settings,
                                           double nodataBound) {
  StationGroup lower;
  StationGroup upper;
  FormGroups(stations, settings.lowerInversion, nodataBound, lower, upper);
  ShareBoundaryStations(stations, settings, nodataBound, lower, upper);
  CollapseCluster(lower, settings.clusterRange);
  CollapseCluster(upper, settings.clusterRange);
  JoinSinglePoints(lower, upper, settings.clusterRange);

  const auto lines = GroupLines(lower, upper, settings.lowerInversion);
  if (!lines) return ElevationRegressionSet::Missing(nodataBound);
  ElevationRegressionSet set;
  PlaceLayers(lines->first, lines->second, settings, set);
  ApplyUpperLapseRate(settings.upperLapseRate, set);
  FitResidualPlane(stations, nodataBound, set);
  return set;
}

double Determinant3(const Column3& p, const Column3& q, const Column3& r) {
  return p[0] * q[1] * r[2] + q[0] * r[1] * p[2] + r[0] * p[1] * q[2] - p[2] * q[1] * r[0] - q[2] * r[1] * p[0] -
         p[1] * r[2] * q[0];
}

}  // namespace tavrin
