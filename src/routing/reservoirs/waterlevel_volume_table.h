#pragma once

#include <span>
#include <string>
#include <vector>

// The waterlevel-volume relation of a lake. The lake holds its water as
// ponding on its cells, so the volume at a level L is
//     V(L) = a * sum_i max(0, L - d_i)      a = cell size^2 [m2], d_i the DEM of lake cell i [m a.s.l.],
// piecewise linear in L with a bend at every cell's DEM. The table samples
// it from the top t (the lakes' DEM + max_ponding) down to the bottom u
// (the lowest DEM): 400 levels 0.01 m apart, then 500 of 0.02 m, then steps
// of 0.05 m, and u last. Between two entries it interpolates linearly and
// outside it extrapolates from the end pairs; it gives the water level W of
// the rows and the lake's overflow level. The exact relation (`LakeBed`)
// gives the level that holds a volume on the cells to round-off, and the
// volume a cell's level stands for. Pure: no registry, no allocation
// outside the set-up; the file is written once.

namespace tavrin {

class DiagnosticLog;

namespace error_code {
inline constexpr int kWaterlevelVolumeFile = 225;  // a lake's "W_V_Table_NN.dat" cannot be created
}  // namespace error_code

namespace routing {

// Entries e = 0..E-1: entry 0 the top, E-1 the bottom; levels fall and
// volumes do not rise with e, the bottom volume is 0.
struct WaterlevelVolumeTable {
  std::vector<double> level;   // [m a.s.l.]
  std::vector<double> volume;  // [m3]
  int Entries() const { return static_cast<int>(level.size()); }
};

// Numbers of levels of the three spacings of a lake of depth D = t - u:
// D >= 4 m: 400 of 0.01 m and the rest r = D - 4 further down, else
// floor(D / 0.01) (at least 1) and r = 0; then min(500, floor(r / 0.02))
// of 0.02 m and ceil((r - 10) / 0.05) of 0.05 m below t - 14. A depth that
// is a whole number of spacings counts all of them, whatever the round-off
// of the division.
struct TableSegments {
  int fine = 0;    // c1, 0.01 m
  int medium = 0;  // c2, 0.02 m
  int coarse = 0;  // c3, 0.05 m
  int Entries() const { return fine + medium + coarse + 1; }
};
TableSegments SegmentsOfDepth(double depth);

// The levels of the table from the top down to the bottom; volumes 0.
WaterlevelVolumeTable TableLevels(double top, double bottom);

// The lake cells' DEMs, sorted, with their running sums: the exact
// relation V(L) above.
class LakeBed {
 public:
  LakeBed() = default;
  LakeBed(std::vector<double> dems, double cellArea);

  int Cells() const { return static_cast<int>(dem_.size()); }
  double Lowest() const { return dem_.empty() ? 0.0 : dem_.front(); }
  // V(L) [m3].
  double VolumeAtLevel(double level) const;
  // The level L with V(L) = V: with the k cells below it, L = (V / a + sum of
  // their DEMs) / k; the lowest DEM for V <= 0 (every cell dry). Above the
  // highest DEM it rises with all cells.
  double LevelOfVolume(double volume) const;

 private:
  std::vector<double> dem_;    // ascending
  std::vector<double> sum_;    // [k] sum of the k lowest DEMs, k = 0..m
  std::vector<double> atDem_;  // [k] V(dem_[k])
  double cellArea_ = 0.0;      // a [m2]
};

// Fills the volumes of the table from the bed; the bottom entry holds 0.
void FillVolumes(WaterlevelVolumeTable& table, const LakeBed& bed);

// Index a of the pair (a - 1, a) that VolumeToLevel interpolates in: 1 when
// V >= vol[1] or E <= 2, else the smallest a >= 2 with vol[a] <= V, at most
// E - 1. A binary search; the linear one gives the same index.
int VolumePair(const WaterlevelVolumeTable& table, double volume);
int VolumePairLinear(const WaterlevelVolumeTable& table, double volume);
// The same on the levels for LevelToVolume.
int LevelPair(const WaterlevelVolumeTable& table, double level);
int LevelPairLinear(const WaterlevelVolumeTable& table, double level);

// W = ((vol[a-1] - V) level[a] + (V - vol[a]) level[a-1]) / (vol[a-1] - vol[a]);
// two equal volumes give the upper level of the pair (a lake of depth 0).
double VolumeToLevel(const WaterlevelVolumeTable& table, double volume);
// The same with levels and volumes exchanged; two equal levels give the
// upper volume of the pair.
double LevelToVolume(const WaterlevelVolumeTable& table, double level);

// "W_V_Table_%02d.dat" of lake N.
std::string WaterlevelVolumeFileName(int number);
// The file's text: "waterlevel-volume-table lake N", the column line, then
// one line per entry from the top down, level and volume in six
// significant digits.
std::string WaterlevelVolumeText(int number, const WaterlevelVolumeTable& table);
// Writes the file into the working directory: 225 when it cannot be
// created, 11 when a write or the close fails.
void WriteWaterlevelVolumeFile(DiagnosticLog* log, int number, const WaterlevelVolumeTable& table);

}  // namespace routing
}  // namespace tavrin
