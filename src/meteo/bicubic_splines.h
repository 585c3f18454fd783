#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/matrix.h"
#include "framework/memory_handling.h"
#include "meteo/spline_mesh.h"

// Bicubic spline of the station values of a mesh onto the model cells:
// natural cubic splines along the mesh columns give values on the rows of a
// regular internal grid, natural cubic splines along those rows give the
// values at the internal cells that model cells map to. Everything is in
// the rotated frame of the mesh.

namespace tavrin {

namespace error_code {
inline constexpr int kSplineAbscissae = 82;  // two equal abscissae inside a spline
}  // namespace error_code

// An end slope above this gives the natural end (second derivative 0).
inline constexpr double kNaturalSplineEnd = 1e30;

// What the spline object reads but does not own. The mesh, the cell
// coordinate grids (rotated, as the distance methods use them) and the zone
// grid must outlive the object.
struct SplineGridSettings {
  const StationMesh* mesh = nullptr;
  const Matrix* cellX = nullptr;
  const Matrix* cellY = nullptr;
  const Matrix* zoneGrid = nullptr;
  int modelRows = 0;
  int modelColumns = 0;
  double gridNodata = -9999.0;  // G
  double nodataBound = 9999.0;  // N: a station value below -N is missing
  double cellSize = 0.0;        // of the model grid
  double refinement = 1.0;      // internal cells per model cell along each axis
  // Average distance between mesh rows; spaces out mesh y coordinates that
  // are not above -9999.
  double spacingY = -9999.0;
  std::ostream* console = nullptr;  // receives the equal-abscissae message; standard output when null
};

// The covered part of the internal grid, inclusive; empty when first > last.
struct InternalRange {
  long first = 1;
  long last = 0;
  bool Empty() const { return first > last; }
  long Size() const { return Empty() ? 0 : last - first + 1; }
};

class TSplines : public memory_handling {
 public:
  TSplines(DiagnosticLog* log, const SplineGridSettings& settings);

  // Natural (end slope above 9.9e29) or clamped cubic spline through the
  // points lo..hi: fills y2[lo..hi] with the second derivatives. A single
  // point gets 0. Two equal neighbouring abscissae end the run with code 82.
  virtual void SplineSecondDerivatives(std::span<const double> x, std::span<const double> y, int lo, int hi,
                                       std::span<double> y2, double yp1, double ypn);
  // The spline through x[1..n] at t, hunting the bracket jlo..jhi from its
  // previous place. The fall-back where t lies outside x[1]..x[n] or an
  // ordinate of the bracket is below missingBelow; element n + 1 of y must
  // hold such a value. Equal bracket abscissae end the run with code 82.
  virtual double SplineValue(std::span<const double> x, std::span<const double> y, int& jlo, int& jhi,
                             std::span<const double> y2, double t, double missingBelow, double fallback, int n);
  // Second derivatives of every mesh column, run by run of valid values.
  virtual void ColumnSplines(const Matrix& values, Matrix& secondDerivatives);
  // The spline of the values at every model cell of the zone grid; the grid
  // nodata value where it has none.
  virtual void EvaluateSplines(const Matrix& values, const Matrix& secondDerivatives, Matrix& out);

  long InternalRows() const { return ny_; }
  long InternalColumns() const { return nx_; }
  InternalRange CoveredRows() const { return rows_; }
  InternalRange CoveredColumns() const { return columns_; }
  double InternalCellSize() const { return h_; }
  double OriginX() const { return x0_; }
  double OriginY() const { return y0_; }

 protected:
  virtual void FindCoveredRange();
  virtual void CopyToGrid(Matrix& out) const;
  virtual void MarkNeededCells();

 private:
  struct InternalCell {
    long row = 0;
    long column = 0;
  };
  // The internal cell a model cell maps to; false for cells outside the
  // zone grid, without coordinates or outside the internal grid.
  bool MapCell(int row, int column, InternalCell& cell) const;
  bool Covered(const InternalCell& cell) const;
  void ComputeExtents();
  // Mesh y of node (r, c); a coordinate not above -9999 is spaced out from
  // the south end of the column.
  double ColumnAbscissa(int r, int c) const;
  bool Valid(double value) const { return value >= -s_.nodataBound; }
  double Missing() const { return -s_.nodataBound - 1.0; }
  void SplineRuns(std::span<const double> x, std::span<const double> y, int n, std::span<double> y2);
  void EvaluateColumns(const Matrix& values, const Matrix& secondDerivatives);
  void EvaluateRows();
  [[noreturn]] void FailEqualAbscissae(double xlo, int jlo, double xhi, int jhi) const;
  std::int16_t& NeedFlag(long row, long column);

  SplineGridSettings s_;
  int nr_ = 0;
  int nc_ = 0;
  double h_ = 0.0;
  double x0_ = 0.0;
  double y0_ = 0.0;
  long ny_ = 0;
  long nx_ = 0;
  InternalRange rows_;
  InternalRange columns_;
  Matrix columnValue_;     // [g][c]: column spline at internal row g
  Matrix columnPosition_;  // [g][c]: x of mesh column c at internal row g
  Matrix internalValue_;   // covered range, row rows_.first and column columns_.first at [1][1]
  std::vector<std::int16_t> needed_;
  std::vector<double> abscissae_, ordinates_, derivatives_, recurrence_;
};

// Method 7 at one cell: the spline value, or the distance weighting of file
// 0 (fallback()) where the spline has none.
template <class Fallback>
double SplineCellValue(double spline, double gridNodata, Fallback&& fallback) {
  return spline == gridNodata ? fallback() : spline;
}

// Method 8 at one cell with elevation z [m]: spline of file 0 plus spline of
// file 1 times z; where either spline has no value, the distance weighting of
// file 0 plus that of file 1 times z (fallback(f) for file f). A missing part
// (below -N) makes the cell missing (-N - 1).
template <class Fallback>
double SplinesWithElevationCellValue(double spline0, double spline1, double z, double gridNodata, double nodataBound,
                                     Fallback&& fallback) {
  if (spline0 != gridNodata && spline1 != gridNodata) return spline1 * z + spline0;
  const double base = fallback(0);
  if (base < -nodataBound) return -nodataBound - 1.0;
  const double gradient = fallback(1);
  if (gradient < -nodataBound) return -nodataBound - 1.0;
  return gradient * z + base;
}

}  // namespace tavrin
