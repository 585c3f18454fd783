#include "routing/reservoirs/waterlevel_volume_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "framework/fatal_error.h"
#include "framework/file_handle.h"
#include "framework/formatted_text.h"
#include "framework/model_error.h"

namespace tavrin::routing {

namespace {

constexpr double kFineStep = 0.01;    // [m]
constexpr double kMediumStep = 0.02;  // [m]
constexpr double kCoarseStep = 0.05;  // [m]
constexpr int kFineLevels = 400;      // down to 4 m below the top
constexpr int kMediumLevels = 500;    // down to 14 m below the top
constexpr double kFineDepth = kFineLevels * kFineStep;
constexpr double kMediumDepth = kMediumLevels * kMediumStep;
// A count within this share of a spacing of a whole number is that number.
constexpr double kCountTolerance = 1e-9;
// Counts beyond this come only from a DEM far from any terrain; they stay
// integers, and the table's allocation reports what cannot be held.
constexpr double kMostLevels = 1e8;

int WholeLevels(double spacings, bool up) {
  const double n = up ? std::ceil(spacings - kCountTolerance) : std::floor(spacings + kCountTolerance);
  if (!(n > 0.0)) return 0;
  return static_cast<int>(std::min(n, kMostLevels));
}

}  // namespace

TableSegments SegmentsOfDepth(double depth) {
  TableSegments s;
  double rest = 0.0;
  if (depth >= kFineDepth) {
    s.fine = kFineLevels;
    rest = depth - kFineDepth;
  } else {
    s.fine = std::max(1, WholeLevels(depth / kFineStep, false));
  }
  double medium = rest;
  if (rest >= kMediumDepth) {
    s.medium = kMediumLevels;
    medium = kMediumDepth;
  } else {
    s.medium = WholeLevels(rest / kMediumStep, false);
  }
  s.coarse = WholeLevels((rest - medium) / kCoarseStep, true);
  return s;
}

WaterlevelVolumeTable TableLevels(double top, double bottom) {
  const TableSegments s = SegmentsOfDepth(top - bottom);
  WaterlevelVolumeTable table;
  const std::size_t entries = static_cast<std::size_t>(s.Entries());
  table.level.resize(entries);
  table.volume.assign(entries, 0.0);
  std::size_t e = 0;
  for (int i = 0; i < s.fine; ++i) table.level[e++] = top - kFineStep * i;
  for (int i = 0; i < s.medium; ++i) table.level[e++] = top - kFineDepth - kMediumStep * i;
  for (int i = 0; i < s.coarse; ++i) table.level[e++] = top - kFineDepth - kMediumDepth - kCoarseStep * i;
  table.level[e] = bottom;
  return table;
}

LakeBed::LakeBed(std::vector<double> dems, double cellArea) : dem_(std::move(dems)), cellArea_(cellArea) {
  std::sort(dem_.begin(), dem_.end());
  sum_.assign(dem_.size() + 1, 0.0);
  atDem_.assign(dem_.size(), 0.0);
  for (std::size_t k = 0; k < dem_.size(); ++k) {
    sum_[k + 1] = sum_[k] + dem_[k];
    // The k cells below cell k hold (k d_k - their DEMs) at its DEM.
    atDem_[k] = cellArea_ * (static_cast<double>(k) * dem_[k] - sum_[k]);
  }
}

double LakeBed::VolumeAtLevel(double level) const {
  const std::size_t below = static_cast<std::size_t>(std::lower_bound(dem_.begin(), dem_.end(), level) - dem_.begin());
  if (below == 0) return 0.0;
  return cellArea_ * (static_cast<double>(below) * level - sum_[below]);
}

double LakeBed::LevelOfVolume(double volume) const {
  if (dem_.empty()) return 0.0;
  if (!(volume > 0.0)) return dem_.front();
  // The k cells whose DEM holds less than V at its level are wet.
  const std::size_t wet =
      static_cast<std::size_t>(std::lower_bound(atDem_.begin(), atDem_.end(), volume) - atDem_.begin());
  return (volume / cellArea_ + sum_[wet]) / static_cast<double>(wet);
}

void FillVolumes(WaterlevelVolumeTable& table, const LakeBed& bed) {
  const int entries = table.Entries();
  for (int e = 0; e + 1 < entries; ++e) {
    table.volume[static_cast<std::size_t>(e)] = bed.VolumeAtLevel(table.level[static_cast<std::size_t>(e)]);
  }
  if (entries > 0) table.volume.back() = 0.0;
}

namespace {

// Smallest a in 2..E-1 with values[a] <= x (E - 1 when there is none); 1
// when x >= values[1] or E <= 2. values do not rise.
int PairOf(const std::vector<double>& values, double x) {
  const int entries = static_cast<int>(values.size());
  if (entries <= 2 || x >= values[1]) return 1;
  const auto first = values.begin() + 2;
  const auto last = values.end();
  const int a = static_cast<int>(std::partition_point(first, last, [x](double v) { return v > x; }) - values.begin());
  return std::min(a, entries - 1);
}

int PairOfLinear(const std::vector<double>& values, double x) {
  const int entries = static_cast<int>(values.size());
  if (entries <= 2 || x >= values[1]) return 1;
  int a = 2;
  while (a < entries - 1 && values[static_cast<std::size_t>(a)] > x) ++a;
  return a;
}

// Linear in the pair (a - 1, a) of `from`, read off in `to`; the upper
// entry of a pair without width.
double Across(const std::vector<double>& from, const std::vector<double>& to, int a, double x) {
  const std::size_t lo = static_cast<std::size_t>(a);
  const std::size_t hi = lo - 1;
  const double width = from[hi] - from[lo];
  if (width == 0.0) return to[hi];
  return ((from[hi] - x) * to[lo] + (x - from[lo]) * to[hi]) / width;
}

}  // namespace

int VolumePair(const WaterlevelVolumeTable& table, double volume) { return PairOf(table.volume, volume); }
int VolumePairLinear(const WaterlevelVolumeTable& table, double volume) { return PairOfLinear(table.volume, volume); }
int LevelPair(const WaterlevelVolumeTable& table, double level) { return PairOf(table.level, level); }
int LevelPairLinear(const WaterlevelVolumeTable& table, double level) { return PairOfLinear(table.level, level); }

double VolumeToLevel(const WaterlevelVolumeTable& table, double volume) {
  if (table.Entries() < 2) return table.level.empty() ? 0.0 : table.level[0];
  return Across(table.volume, table.level, VolumePair(table, volume), volume);
}

double LevelToVolume(const WaterlevelVolumeTable& table, double level) {
  if (table.Entries() < 2) return table.volume.empty() ? 0.0 : table.volume[0];
  return Across(table.level, table.volume, LevelPair(table, level), level);
}

std::string WaterlevelVolumeFileName(int number) { return Formatted("W_V_Table_%02d.dat", number); }

std::string WaterlevelVolumeText(int number, const WaterlevelVolumeTable& table) {
  std::ostringstream text;
  text << "waterlevel-volume-table lake " << number << "\n"
       << "Level[m a.s.l.]\tVolume[m^3]\n";
  for (int e = 0; e < table.Entries(); ++e) {
    text << table.level[static_cast<std::size_t>(e)] << "\t" << table.volume[static_cast<std::size_t>(e)] << "\n";
  }
  return text.str();
}

void WriteWaterlevelVolumeFile(DiagnosticLog* log, int number, const WaterlevelVolumeTable& table) {
  const std::string name = WaterlevelVolumeFileName(number);
  FileHandle file(name, "w");
  if (!file) {
    FailWith(log, error_code::kWaterlevelVolumeFile, "FATAL: error opening ", name,
             " for writing the waterlevel-volume-relation to disk.");
  }
  const std::string text = WaterlevelVolumeText(number, table);
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (!file.Close() || !written) FailWith(log, error_code::kFileClose, "FATAL: error writing or closing ", name);
}

}  // namespace tavrin::routing
