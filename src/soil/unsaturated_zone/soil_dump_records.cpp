/*
 * Packs the working state of a soil column into a byte record and writes it to disk when the
 * column looks implausible after the step. Take must come before Check, which relies on the layer
 * count and the temperatures that Take kept. The checks look at the values after the step, while
 * the file holds the snapshot from before it, so a dump shows what the failing step started from.
 * The byte count and the write order describe the same layout and must change together.
 */
#include "soil/unsaturated_zone/soil_dump_records.h"

#include <cstdio>

#include "framework/file_handle.h"

namespace tavrin::soil_dump {

namespace {

constexpr double kBaseflowLimit = 10.0;
constexpr double kWaterTolerance = 0.001;       // [m3/m3]
constexpr double kTemperatureLimit = 50.0;      // [deg C]
constexpr double kTemperatureTolerance = 0.001;  // [K]

// Fixed fields: n_r, soil type and the four date parts (int32); mean
// suction, surface input, baseflow, W and dt (double).
constexpr std::size_t kFixedBytes = 6 * sizeof(std::int32_t) + 5 * sizeof(double);
// Must equal the number of arrays in the first list in Take, as RecordBytes counts with it.
constexpr std::size_t kWaterArrays = 14;
// Counts the arrays of the heat list in Take; the heat step is a single double that RecordBytes
// adds separately.
constexpr std::size_t kHeatArrays = 7;

class RecordWriter {
 public:
  // Clearing drops the previous record but keeps the capacity, so a reused buffer stops allocating
  // once it has held the largest record.
  explicit RecordWriter(std::vector<unsigned char>& bytes) : bytes_(bytes) { bytes_.clear(); }

  void Int(std::int64_t value) {
    // Narrows to the 32 bits of the format, so values must fit an int32.
    const auto v = static_cast<std::int32_t>(value);
    Append(&v, sizeof v);
  }
  void Real(double value) { Append(&value, sizeof value); }
  // The count is not checked against the span, so the caller must pass arrays of at least that
  // many elements.
  void Reals(std::span<const double> values, std::size_t count) { Append(values.data(), count * sizeof(double)); }

 private:
  void Append(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  std::vector<unsigned char>& bytes_;
};

// A layer 1..n-1 that leaves the plausible range or rises (falls) by more
// than the tolerance above (below) its own and both neighbours' snapshot
// temperatures. The deepest layer has no layer below and is not tested.
bool TemperatureImplausible(std::span<const double> now, std::span<const double> before, int n) {
  for (int k = 1; k < n; ++k) {
    const double t = now[k];
    if (t < -kTemperatureLimit || t > kTemperatureLimit) return true;
    // With 10.0, 10.2 and 10.1 in the snapshot, 10.3 is a new maximum because it exceeds all three
    // by more than 0.001, while 10.2005 passes. For k = 1 the upper neighbour is element 0.
    const double a = before[k - 1], b = before[k], c = before[k + 1];
    if (t > a + kTemperatureTolerance && t > b + kTemperatureTolerance && t > c + kTemperatureTolerance) return true;
    if (t < a - kTemperatureTolerance && t < b - kTemperatureTolerance && t < c - kTemperatureTolerance) return true;
  }
  return false;
}

}  // namespace

std::size_t RecordBytes(int layers, int landuseLayers, bool heat) {
  const auto levels = static_cast<std::size_t>(layers) + 1;
  const auto landuse = static_cast<std::size_t>(landuseLayers);
  // The land-use part is N + 1 transpirations and N codes. With 30 layers and N = 1 that makes 64
  // + 24 + 14 * 31 * 8 = 3560 bytes, and heat adds 7 * 31 * 8 + 8 = 1744.
  std::size_t bytes = kFixedBytes + (2 * landuse + 1) * sizeof(double) + kWaterArrays * levels * sizeof(double);
  if (heat) bytes += kHeatArrays * levels * sizeof(double) + sizeof(double);
  return bytes;
}

void Snapshot::Take(const ColumnState& s, int layers) {
  layers_ = layers;
  const auto levels = static_cast<std::size_t>(layers) + 1;
  RecordWriter w(record_);
  w.Int(s.rootedLayers);
  w.Real(s.meanSuction);
  w.Real(s.surfaceInput);
  w.Real(s.baseflow);
  w.Reals(s.realTranspiration, s.realTranspiration.size());
  // The order of this list is the file format, so an array added or moved here changes what
  // readers of the dumps find.
  for (std::span<const double> a : {s.IN, s.EX, s.psi_o, s.theta_o, s.theta_m, s.h, s.z, s.q, s.L, s.theta_s, s.dz,
                                    s.theta_p, s.theta_r, s.theta_n}) {
    w.Reals(a, levels);
  }
  // Emptied even without heat, because Check takes an empty array as the sign that there are no
  // temperatures to compare.
  temperatures_.clear();
  if (s.heat != nullptr) {
    const HeatState& t = *s.heat;
    for (std::span<const double> a :
         {t.liquid, t.temperature, t.conductivity, t.latent, t.capacity, t.flux, t.working}) {
      w.Reals(a, levels);
    }
    w.Real(t.heatStep);
    // A copy is needed, as the span shows the column's own array, which may change during the
    // step.
    temperatures_.assign(t.temperature.begin(), t.temperature.begin() + static_cast<std::ptrdiff_t>(levels));
  }
  w.Int(s.soilType);
  w.Reals(s.landuse, s.landuse.size());
  w.Int(s.date.hour);
  w.Int(s.date.day);
  w.Int(s.date.month);
  w.Int(s.date.year);
  w.Real(s.innerSteps);
  w.Real(s.innerStepLength);
}

DumpFlags Snapshot::Check(std::span<const double> theta_n, std::span<const double> theta_s, double baseflow,
                          std::span<const double> temperature) const {
  DumpFlags flags;
  flags.baseflow = baseflow < -kBaseflowLimit || baseflow > kBaseflowLimit;
  // Stops at the first layer out of range. With theta_s = 0.45 a content of 0.4505 passes and
  // 0.452 sets the flag; element 0 is not tested.
  for (int k = 1; k <= layers_ && !flags.water; ++k) {
    flags.water = theta_n[k] < -kWaterTolerance || theta_n[k] > theta_s[k] + kWaterTolerance;
  }
  if (!temperatures_.empty() && !temperature.empty()) {
    flags.temperature = TemperatureImplausible(temperature, temperatures_, layers_);
  }
  return flags;
}

std::string FileName(const DumpFlags& flags, int row, int column, int innerStep, const ModelDate& date) {
  std::string name;
  if (flags.temperature) name += "h_";
  if (flags.water) name += "th_";
  if (flags.baseflow) name += "dgw_";
  char rest[160];
  // Month, day and hour are padded to two digits, so month 5, day 4, hour 6 reads 050406. Equal
  // flags, cell, inner step and hour give the same name, and the later dump then replaces the
  // earlier one.
  std::snprintf(rest, sizeof rest, "dump_row_%d_col_%d_substep_%d_%lld%02lld%02lld%02lld.dmp", row, column, innerStep,
                static_cast<long long>(date.year), static_cast<long long>(date.month),
                static_cast<long long>(date.day), static_cast<long long>(date.hour));
  return name + rest;
}

DumpFlags CheckAndWrite(const Snapshot& snapshot, std::span<const double> theta_n, std::span<const double> theta_s,
                        double baseflow, std::span<const double> temperature, int row, int column, int innerStep,
                        const ModelDate& date) {
  const DumpFlags flags = snapshot.Check(theta_n, theta_s, baseflow, temperature);
  // The usual way out: no name is built and no file opened for a plausible cell.
  if (!flags.Any()) return flags;
  // A diagnostic aid only: a file that cannot be written changes nothing.
  FileHandle file(FileName(flags, row, column, innerStep, date), "wb");
  if (file) {
    const std::span<const unsigned char> record = snapshot.Record();
    std::fwrite(record.data(), 1, record.size(), file.get());
    static_cast<void>(file.Close());
  }
  return flags;
}

}  // namespace tavrin::soil_dump
