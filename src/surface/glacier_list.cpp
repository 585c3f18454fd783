/*
 * Keeps one record per glacier code and holds its area, volume and elevation bands in step with
 * the grids of fractions and codes. BuildGlacierList gathers the records first;
 * InitializeVolumesAndBands then derives volumes from their areas and fills the bands, so it has
 * to come second. The bands store pointers into the fraction and code grids, which must not be
 * reallocated while the bands are in use. When the grids have changed, UpdateGlacierGrids refills
 * the bands, and UpdateGlacierList passes the mass balance of lost ice on to the remaining cells.
 */
#include "surface/glacier_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "framework/fatal_error.h"

namespace tavrin::glacier {

// Volume is scaling * area ^ exponent. With scaling 30, exponent 1.5 and area 4 the result is 30 *
// 8 = 240. The area is raised to its minimum in the record itself, so a vanished glacier keeps a
// small area.
void VolumeFromArea(GlacierRecord& record) {
  if (record.area <= kMinimumArea) record.area = kMinimumArea;
  record.volume = record.scaling * std::pow(record.area, record.exponent);
}

// Inverse of VolumeFromArea: 240 / 30 = 8, and 8 ^ (1 / 1.5) = 4. Scaling and exponent must not be
// 0.
void AreaFromVolume(GlacierRecord& record) {
  if (record.volume <= kMinimumVolume) record.volume = kMinimumVolume;
  record.area = std::pow(record.volume / record.scaling, 1.0 / record.exponent);
}

void ReferenceAreaFromReferenceVolume(GlacierRecord& record) {
  if (record.referenceVolume <= kMinimumVolume) record.referenceVolume = kMinimumVolume;
  record.referenceArea = std::pow(record.referenceVolume / record.scaling, 1.0 / record.exponent);
}

void BuildElevationBands(GlacierRecord& record) {
  record.bands.clear();
  record.bandCellCount = 0;
  if (record.bandCount < 1) return;
  // From 2000 to 3000 with 5 bands the width is 200 and the first band covers 2000 to 2200.
  const double width = (record.highest - record.lowest) / record.bandCount;
  record.bands.resize(static_cast<std::size_t>(record.bandCount));
  for (int i = 0; i < record.bandCount; ++i) {
    ElevationBand& band = record.bands[static_cast<std::size_t>(i)];
    // Limits are computed from the lowest point and not by adding up widths, so the upper limit of
    // a band equals the lower limit of the next exactly and no gap arises.
    band.lower = record.lowest + i * width;
    band.upper = record.lowest + (i + 1) * width;
    band.width = width;
  }
}

void AddCellToBand(GlacierRecord& record, double* fraction, double* code, double elevation) {
  const std::size_t count = record.bands.size();
  for (std::size_t i = 0; i < count; ++i) {
    ElevationBand& band = record.bands[i];
    const bool inside = band.lower <= elevation && elevation < band.upper;
    // The bands are open at the top, so a cell exactly at the highest elevation would fit none.
    // The two outer bands also take cells beyond the range, which occur because BuildGlacierList
    // can leave cells with firn out of it.
    const bool aboveTop = i + 1 == count && elevation >= record.highest;
    const bool belowBottom = i == 0 && elevation <= record.lowest;
    if (!inside && !aboveTop && !belowBottom) continue;
    ++band.cellCount;
    // The three vectors run in parallel: one index must mean the same cell in each of them.
    band.fractions.push_back(fraction);
    band.codes.push_back(code);
    band.exhausted.push_back(0);
    ++record.bandCellCount;
    return;
  }
}

// Removes the cells but keeps the bands and their limits, so they can be filled again without
// BuildElevationBands.
void EmptyBands(GlacierRecord& record) {
  for (ElevationBand& band : record.bands) {
    band.cellCount = 0;
    band.fractions.clear();
    band.codes.clear();
    band.exhausted.clear();
  }
  record.bandCellCount = 0;
}

GlacierList::GlacierList(const GlacierGrids& grids, const GlacierDomain& domain, const GlacierListSettings& settings,
                         DiagnosticLog* log)
    : grids_(grids), domain_(domain), settings_(settings), log_(log) {}

// Cuts the span to the grid. A row without an entry is taken in full, and a span with first above
// last gives an empty loop.
RowSpan GlacierList::ColumnsOfRow(int row) const {
  RowSpan span{1, domain_.columns};
  const std::vector<RowSpan>* spans = domain_.rowSpans;
  if (spans != nullptr && static_cast<std::size_t>(row) < spans->size()) span = (*spans)[static_cast<std::size_t>(row)];
  return RowSpan{std::max(span.first, 1), std::min(span.last, domain_.columns)};
}

bool GlacierList::IsDomainCell(int row, int column) const {
  return (*grids_.soilZones)[row][column] != domain_.nodata;
}

double GlacierList::FirnTotal(int row, int column) const {
  return grids_.firnTotal == nullptr ? 0.0 : (*grids_.firnTotal)[row][column];
}

int GlacierList::PositionOfCode(int code) const {
  const auto found = positions_.find(code);
  return found == positions_.end() ? -1 : found->second;
}

// The pointer goes into records_ and is valid only until the list grows or is rebuilt.
GlacierRecord* GlacierList::RecordOfCode(int code) {
  const int position = PositionOfCode(code);
  return position < 0 ? nullptr : &records_[static_cast<std::size_t>(position)];
}

int GlacierCodeOf(double cellCode) {
  // The negated test also rejects NaN, and the upper limit is tested before the cast because
  // converting a value too large for int is undefined. Fractions are cut off: 7.9 gives 7.
  if (!(cellCode >= 0.0) || cellCode >= static_cast<double>(std::numeric_limits<int>::max())) return -1;
  return static_cast<int>(cellCode);
}

bool GlacierList::Selects(int selection, double cellCode) const {
  const int code = GlacierCodeOf(cellCode);
  if (code < 0 || PositionOfCode(code) < 0) return false;
  return selection == kAllGlaciers || selection == code;
}

void GlacierList::FailTwoSubbasins(const GlacierRecord& record, int row, int column) const {
  FailWith(log_, error_code::kGlacierInTwoSubbasins,
           "FATAL: \n\n=======================================\n"
           "!!!! ERROR !!!! \n\n"
           "glacier ",
           record.code,
           " is located in more than one subbasin:\n"
           "First cell was found in subbasin ",
           record.subbasin,
           ",\n"
           "whereas the cell in row ",
           row, " and col ", column, " belongs to subbasin ", (*grids_.soilZones)[row][column],
           ".\nPlease make sure that each single glacier belongs to one specific subbasin only.");
}

void GlacierList::TakeCellIntoList(int row, int column) {
  const int code = GlacierCodeOf((*grids_.codes)[row][column]);
  const double zone = (*grids_.soilZones)[row][column];
  // The position is the size before the push below, which is just where the new record will stand;
  // the two steps belong together.
  auto [slot, isNew] = positions_.try_emplace(code, static_cast<int>(records_.size()));
  if (isNew) {
    GlacierRecord record;
    record.code = code;
    record.cellSize = domain_.cellSize;
    record.scaling = settings_.VAscaling;
    record.exponent = settings_.VAexponent;
    record.bandCount = settings_.numElevBands;
    record.extraWeightBand0 = settings_.extraWeightFactorBand0;
    record.subbasin = static_cast<int>(zone);
    records_.push_back(record);
  }
  GlacierRecord& record = records_[static_cast<std::size_t>(slot->second)];
  // The first cell found fixes the subbasin, and any later cell of the glacier has to agree.
  if (zone != static_cast<double>(record.subbasin)) FailTwoSubbasins(record, row, column);
  // The range is taken from firn-free cells only.
  CountCellInRecord(record, row, column, FirnTotal(row, column) == 0.0);
}

// Adds the cell to the record's count and area; it widens the elevation
// range when it is the first cell or when widensRange.
void GlacierList::CountCellInRecord(GlacierRecord& record, int row, int column, bool widensRange) const {
  const double elevation = (*grids_.elevation)[row][column];
  const bool first = record.cellCount == 0;
  ++record.cellCount;
  // A half covered cell of 100 m adds 100 * 100 * 0.5 square metres, that is 0.005 square
  // kilometres.
  record.area += record.cellSize * record.cellSize * (*grids_.fraction)[row][column] / kSquareMetresPerSquareKilometre;
  if (first) {
    record.lowest = record.highest = elevation;
  } else if (elevation > record.highest) {
    if (widensRange) record.highest = elevation;
  } else if (elevation < record.lowest) {
    if (widensRange) record.lowest = elevation;
  }
}

void GlacierList::BuildGlacierList() {
  records_.clear();
  positions_.clear();
  ForEachDomainCell([&](int i, int j) {
    const double code = (*grids_.codes)[i][j];
    // Code 0 is left out here, so it gets no record and Selects later rejects it.
    if ((*grids_.fraction)[i][j] > 0.0 && code > 0.0 && GlacierCodeOf(code) >= 0) TakeCellIntoList(i, j);
  });
}

void GlacierList::InitializeVolumesAndBands() {
  for (GlacierRecord& record : records_) {
    VolumeFromArea(record);
    record.referenceVolume = record.volume;
    // Goes through the inverse relation, so the reference area matches the reference volume even
    // where a minimum took effect.
    ReferenceAreaFromReferenceVolume(record);
    BuildElevationBands(record);
  }
  UpdateGlacierGrids(kAllGlaciers);
}

// Adds to the count and area already in the record, so these must be 0 beforehand for a fresh
// count. A zero count also restarts the elevation range, which here is widened by cells with firn
// too.
void GlacierList::CountGlacierCells(int code) {
  ForEachDomainCell([&](int i, int j) {
    const double cellCode = (*grids_.codes)[i][j];
    if (!(cellCode >= 0.0) || !Selects(code, cellCode)) return;
    CountCellInRecord(*RecordOfCode(GlacierCodeOf(cellCode)), i, j, true);
  });
}

// Compares the codes of the four direct neighbours. The edge of the grid alone does not make a
// cell a border cell.
bool GlacierList::IsBorderCell(int row, int column) const {
  const Matrix& codes = *grids_.codes;
  const double own = codes[row][column];
  if (row > 1 && codes[row - 1][column] != own) return true;
  if (column > 1 && codes[row][column - 1] != own) return true;
  if (row < domain_.rows && codes[row + 1][column] != own) return true;
  if (column < domain_.columns && codes[row][column + 1] != own) return true;
  return false;
}

void GlacierList::FillBandsFirstScan(int selection) {
  Matrix& fraction = *grids_.fraction;
  Matrix& codes = *grids_.codes;
  ForEachDomainCell([&](int i, int j) {
    const double f = fraction[i][j];
    const double code = codes[i][j];
    if (!(f > 0.0) || !(code > 0.0) || FirnTotal(i, j) > 0.0 || !Selects(selection, code)) return;
    // Full cells inside the glacier are left out; only margin cells and partly covered ones go
    // into the bands.
    if (!IsBorderCell(i, j) && !(f < 1.0)) return;
    AddCellToBand(*RecordOfCode(GlacierCodeOf(code)), &fraction[i][j], &codes[i][j], (*grids_.elevation)[i][j]);
  });
}

// A glacier without a firn-free changeable cell takes its margin and partly
// covered cells whatever their firn.
void GlacierList::FillBandsSecondScan(GlacierRecord& record) {
  Matrix& fraction = *grids_.fraction;
  Matrix& codes = *grids_.codes;
  ForEachDomainCell([&](int i, int j) {
    const double code = codes[i][j];
    if (!(code > 0.0) || GlacierCodeOf(code) != record.code) return;
    const double f = fraction[i][j];
    // Unlike the first scan this also admits cells with fraction 0 that still carry the code.
    if (!IsBorderCell(i, j) && !(f >= 0.0 && f < 1.0)) return;
    AddCellToBand(record, &fraction[i][j], &codes[i][j], (*grids_.elevation)[i][j]);
  });
}

void GlacierList::UpdateGlacierGrids(int code) {
  // The bands are emptied first, since a refill would otherwise enter the same cells twice.
  for (GlacierRecord& record : records_) {
    if (code == kAllGlaciers || code == record.code) EmptyBands(record);
  }
  FillBandsFirstScan(code);
  for (GlacierRecord& record : records_) {
    if ((code == kAllGlaciers || code == record.code) && record.bandCellCount == 0) FillBandsSecondScan(record);
  }
}

// Sums the balance lost with the ice, then spreads it evenly over the rest. A cell shrinking from
// 0.8 to 0.5 with balance -1000 gives -300; with remaining fractions of 3 in total, each cell gets
// -100. The old grids must still hold the state before the change.
void GlacierList::UpdateGlacierList(int code) {
  for (GlacierRecord& record : records_) {
    if (code != kAllGlaciers && code != record.code) continue;
    record.lostMassBalance = 0.0;
    record.remainingFraction = 0.0;
  }
  const Matrix& fraction = *grids_.fraction;
  const Matrix& codes = *grids_.codes;
  const Matrix& fractionOld = *grids_.fractionOld;
  const Matrix& codesOld = *grids_.codesOld;
  Matrix& balance = *grids_.massBalance;
  ForEachDomainCell([&](int i, int j) {
    const double oldCode = codesOld[i][j];
    if (!(oldCode >= 0.0) || !Selects(code, oldCode)) return;
    GlacierRecord& record = *RecordOfCode(GlacierCodeOf(oldCode));
    if (codes[i][j] == oldCode) {
      record.lostMassBalance += (fractionOld[i][j] - fraction[i][j]) * balance[i][j];
    } else {
      // The cell has left this glacier, so its whole former fraction counts as lost.
      record.lostMassBalance += balance[i][j] * fractionOld[i][j];
    }
  });
  ForEachDomainCell([&](int i, int j) {
    const double cellCode = codes[i][j];
    if (!(cellCode >= 0.0) || !Selects(code, cellCode)) return;
    RecordOfCode(GlacierCodeOf(cellCode))->remainingFraction += fraction[i][j];
  });
  for (GlacierRecord& record : records_) {
    if (code != kAllGlaciers && code != record.code) continue;
    // Without remaining ice there is nothing to spread over, and the addition is 0 instead of a
    // division by zero.
    record.massBalanceAddition =
        record.remainingFraction > 0.0 ? record.lostMassBalance / record.remainingFraction : 0.0;
  }
  ForEachDomainCell([&](int i, int j) {
    const double cellCode = codes[i][j];
    if (!(cellCode >= 0.0) || !Selects(code, cellCode)) return;
    balance[i][j] += RecordOfCode(GlacierCodeOf(cellCode))->massBalanceAddition;
  });
}

}  // namespace tavrin::glacier
