#pragma once

#include <array>
#include <vector>

#include "tables/retention_index.h"
#include "tables/soil_hydraulics.h"

// One layer's retention and conductivity tables laid out for the lookups of
// the cell loops: the falling water contents that are searched, and per
// interval its lower end and the differences to its upper end, so that an
// interpolation reads one place. Layers with equal tables share one record,
// which keeps the tables a column reads few and in cache. The differences
// are those the interpolation would form, so the results are the same.

namespace tavrin {

struct RetentionInterval {
  double pLow;  // searched value at the interval's lower end (index j + 1)
  double qLow;  // looked-up value there
  double dq;    // q[j] - q[j + 1]
  double dp;    // p[j] - p[j + 1]
};

struct RetentionLookup {
  std::array<double, kRetentionTablePoints + 1> thetaBySuction{};           // ThetaBySuction
  std::array<double, kRetentionTablePoints + 1> theta{};                    // ThetaTable
  std::array<RetentionInterval, kRetentionTablePoints> suctionIntervals{};  // by ThetaBySuction, of SuctionTable
  std::array<RetentionInterval, kRetentionTablePoints> kRelIntervals{};     // by ThetaTable, of KRelTable
  double kRelLast = 0.0;                                                    // KRelTable[30]
  FallingTableIndex bySuctionIndex;
  FallingTableIndex thetaIndex;

  RetentionLookup() = default;
  // From the four tables of a layer (31 points each).
  RetentionLookup(const std::vector<double>& thetaBySuctionTable, const std::vector<double>& suctionTable,
                  const std::vector<double>& thetaTable, const std::vector<double>& kRelTable);

  // Interpolation in interval j: q[j+1] + (q[j] - q[j+1]) (x - p[j+1]) / (p[j] - p[j+1]).
  static double Interpolate(const RetentionInterval& i, double x) { return i.qLow + i.dq * (x - i.pLow) / i.dp; }
};

}  // namespace tavrin
