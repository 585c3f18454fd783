// The single-point detail files of the control cell: rows kept in memory
// buffers and appended to the files in bulk, when a buffer is full and
// when the statistics are flushed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "framework/detail_rows.h"
#include "framework/fatal_error.h"
#include "framework/unit_conversions.h"
#include "framework/zonal_statistic.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"

namespace tavrin {

namespace {

constexpr std::int64_t kBytesPerValue = 8;
constexpr std::int64_t kEntryDateBytes = 32;
constexpr double kDriestLayerForConcentration = 1e-5;  // water content [m3/m3]
constexpr double kDryLayerMarker = 1e9;

// The files in the order they are flushed.
constexpr soil::SinglePointLine kFlushOrder[] = {soil::kQBottomFile,   soil::kThetaFile,     soil::kHydraulicHeadFile,
                                                 soil::kOtherDataFile, soil::kEtrDetailFile, soil::kInterflowFile};

}  // namespace

// Layer files show layers 1..n, the etr-detail file also the evaporation
// of level 0, the other-data file its 6 m + 18 values.
unsatzonmodellklasse::ValueRange unsatzonmodellklasse::DetailRange(soil::SinglePointLine file) const {
  switch (file) {
    case soil::kEtrDetailFile:
      return {0, nlayers_};
    case soil::kOtherDataFile:
      return {1, soil::LastOtherDataIndex(landuseLayers_)};
    default:
      return {1, nlayers_};
  }
}

// The buffer bytes of the log line count 8 n + 32 bytes an entry for every
// file, whatever its entries hold.
void unsatzonmodellklasse::WriteDetailBuffer(SinglePointBuffer& buffer, ValueRange range) {
  if (buffer.used == 0) return;
  const int last = range.last == 0 ? nlayers_ : range.last;
  const std::size_t perEntry = static_cast<std::size_t>(buffer.valuesPerEntry);
  const std::size_t first = static_cast<std::size_t>(range.first);
  const std::size_t count = static_cast<std::size_t>(last - range.first + 1);
  std::string text;
  for (int e = 0; e < buffer.used; ++e) {
    const std::size_t entry = static_cast<std::size_t>(e);
    const std::span<const double> values(buffer.values.data() + entry * perEntry, perEntry);
    AppendDetailRow(text, buffer.dates[entry], values.subspan(first, count));
  }
  const AppendStatus status = AppendToFile(buffer.fileName, text);
  if (status == AppendStatus::kNotOpened) {
    FailWith(log_, error_code::kUnsatzonDetailFileAppend, "FATAL: \nerror opening file ", buffer.fileName);
  }
  if (status == AppendStatus::kNotWritten)
    FailWith(log_, error_code::kFileClose, "FATAL: error closing ", buffer.fileName);
  if (log_ != nullptr) {
    const std::int64_t bytes = (kBytesPerValue * nlayers_ + kEntryDateBytes) * buffer.used;
    *log_ << "write " << buffer.fileName << "(" << bytes << " of " << kStatisticsBufferBytes << " buffer-bytes)"
          << kEndEntry;
  }
  buffer.used = 0;
}

// The six files of the control cell, then its soil temperatures.
void unsatzonmodellklasse::WriteDetailBuffers() {
  if (!ControlPointInRegion()) return;
  for (soil::SinglePointLine file : kFlushOrder) {
    WriteDetailBuffer(singlePoint_[static_cast<std::size_t>(file)], DetailRange(file));
  }
  WriteDetailBuffer(heat_.TemperatureFile(), ValueRange{1, nlayers_});
}

// Layers 1..n of every substance.
void unsatzonmodellklasse::WriteSubstanceDetailBuffers() {
  if (!ControlPointInRegion()) return;
  for (int t = 1; t <= SubstanceCount(); ++t) WriteDetailBuffer(Substance(t).point, ValueRange{});
}

void unsatzonmodellklasse::FlushStatistics() {
  if (switch_ == 0) return;
  WriteDetailBuffers();
  WriteSubstanceDetailBuffers();
  for (OwnStatistic& s : statistics_) {
    if (s.writer != nullptr) s.writer->WriteBuffer();
  }
  for (int t = 1; t <= SubstanceCount(); ++t) {
    if (Substance(t).statistic != nullptr) Substance(t).statistic->WriteBuffer();
  }
}

void unsatzonmodellklasse::AppendDetailRecord(soil::SinglePointLine file, int first, std::span<const double> values) {
  AppendBufferRecord(singlePoint_[static_cast<std::size_t>(file)], first, values);
}

void unsatzonmodellklasse::AppendBufferRecord(SinglePointBuffer& buffer, int first, std::span<const double> values) {
  if (first < 0 || static_cast<std::size_t>(first) + values.size() > static_cast<std::size_t>(buffer.valuesPerEntry))
    return;
  double* entry = NextBufferEntry(buffer);
  if (entry != nullptr) std::copy(values.begin(), values.end(), entry + first);
}

// The values of a new entry dated with the stored date; null when the
// buffer is full.
double* unsatzonmodellklasse::NextBufferEntry(SinglePointBuffer& buffer) const {
  if (buffer.used >= buffer.capacity) return nullptr;
  const std::size_t entry = static_cast<std::size_t>(buffer.used);
  buffer.dates[entry] = CurrentDate();
  ++buffer.used;
  return buffer.values.data() + entry * static_cast<std::size_t>(buffer.valuesPerEntry);
}

bool unsatzonmodellklasse::IsColumnRecordCell(int row, int column) const {
  return spinUp_ == 0 && row == settings_.controlRow && column == settings_.controlColumn && ControlPointInRegion();
}

// The control cell's records of the sub-step that only the column knows:
// its fluxes and land-use parameters, the extraction per level and the
// lateral outflow per layer of the last inner step (in mm over that step).
// A cell whose soil was not computed (under ice) has no such fluxes. Only
// the thread of the control cell's row writes these three buffers.
void unsatzonmodellklasse::AppendColumnRecords(int row, int column, const soil_column::SoilColumnScratch* last,
                                               double mmPerRate) {
  const OwnGrids& o = own_;
  auto at = [&](const OwnGrid& g) { return g.record > 0 ? g.grid[row][column] : nodata_; };
  auto of = [&](const Matrix* g) { return g != nullptr ? (*g)[row][column] : nodata_; };
  if (double* v = NextBufferEntry(singlePoint_[static_cast<std::size_t>(soil::kOtherDataFile)]); v != nullptr) {
    const double infiltration = last != nullptr ? -o.qDown.stack[row][column][0] * mmPerRate : 0.0;
    const double fixed[soil::kOtherDataFixedValues] = {at(o.directflow),         at(o.interflow),
                                                       at(o.baseflow),           infiltration,
                                                       at(o.riverInfiltration),  at(o.riverExfiltration),
                                                       at(o.recharge),           at(o.capillaryUprise),
                                                       at(o.percolation),        at(o.macroporeInfiltration),
                                                       at(o.drainageFlow),       at(o.ponding),
                                                       at(o.infiltrationExcess), at(o.groundwaterDistance),
                                                       at(o.groundwaterLevel),   at(o.rootDepth),
                                                       of(in_.albedo),           of(in_.evaporationResistance)};
    std::copy(std::begin(fixed), std::end(fixed), v + 1);
    double* layer = v + 1 + soil::kOtherDataFixedValues;
    for (std::size_t k = 1; k <= static_cast<std::size_t>(landuseLayers_); ++k) {
      for (const Matrix* g : {in_.leafAreaIndex[k], in_.coverage[k], in_.canopyResistance[k],
                              in_.interceptionResistance[k], in_.rootDepth[k], in_.roughness[k]}) {
        *layer++ = of(g);
      }
    }
  }
  if (double* v = NextBufferEntry(singlePoint_[static_cast<std::size_t>(soil::kEtrDetailFile)]); v != nullptr) {
    for (int k = 0; k <= nlayers_; ++k)
      v[k] = last != nullptr ? last->extraction[static_cast<std::size_t>(k)] * mmPerRate : 0.0;
  }
  if (double* v = NextBufferEntry(singlePoint_[static_cast<std::size_t>(soil::kInterflowFile)]); v != nullptr) {
    for (int k = 1; k <= nlayers_; ++k) v[k] = last != nullptr ? last->L[static_cast<std::size_t>(k)] * mmPerRate : 0.0;
  }
}

// Layers 1..n of the control cell.
void unsatzonmodellklasse::AppendLayerRecord(soil::SinglePointLine file, const Matrix3D& stack) {
  if (stack.Empty()) return;
  const double* cell = stack[settings_.controlRow][settings_.controlColumn];
  AppendDetailRecord(file, 1, std::span<const double>(cell + 1, static_cast<std::size_t>(nlayers_)));
}

// Layers 1..n of every substance in the control cell: as stored for a
// substance held as concentration, else its amount over the layer's water,
// 1e9 in a layer too dry to give a concentration.
void unsatzonmodellklasse::AppendSubstanceRecords() {
  const int r = settings_.controlRow;
  const int c = settings_.controlColumn;
  if (SubstanceCount() < 1 || !IsDomainCell(r, c)) return;
  const SoilTableEntry& soil = SoilOfCell(r, c);
  const double* theta = own_.theta.stack[r][c];
  for (int t = 1; t <= SubstanceCount(); ++t) {
    SoilSubstance& s = Substance(t);
    SinglePointBuffer& buffer = s.point;
    if (s.stack.Empty()) continue;
    double* values = NextBufferEntry(buffer);
    if (values == nullptr) continue;
    const bool concentration = SubstanceDefinition(t).evaporating == 1;
    const double* stored = s.stack[r][c];
    for (int k = 1; k <= nlayers_; ++k) {
      if (concentration) {
        values[k] = stored[k];
      } else if (theta[k] > kDriestLayerForConcentration) {
        values[k] = stored[k] / (soil.thickness[k] * kMmPerM * theta[k]);
      } else {
        values[k] = kDryLayerMarker;
      }
    }
    if (buffer.used >= buffer.capacity) WriteDetailBuffer(buffer, ValueRange{});
  }
}

void unsatzonmodellklasse::AppendControlCellRecords() {
  if (switch_ == 0 || !ControlPointInRegion()) return;
  AppendLayerRecord(soil::kQBottomFile, own_.qDown.stack);
  AppendLayerRecord(soil::kThetaFile, own_.theta.stack);
  AppendLayerRecord(soil::kHydraulicHeadFile, own_.hydraulicHeads.stack);
  AppendSubstanceRecords();
  heat_.AppendTemperatureRecord();
  for (soil::SinglePointLine file : kFlushOrder) {
    SinglePointBuffer& buffer = singlePoint_[static_cast<std::size_t>(file)];
    if (buffer.capacity > 0 && buffer.used >= buffer.capacity) WriteDetailBuffer(buffer, DetailRange(file));
  }
}

}  // namespace tavrin
