#include "meteo/bicubic_splines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>

#include "framework/fatal_error.h"
#include "framework/model_error.h"

namespace tavrin {

namespace {

// Mesh coordinates not above this are spaced out from the column's south end.
constexpr double kMissingCoordinate = -9999.0;
// Cells and coordinates count when they lie clearly above the grid nodata.
constexpr double kNodataMargin = 0.01;
// More internal cells along one axis than this cannot be held.
constexpr double kMaxInternalCells = 1e7;

std::size_t At(long index) { return static_cast<std::size_t>(index); }

}  // namespace

TSplines::TSplines(DiagnosticLog* log, const SplineGridSettings& settings) : s_(settings) {
  log_ = log;
  moduleName_ = "TSplines";
  nr_ = s_.mesh->rows;
  nc_ = s_.mesh->columns;
  h_ = s_.cellSize / s_.refinement;
  ComputeExtents();
  FindCoveredRange();
  if (rows_.Empty() || columns_.Empty()) return;  // no cell maps onto the mesh: every cell falls back
  internalValue_ = matrix(1, rows_.Size(), 1, columns_.Size());
  needed_.assign(At(rows_.Size() * columns_.Size()), 0);
  MarkNeededCells();
  columnValue_ = matrix(1, ny_ + 2, 1, nc_ + 2);
  columnPosition_ = matrix(1, ny_ + 2, 1, nc_ + 2);
  const std::size_t work = At(std::max(nr_, nc_) + 2);
  abscissae_.assign(work, 0.0);
  ordinates_.assign(work, 0.0);
  derivatives_.assign(work, 0.0);
  recurrence_.assign(work, 0.0);
}

// Internal cells h apart span the mesh: ny = (long) ((ymax - ymin) / h +
// 0.49999) + 1, and nx the same along x. A mesh without nodes or with its
// extreme columns (rows) crossed spans none.
void TSplines::ComputeExtents() {
  ny_ = nx_ = 0;
  if (s_.mesh->Empty() || !(h_ > 0.0) || !std::isfinite(h_)) return;
  const Matrix& x = s_.mesh->x;
  const Matrix& y = s_.mesh->y;
  double xmin = x[1][1], xmax = x[1][nc_];
  for (int r = 1; r <= nr_; ++r) {
    xmin = std::min(xmin, x[r][1]);
    xmax = std::max(xmax, x[r][nc_]);
  }
  double ymin = y[nr_][1], ymax = y[1][1];
  for (int c = 1; c <= nc_; ++c) {
    ymin = std::min(ymin, y[nr_][c]);
    ymax = std::max(ymax, y[1][c]);
  }
  x0_ = xmin;
  y0_ = ymin;
  const auto count = [this](double extent) -> long {
    const double cells = extent / h_ + 0.49999;
    if (!(cells > -1.0)) return 0;  // crossed extremes, or not a number
    if (cells > kMaxInternalCells) {
      FailWith(log_, error_code::kStationMesh, "FATAL: the station mesh spans too many internal spline cells: ", extent,
               " m at a cell size of ", h_, " m");
    }
    return static_cast<long>(cells) + 1;
  };
  ny_ = count(ymax - ymin);
  nx_ = count(xmax - xmin);
  if (ny_ == 0 || nx_ == 0) ny_ = nx_ = 0;
}

// Internal row ri = ny - (int) ((Y - y0) / h + 0.4999), internal column
// ci = (int) ((X - x0) / h) + 1; both truncate towards zero.
bool TSplines::MapCell(int row, int column, InternalCell& cell) const {
  const double floor = s_.gridNodata + kNodataMargin;
  if (ny_ == 0 || !((*s_.zoneGrid)[row][column] > floor)) return false;
  const double x = (*s_.cellX)[row][column];
  const double y = (*s_.cellY)[row][column];
  if (!(x > floor && y > floor)) return false;
  const double ri = static_cast<double>(ny_) - std::trunc((y - y0_) / h_ + 0.4999);
  const double ci = std::trunc((x - x0_) / h_) + 1.0;
  if (!(ri >= 1.0 && ri <= static_cast<double>(ny_) && ci >= 1.0 && ci <= static_cast<double>(nx_))) return false;
  cell.row = static_cast<long>(ri);
  cell.column = static_cast<long>(ci);
  return true;
}

bool TSplines::Covered(const InternalCell& cell) const {
  return cell.row >= rows_.first && cell.row <= rows_.last && cell.column >= columns_.first &&
         cell.column <= columns_.last;
}

// The internal cells that model cells map to, widened by one on each side
// within the internal grid; empty when no cell maps.
void TSplines::FindCoveredRange() {
  rows_ = InternalRange{ny_, 1};
  columns_ = InternalRange{nx_, 1};
  bool anyMapped = false;
  InternalCell cell;
  for (int i = 1; i <= s_.modelRows; ++i) {
    for (int j = 1; j <= s_.modelColumns; ++j) {
      if (!MapCell(i, j, cell)) continue;
      anyMapped = true;
      rows_.first = std::min(rows_.first, cell.row);
      rows_.last = std::max(rows_.last, cell.row);
      columns_.first = std::min(columns_.first, cell.column);
      columns_.last = std::max(columns_.last, cell.column);
    }
  }
  if (!anyMapped) {
    rows_ = columns_ = InternalRange{};
    return;
  }
  if (columns_.first > 1) --columns_.first;
  if (columns_.last < nx_) ++columns_.last;
  if (rows_.first > 1) --rows_.first;
  if (rows_.last < ny_) ++rows_.last;
}

std::int16_t& TSplines::NeedFlag(long row, long column) {
  return needed_[At((row - rows_.first) * columns_.Size() + (column - columns_.first))];
}

void TSplines::MarkNeededCells() {
  InternalCell cell;
  for (int i = 1; i <= s_.modelRows; ++i) {
    for (int j = 1; j <= s_.modelColumns; ++j) {
      if (MapCell(i, j, cell) && Covered(cell)) NeedFlag(cell.row, cell.column) = 1;
    }
  }
}

double TSplines::ColumnAbscissa(int r, int c) const {
  const double y = s_.mesh->y[r][c];
  if (y > kMissingCoordinate) return y;
  return s_.mesh->y[nr_][1] + static_cast<double>(nr_ - r) * s_.spacingY;
}

void TSplines::FailEqualAbscissae(double xlo, int jlo, double xhi, int jhi) const {
  std::ostream& console = s_.console != nullptr ? *s_.console : std::cout;
  console << "The two input coordinates " << xlo << " (index " << jlo << ") \n"
          << "and " << xhi << " (index " << jhi << ") for the 1-D-Splineevaluation are the same!" << std::endl;
  throw ModelError{error_code::kSplineAbscissae};
}

// The tridiagonal recurrence of the cubic spline: with h_i = x[i+1] - x[i],
// h_{i-1} y2[i-1] + 2 (h_{i-1} + h_i) y2[i] + h_i y2[i+1]
//     = 6 ((y[i+1] - y[i]) / h_i - (y[i] - y[i-1]) / h_{i-1}),
// closed by y2 = 0 (natural) or by the first derivative at an end (clamped).
void TSplines::SplineSecondDerivatives(std::span<const double> x, std::span<const double> y, int lo, int hi,
                                       std::span<double> y2, double yp1, double ypn) {
  if (hi <= lo) {
    if (hi == lo) y2[At(lo)] = 0.0;
    return;
  }
  for (int i = lo; i < hi; ++i) {
    if (x[At(i + 1)] == x[At(i)]) FailEqualAbscissae(x[At(i)], i, x[At(i + 1)], i + 1);
  }
  if (recurrence_.size() < At(hi + 1)) recurrence_.resize(At(hi + 1));
  std::vector<double>& u = recurrence_;
  const auto i0 = At(lo);
  if (yp1 > 9.9e29) {
    y2[i0] = u[i0] = 0.0;
  } else {
    const double dx = x[i0 + 1] - x[i0];
    y2[i0] = -0.5;
    u[i0] = (3.0 / dx) * ((y[i0 + 1] - y[i0]) / dx - yp1);
  }
  for (auto i = i0 + 1; i < At(hi); ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    const double slopeChange = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0 * slopeChange / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  const auto n = At(hi);
  double qn = 0.0;
  double un = 0.0;
  if (!(ypn > 9.9e29)) {
    const double dx = x[n] - x[n - 1];
    qn = 0.5;
    un = (3.0 / dx) * (ypn - (y[n] - y[n - 1]) / dx);
  }
  y2[n] = (un - qn * u[n - 1]) / (qn * y2[n - 1] + 1.0);
  for (auto k = n; k-- > i0;) y2[k] = y2[k] * y2[k + 1] + u[k];
}

// With d = x[jhi] - x[jlo], a = (x[jhi] - t) / d and b = (t - x[jlo]) / d:
// value = a y[jlo] + b y[jhi] + ((a^3 - a) y2[jlo] + (b^3 - b) y2[jhi]) d^2 / 6.
double TSplines::SplineValue(std::span<const double> x, std::span<const double> y, int& jlo, int& jhi,
                             std::span<const double> y2, double t, double missingBelow, double fallback, int n) {
  if (jlo < 1 || jlo > n) jlo = 1;
  while (jlo >= 1 && x[At(jlo)] > t) --jlo;
  if (jlo >= 1) {
    while (jlo < n && x[At(jlo + 1)] <= t) ++jlo;
  }
  jhi = jlo + 1;
  while (jhi <= n && t > x[At(jhi)]) ++jhi;
  if (!(jlo > 0 && jlo <= n && jhi > 1 && jhi <= n + 1)) return fallback;
  const double ylo = y[At(jlo)];
  const double yhi = y[At(jhi)];
  if (!(ylo >= missingBelow && yhi >= missingBelow)) return fallback;
  const double d = x[At(jhi)] - x[At(jlo)];
  if (d == 0.0) FailEqualAbscissae(x[At(jlo)], jlo, x[At(jhi)], jhi);
  const double a = (x[At(jhi)] - t) / d;
  const double b = (t - x[At(jlo)]) / d;
  return a * ylo + b * yhi + ((a * a * a - a) * y2[At(jlo)] + (b * b * b - b) * y2[At(jhi)]) * d * d / 6.0;
}

// Second derivatives of the natural splines through the runs of valid
// values of x[1..n], y[1..n]; outside the runs y2 is the grid nodata value.
void TSplines::SplineRuns(std::span<const double> x, std::span<const double> y, int n, std::span<double> y2) {
  for (int r = 1; r <= n;) {
    if (!Valid(y[At(r)])) {
      y2[At(r)] = s_.gridNodata;
      ++r;
      continue;
    }
    const int first = r;
    while (r <= n && Valid(y[At(r)])) ++r;
    SplineSecondDerivatives(x, y, first, r - 1, y2, kNaturalSplineEnd, kNaturalSplineEnd);
  }
}

void TSplines::ColumnSplines(const Matrix& values, Matrix& secondDerivatives) {
  if (abscissae_.empty()) return;  // nothing to evaluate
  for (int c = 1; c <= nc_; ++c) {
    for (int r = 1; r <= nr_; ++r) {
      abscissae_[At(r)] = ColumnAbscissa(r, c);
      ordinates_[At(r)] = values[r][c];
    }
    SplineRuns(abscissae_, ordinates_, nr_, derivatives_);
    for (int r = 1; r <= nr_; ++r) secondDerivatives[r][c] = derivatives_[At(r)];
  }
}

// Every internal row g lies at y = y0 + (ny - g) h. Each mesh column is
// splined at these y, and its x there is interpolated linearly between the
// two mesh rows around y (the cursor moves at most one row south per
// internal row).
void TSplines::EvaluateColumns(const Matrix& values, const Matrix& secondDerivatives) {
  const Matrix& meshX = s_.mesh->x;
  for (int c = 1; c <= nc_; ++c) {
    for (int j = 0; j < nr_; ++j) {
      const int r = nr_ - j;
      abscissae_[At(j + 1)] = ColumnAbscissa(r, c);
      ordinates_[At(j + 1)] = values[r][c];
      derivatives_[At(j + 1)] = secondDerivatives[r][c];
    }
    abscissae_[At(nr_ + 1)] = s_.gridNodata;
    ordinates_[At(nr_ + 1)] = Missing();
    derivatives_[At(nr_ + 1)] = s_.gridNodata;
    int jlo = 1;
    int jhi = 1;
    int cursor = 2;
    for (long g = 1; g <= ny_; ++g) {
      const double y = y0_ + static_cast<double>(ny_ - g) * h_;
      double x = meshX[1][c];
      if (nr_ > 1) {
        if (cursor < nr_ && y < ColumnAbscissa(cursor, c)) ++cursor;
        const double yNorth = ColumnAbscissa(cursor - 1, c);
        const double ySouth = ColumnAbscissa(cursor, c);
        const double xNorth = meshX[cursor - 1][c];
        x = ySouth == yNorth ? xNorth : xNorth + (meshX[cursor][c] - xNorth) * (y - yNorth) / (ySouth - yNorth);
      }
      columnPosition_[g][c] = x;
      columnValue_[g][c] =
          SplineValue(abscissae_, ordinates_, jlo, jhi, derivatives_, y, -s_.nodataBound, Missing(), nr_);
    }
  }
}

// The row splines through the column values, evaluated at x0 + (k + 1) h
// for every needed internal column k.
void TSplines::EvaluateRows() {
  for (long d = rows_.first; d <= rows_.last; ++d) {
    for (int c = 1; c <= nc_; ++c) {
      abscissae_[At(c)] = columnPosition_[d][c];
      ordinates_[At(c)] = columnValue_[d][c];
    }
    SplineRuns(abscissae_, ordinates_, nc_, derivatives_);
    abscissae_[At(nc_ + 1)] = s_.gridNodata;
    ordinates_[At(nc_ + 1)] = Missing();
    derivatives_[At(nc_ + 1)] = s_.gridNodata;
    int jlo = 1;
    int jhi = 1;
    for (long k = columns_.first; k <= columns_.last; ++k) {
      if (NeedFlag(d, k) == 0) continue;
      const double t = x0_ + static_cast<double>(k + 1) * h_;
      internalValue_[d - rows_.first + 1][k - columns_.first + 1] =
          SplineValue(abscissae_, ordinates_, jlo, jhi, derivatives_, t, -s_.nodataBound, s_.gridNodata, nc_);
    }
  }
}

void TSplines::CopyToGrid(Matrix& out) const {
  InternalCell cell;
  for (int i = 1; i <= s_.modelRows; ++i) {
    for (int j = 1; j <= s_.modelColumns; ++j) {
      out[i][j] = s_.gridNodata;
      if (MapCell(i, j, cell) && Covered(cell)) {
        out[i][j] = internalValue_[cell.row - rows_.first + 1][cell.column - columns_.first + 1];
      }
    }
  }
}

void TSplines::EvaluateSplines(const Matrix& values, const Matrix& secondDerivatives, Matrix& out) {
  if (!rows_.Empty() && !columns_.Empty()) {
    EvaluateColumns(values, secondDerivatives);
    EvaluateRows();
  }
  CopyToGrid(out);
}

}  // namespace tavrin
