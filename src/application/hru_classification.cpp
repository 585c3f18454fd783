/*
 * Groups grid cells with equal keys into units and numbers the units from 1 in the order they are
 * met. ClassifyHrus builds the key from the class numbers of several grids, NumberHruStandardGrid
 * from the value already in the HRU grid. Both pass the key to HruNumbering, which returns the id
 * and records new units in the HruList. The first cell met becomes the master cell, so the
 * column-by-column scan order decides both ids and master cells.
 */
#include "application/hru_classification.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "framework/fatal_error.h"
#include "framework/model_error.h"

namespace tavrin {

namespace {

constexpr double kLargestClass = 9999.0;

// Appends the value to the key in the printf format; the buffer holds any
// finite double written without decimals (at most 309 digits and a sign).
template <std::size_t N>
void AppendFormatted(std::string& key, const char (&format)[N], double value) {
  std::array<char, 400> text{};
  const int length = std::snprintf(text.data(), text.size(), format, value);
  // snprintf returns the length it needed, which may exceed the buffer; the limit keeps the append
  // to the characters actually stored, without the terminator.
  if (length > 0) key.append(text.data(), std::min(static_cast<std::size_t>(length), text.size() - 1));
}

// The units found so far, looked up by key (a hash map: grids have
// millions of cells, a scan over the units would be quadratic).
class HruNumbering {
 public:
  explicit HruNumbering(HruList& hrus) : hrus_(hrus) {
    hrus_.units.clear();
    // A blank record fills index 0, so the list size is always the next id and units[id] is the
    // record of that unit.
    hrus_.units.push_back(HruRecord{});
  }

  struct Unit {
    std::uint64_t id;
    bool isNew;
  };

  // The unit of the key; a new key makes a unit whose master cell is (row, column).
  Unit UnitOf(const std::string& key, int row, int column) {
    const std::uint64_t next = hrus_.units.size();
    // A known key keeps its old id, and next goes unused. Map and list must grow together, or ids
    // and list positions would drift apart.
    const auto [entry, inserted] = ids_.try_emplace(key, next);
    if (inserted) hrus_.units.push_back(HruRecord{next, key, row, column});
    return Unit{entry->second, inserted};
  }

 private:
  HruList& hrus_;
  std::unordered_map<std::string, std::uint64_t> ids_;
};

void CheckClassWidths(DiagnosticLog* log, std::span<const HruClassificationGrid> grids) {
  for (const HruClassificationGrid& grid : grids) {
    // A width of 0 would make ClassOf divide by zero. Testing all grids up front ends the run
    // before any cell is changed.
    if (!(std::isfinite(grid.classWidth) && grid.classWidth > 0.0)) {
      FailWith(log, error_code::kControlFile, "FATAL: error in control file, [SpinUp]: the class width ",
               grid.classWidth, " of grid ", grid.name, " must be a number greater than 0");
    }
  }
}

bool ClassifiesRoot(std::string_view method) { return method.find("sqrt") != std::string_view::npos; }

class HruClassifier {
 public:
  HruClassifier(DiagnosticLog* log, std::span<const HruClassificationGrid> grids, const Matrix& zoneGrid,
                const Matrix* mpiRegions, int instanceNumber, double nodata)
      : log_(log), grids_(grids), zone_(zoneGrid), regions_(mpiRegions), instance_(instanceNumber), nodata_(nodata) {}

  // The key of the cell; false when the cell is not classified.
  bool KeyOf(int i, int j, std::string& key) const {
    key.clear();
    // The first grid decides whether a cell takes part at all: nodata there leaves it
    // unclassified.
    if (grids_.empty() || (*grids_[0].grid)[i][j] == nodata_ || !InThisInstance(i, j)) return false;
    for (const HruClassificationGrid& grid : grids_) {
      const double value = (*grid.grid)[i][j];
      // Nodata in a later grid cuts the key short instead of dropping the cell, so such cells
      // share a unit only with cells cut at the same grid.
      if (value == nodata_) break;
      // The apostrophe closes each class number so that neighbours cannot run together: classes 3
      // and 12 give "0003'0012'".
      AppendFormatted(key, "%04.0lf'", ClassOf(grid, value, i, j));
    }
    return true;
  }

 private:
  bool InThisInstance(int i, int j) const {
    if (zone_[i][j] == nodata_) return false;
    // Without a region grid, each cell inside the zone grid belongs to this instance.
    return regions_ == nullptr || (*regions_)[i][j] == instance_;
  }

  // class = floor(v / width), v = sqrt(|value|) with the sqrt method; +0.0
  // makes a class of -0 the class 0.
  double ClassOf(const HruClassificationGrid& grid, double value, int i, int j) const {
    const double v = ClassifiesRoot(grid.method) ? std::sqrt(std::fabs(value)) : value;
    // With width 4, a value of 30 gives floor(7.5) = 7; with the sqrt method and width 2, -25
    // gives floor(5 / 2) = 2. A class of -0 would print with a minus sign and so split class 0
    // into two keys.
    const double classNumber = std::floor(v / grid.classWidth) + 0.0;
    // Only the upper end is limited: class 9999 still passes, and so do negative classes.
    if (!std::isfinite(classNumber) || classNumber > kLargestClass) {
      FailWith(log_, error_code::kTooManyHruClasses, "FATAL: Creating HRUs resulted in a re-classify result of ",
               classNumber, " for grid ", grid.name, " at row=", i, " and col=", j,
               ". Only 10'000 Classes are allowed for each grid. Choose a larger class width or use lg2 spacing to "
               "reduce the amount of HRUs.");
    }
    return classNumber;
  }

  DiagnosticLog* log_;
  std::span<const HruClassificationGrid> grids_;
  const Matrix& zone_;
  const Matrix* regions_;
  double instance_;
  double nodata_;
};

}  // namespace

void ClassifyHrus(DiagnosticLog* log, std::span<const HruClassificationGrid> grids, const Matrix& zoneGrid,
                  const Matrix* mpiRegions, int instanceNumber, int ncols, int nrows, double nodata, Matrix& hruGrid,
                  Matrix& masterGrid, HruList& hrus) {
  CheckClassWidths(log, grids);
  const HruClassifier classifier(log, grids, zoneGrid, mpiRegions, instanceNumber, nodata);
  HruNumbering numbering(hrus);
  std::string key;
  for (int j = 1; j <= ncols; ++j) {
    for (int i = 1; i <= nrows; ++i) {
      // Both grids start from nodata, so a skipped cell stays nodata in each, and a later cell of
      // a known unit stays nodata in the master grid.
      hruGrid[i][j] = nodata;
      masterGrid[i][j] = nodata;
      if (!classifier.KeyOf(i, j, key)) continue;
      const HruNumbering::Unit unit = numbering.UnitOf(key, i, j);
      hruGrid[i][j] = static_cast<double>(unit.id);
      if (unit.isNew) masterGrid[i][j] = static_cast<double>(unit.id);
    }
  }
}

void NumberHruStandardGrid(Matrix& hruGrid, Matrix& masterGrid, int ncols, int nrows, double nodata, HruList& hrus) {
  HruNumbering numbering(hrus);
  std::string key;
  for (int j = 1; j <= ncols; ++j) {
    for (int i = 1; i <= nrows; ++i) {
      masterGrid[i][j] = nodata;
      key.clear();
      // Printed without decimals, so values that round to the same whole number share a unit: 7,
      // 3, 7 become 1, 2, 1.
      AppendFormatted(key, "%0.lf", hruGrid[i][j]);
      const HruNumbering::Unit unit = numbering.UnitOf(key, i, j);
      // Overwrites the value the key was made from; each cell is visited once, so a new id is
      // never read back as input.
      hruGrid[i][j] = static_cast<double>(unit.id);
      if (unit.isNew) masterGrid[i][j] = static_cast<double>(unit.id);
    }
  }
}

}  // namespace tavrin
