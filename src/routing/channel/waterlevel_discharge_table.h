#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/discharge_depth.h"

// The waterlevel-discharge table of one reach: a rectangular main channel
// of width B and bank depth T with rectangular flood plains of width Bv on
// top. For a geometric series of specific discharges q (l/s/km2) from the
// largest to the smallest the table holds the depths, velocities and
// travel times of the reach; from the travel times follow the number of
// sub-channels in series and the translation delay of each row.
//
// Each part carries its discharge at the Manning-Strickler velocity of a
// wide rectangle (Chow 1959, Open-Channel Hydraulics, ch. 5):
//   v = M R^0.66667 sqrt(I),  R = A / (2 h + B),  A = Q / v,  h = A / B,
// v [m/s], M the Strickler coefficient [m^(1/3)/s], R the hydraulic radius
// [m], I the slope [1/1], A the wetted area [m2], h the depth [m]. The
// velocity is found by fixed-point iteration from a start value.
//
// When the main channel overflows (h_m > T), the discharge is moved between
// main channel and flood plains, halving the level difference each time,
// until h_m - h_f = T within 0.01 m. Each row then gives
//   v = (Qm vm + Qf vf) / Q,  t = L / v / 3600 [h],
//   S: the least number of sub-channels with (t_1 - t_(N+1)) / S <= dt/60,
//   delta_i = (int)(t_i / S / dt * 60 * nsub) [sub-intervals].
// No registry, no I/O, no allocation but the table's own rows.

namespace tavrin::routing {

// The ten values of a reach in a routing description.
struct ReachParameters {
  double kh = 0.0;                 // storage constant of the main channel [h]
  double kv = 0.0;                 // storage constant of the flood plains [h]
  double width = 0.0;              // B, main channel [m]
  double floodplainWidth = 0.0;    // Bv [m]
  double depth = 0.0;              // T, bank depth of the main channel [m]
  double manning = 0.0;            // M, main channel [m^(1/3)/s]
  double floodplainManning = 0.0;  // Mv [m^(1/3)/s]
  double slope = 0.0;              // I [1/1]
  double length = 0.0;             // L [m]
  double area = 0.0;               // AE, catchment drained through the reach [km2]
};

// The values every table of the run shares.
struct TableSettings {
  double minSpecificDischarge = 0.0;  // [l/s/km2]
  double maxSpecificDischarge = 0.0;  // [l/s/km2]
  double tableSteps = 0.0;            // number of intervals N (rows N + 1)
  int nsub = 1;                       // time sub-intervals per step
  double dt = 60.0;                   // step [min]
};

// Defaults that replace reach values not above 0.
inline constexpr double kDefaultStorageConstant = 0.01;  // [h]
inline constexpr double kDefaultGeometry = 0.1;          // B, Bv, T [m]
inline constexpr double kDefaultManning = 1.0;           // [m^(1/3)/s]
inline constexpr double kDefaultRootSlope = 0.0316;      // sqrt(I) of about 0.001
inline constexpr double kDefaultLength = 1.0;            // [m]
inline constexpr double kDefaultArea = 1e-06;            // [km2]

// Iteration of the velocity: tolerance [m/s], iterations, and the share of
// the main channel and flood plains within 0.01 m of the bank.
inline constexpr double kVelocityTolerance = 0.005;
inline constexpr int kHydraulicIterations = 50;
inline constexpr double kLevelTolerance = 0.01;
inline constexpr double kStartVelocity = 1.0;  // [m/s]
inline constexpr double kManningExponent = 0.66667;
// Smallest specific discharge TableIndex looks up [l/s/km2].
inline constexpr double kSmallestSpecificDischarge = 1e-07;

// The table and the routing state of one reach. Rows i = 1..N + 1 (arrays of
// N + 2, element 0 unused), smallest discharge first.
struct WaterlevelDischargeTable {
  ReachParameters reach;   // with the defaults applied; slope holds sqrt(I)
  double khFactor = 0.0;   // recession factor exp(-1/kh) of the main channel per step
  double kvFactor = 0.0;   // exp(-1/kv) of the flood plains
  TableSettings settings;  // as given
  int rows = 0;            // N + 1
  double logStep = 0.0;    // ln(q_max / q_min) / N

  std::vector<double> qSpec;            // q [l/s/km2]
  std::vector<double> qMm;              // q [mm per step]
  std::vector<double> Q;                // [m3/s]
  std::vector<double> v;                // mean velocity [m/s]
  std::vector<double> vm;               // main channel velocity [m/s]
  std::vector<double> vf;               // flood-plain velocity [m/s]
  std::vector<double> t;                // travel time over the reach [h]
  std::vector<double> dm;               // main channel depth [m]
  std::vector<double> df;               // flood-plain depth [m]
  std::vector<int> delta;               // translation delay per sub-channel [sub-intervals]
  std::vector<double> floodplainShare;  // Qf / Q

  int subchannels = 0;      // S
  int maxDelay = 0;         // the largest delta
  int storageElements = 0;  // (nsub + maxDelay) S

  // The routing state of the sub-channels lives with the channel, in the
  // reach's block beside copies of the two rows the step reads
  // (reach_blocks.h).

  // Cascade positions of one sub-channel: the largest delay plus nsub. A
  // rough flood plain can make a larger discharge slower, so the largest
  // delay need not be that of row 1.
  int BlockLength() const { return maxDelay + settings.nsub; }
  // Cascade positions 1..CascadeLength() of the reach.
  int CascadeLength() const { return storageElements + settings.nsub; }
};

// The fixed-point iteration of the Manning-Strickler velocity for a
// discharge Q [m3/s] in a rectangle of the width [m]: from the velocity
// given, at most maxIterations steps, ending when the change is within the
// tolerance. Depth and radius belong to the velocity at the start of the
// last step, the velocity is the new one.
void ChannelHydraulics(double discharge, double width, double& depth, double& radius, double& velocity, double manning,
                       double rootSlope, double tolerance, int maxIterations);

enum class TableBuild {
  kBuilt,
  kParameters,  // q_min or q_max not above 0, or fewer than 1 interval
  kVelocity,    // a row has no finite velocity above 0 (failedRow)
  kTooLong,     // delays or sub-channels beyond what the cascades can hold (failedRow)
  kAllocation,  // a row or state array could not be allocated (failedArray)
};

struct TableBuildResult {
  TableBuild status = TableBuild::kBuilt;
  int failedRow = 0;
  int failedArray = 0;  // the number of the allocation message
};

// Builds the rows, sub-channels and delays of a reach.
TableBuildResult BuildWaterlevelDischargeTable(const ReachParameters& given, const TableSettings& settings,
                                               WaterlevelDischargeTable& table);

// What the row lookup needs of a table.
struct RowLookup {
  double minSpecificDischarge = 0.0;  // q_min [l/s/km2]
  double logStep = 0.0;               // ln(q_max / q_min) / N
  double lastRow = 1.0;               // floor(1 + N)
  double dt = 60.0;                   // step [min]
};

RowLookup RowLookupOf(const WaterlevelDischargeTable& table);

// The row of a depth x [mm per step]: ceil(ln(q / q_min) / log step) with
// q = max(1e-07, 16666.668 x / dt) [l/s/km2], kept within 1..N + 1; row 1
// when the log step is not above 0.
inline int TableIndex(const RowLookup& lookup, double depth) {
  if (!(lookup.logStep > 0.0)) return 1;
  const double q = std::max(kSmallestSpecificDischarge, DepthToSpecificDischarge(depth, lookup.dt));
  const double row = std::ceil(std::log(q / lookup.minSpecificDischarge) / lookup.logStep);
  return static_cast<int>(std::clamp(row, 1.0, lookup.lastRow));
}
inline int TableIndex(const WaterlevelDischargeTable& table, double depth) {
  return TableIndex(RowLookupOf(table), depth);
}

// The text of a table file: the title line given, the reach parameters, the
// sizes and the rows.
std::string WaterlevelDischargeText(const std::string& title, const WaterlevelDischargeTable& table);

// The storage constant [h] of a recession factor as the file shows it:
// -1/ln(factor), 0 for a factor of exactly 1, -9999 for a factor not above 0.
double StorageConstantOfFactor(double factor);

}  // namespace tavrin::routing
