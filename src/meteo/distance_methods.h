#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "framework/calendar.h"
#include "framework/diagnostic_log.h"
#include "meteo/station_set.h"

// The station-distance methods of the interpolators: inverse distance
// weighting (plain and in the rotated frame of an anisotropy ellipse), the
// nearest station with and without a lapse rate, the scenario change of a
// cell, and the set-up of the rotated frame.
//
// A station value v is valid when v >= -N; every method returns the
// no-value marker -N - 1 where it has no value. The per-cell functions only
// read the stations and write into the caller's scratch (count + 1
// elements, one per thread), the row forms into the caller's work arrays,
// so that any number of threads may call them at once.

namespace tavrin {

namespace error_code {
inline constexpr int kAnisotropy = 54;  // anisotropy slope or ratio out of range
}  // namespace error_code

inline constexpr double kDegreesToRadians = 0.017453292519944444;
inline constexpr double kQuarterTurn = 1.570796326795;  // [rad]

// Weight codes: floor(1000 p). Exponents 2 and 1 avoid the power function.
inline constexpr int kInverseSquareWeight = 2000;
inline constexpr int kInverseDistanceWeight = 1000;

struct DistanceWeighting {
  double nodataBound = 0.0;  // N
  double power = 2.0;        // p
  int weightCode = kInverseSquareWeight;
  double maxDistance = 0.0;         // search radius D [map units]
  double maxDistanceSquared = 0.0;  // D * D
  double anisotropyRatio = 1.0;     // b/a of the ellipse, 0 < ratio <= 1
};

// The weighting settings of an exponent p, a radius D, a ratio and N.
DistanceWeighting MakeDistanceWeighting(double nodataBound, double power, double maxDistance, double anisotropyRatio);

// A row of cells for the row forms of the methods: count cells with their
// coordinates in x[0..count-1] and y[0..count-1]. The row forms take the
// stations in the outer loop and the cells in the inner one, so that the
// cells are computed several at once; every cell adds its stations in
// station order and gets exactly the value of the per-cell form. Their two
// work arrays (count elements each, the second receiving the values) are
// the caller's.
struct CellRow {
  const double* x = nullptr;
  const double* y = nullptr;
  std::size_t count = 0;
};

// Weighted mean of the valid stations within D of (x, y) in plain map
// coordinates, weights 1 / d^p; a station at the cell counts as 1 map unit
// away. -N - 1 when no valid station lies within D.
double IDW(const StationSet& stations, const DistanceWeighting& weighting, std::span<double> scratch, double x,
           double y);
// The same in the rotated frame: (x, y) are rotated cell coordinates and
// distances along the long axis are shortened by the ratio,
//     d2 = (ratio (X'_k - x))^2 + (Y'_k - y)^2.
double IDWAnisotropic(const StationSet& stations, const DistanceWeighting& weighting, std::span<double> scratch,
                      double x, double y);

// The vector instructions a row form may take: the widest the processor
// offers (four cells per division where it has AVX2), or the baseline two.
// Both give the same bits: the operations on every cell stay the same and
// no multiply and add are fused.
enum class RowVectors { kWidest, kBaseline };

// Row forms of IDW and IDWAnisotropic: values[c] for the cell c.
void IDWRow(const StationSet& stations, const DistanceWeighting& weighting, const CellRow& cells, double* weights,
            double* values, RowVectors vectors = RowVectors::kWidest);
void IDWAnisotropicRow(const StationSet& stations, const DistanceWeighting& weighting, const CellRow& cells,
                       double* weights, double* values, RowVectors vectors = RowVectors::kWidest);

// Value of the nearest valid station (no radius; ties: the later station).
double NearestStation(const StationSet& stations, double nodataBound, std::span<double> scratch, double x, double y);
void NearestStationRow(const StationSet& stations, double nodataBound, const CellRow& cells, double* distances,
                       double* values);
// The row form in two parts: the number of every cell's nearest valid
// station (0 when there is none), then the values from those numbers. The
// numbers depend only on which stations are valid and where they stand.
void NearestStationNumbersRow(const StationSet& stations, double nodataBound, const CellRow& cells, double* distances,
                              double* numbers);
void NearestStationValuesRow(const StationSet& stations, double nodataBound, const double* numbers, std::size_t count,
                             double* values);

// Lapse rates of the nearest-station method with elevation: lapseRate below
// the inversion height, upperLapseRate above it; an inversion height of
// -9998 or less means a single lapse rate. With pType a station value of 0
// stays 0 (no precipitation is not corrected).
struct LapseSettings {
  double lapseRate = 0.0;            // value change per metre
  double inversionHeight = -9999.0;  // [m]
  double upperLapseRate = -9999.0;   // value change per metre above the inversion
  bool pType = false;
};

// Value of the nearest valid station (ties: the earlier station) corrected
// from the station altitude to the cell elevation z [m].
double NearestStationLapse(const StationSet& stations, double nodataBound, double x, double y, double z,
                           const LapseSettings& lapse);
// Row form; elevations[c] is the elevation of the cell c.
void NearestStationLapseRow(const StationSet& stations, double nodataBound, const CellRow& cells,
                            const double* elevations, const LapseSettings& lapse, double* distances, double* values);
// Its two parts, as for NearestStationRow.
void NearestStationLapseNumbersRow(const StationSet& stations, double nodataBound, const CellRow& cells,
                                   double* distances, double* numbers);
void NearestStationLapseValuesRow(const StationSet& stations, double nodataBound, const double* numbers,
                                  const double* elevations, const LapseSettings& lapse, std::size_t count,
                                  double* values);

// Rotation of a point about the lower-left grid corner by -slope [rad], so
// that the long axis of the anisotropy ellipse runs along x.
struct RotatedPoint {
  double x = 0.0;
  double y = 0.0;
};
RotatedPoint RotatePoint(double x, double y, double xllcorner, double yllcorner, double slope);

// Checks slope (radians, -pi/2..pi/2) and ratio (0 < ratio <= 1); logs the
// FATAL entry and throws 54 otherwise.
void CheckAnisotropyParameters(DiagnosticLog* log, double slope, double ratio);
// Fills the rotated station coordinates when the ratio is below 1, clears
// them otherwise (the plain coordinates then serve).
void RotateStations(StationSet& stations, double xllcorner, double yllcorner, double slope, double ratio);

// Rows 1..SzenNum of the scenario table: column 1 x, 2 y, 3..14 the change of
// January..December, 15 the change of the current day. Row and column 0 stay
// unused.
using ScenarioRow = std::array<double, 16>;
using ScenarioTable = std::vector<ScenarioRow>;

// Column 15 of every row for the day of the month in month (1..12) from the
// monthly columns: days up to the 15th lie between the previous and this
// month, later days between this and the next month.
void SetScenarioDayValues(ScenarioTable& table, int day, int month, const calendar::MonthLengths& monthLengths);
// The day's change of the table row nearest to (x, y) (ties: the later
// row); 0 without rows or farther than sqrt(1e15) from every row.
double ScenarioTableValue(const ScenarioTable& table, double x, double y);

}  // namespace tavrin
