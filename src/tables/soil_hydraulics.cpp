#include "tables/soil_hydraulics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "tables/retention_index.h"
#include "tables/soil_table_entry.h"

// Lookup tables of the soil hydraulic functions and their reading. The
// closed forms are evaluated only while a table is built; every read is a
// search over the 30 fixed suctions (the interval a bisection finds, through
// a bucket index) or one index computation into the capacity tables, plus
// one linear interpolation. The reads only read the entry: no state, no
// allocation, safe in parallel cell loops.

namespace tavrin {

namespace {

// Factors of the head-shift curve between hc and 1.3 hc, as tabulated.
constexpr double kShiftLimitFactor = 1.2999999999999998;  // 1.3
constexpr double kShiftDeepFactor = 1.15;
constexpr double kShiftRampSlope = 0.1499999999999999;  // 0.15
constexpr double kShiftRampWidth = 0.2999999999999998;  // 0.3

}  // namespace

void BuildSoilLayerTables(SoilTableEntry& entry) {
  entry.RetentionPoints = kRetentionTablePoints;
  entry.SuctionPoints = kRetentionTablePoints;
  const std::size_t layerIndices = static_cast<std::size_t>(entry.LayerCount) + 1;
  for (LayerTables* tables : {&entry.ThetaTable, &entry.KRelTable, &entry.ThetaBySuction, &entry.SuctionTable}) {
    tables->assign(layerIndices, {});
  }
  const std::vector<double> capacityTable(static_cast<std::size_t>(entry.CapacityIntervals) + 1, 0.0);
  for (LayerTables* tables : {&entry.SeTable, &entry.CapacityTable, &entry.HeadShiftTable}) {
    tables->assign(layerIndices, capacityTable);
  }
  for (int layer = 0; layer <= entry.LayerCount; ++layer) entry.BuildRetentionTables(layer);
}

void SoilTableEntry::BuildRetentionTables(int layer) {
  const double thetaS = theta_sat[layer];
  const double thetaR = theta_res[layer];
  const double n = Par_n[layer];
  const double m = Par_m[layer];
  const double a = alpha[layer];
  const double tau = Par_tau[layer];
  const int last = RetentionPoints;
  const int lastSuction = SuctionPoints;

  std::vector<double>& thetaTable = ThetaTable[layer] = std::vector<double>(last + 1, 0.0);
  std::vector<double>& kRel = KRelTable[layer] = std::vector<double>(last + 1, 0.0);
  std::vector<double>& bySuction = ThetaBySuction[layer] = std::vector<double>(lastSuction + 1, 0.0);
  std::vector<double>& suctions = SuctionTable[layer] = std::vector<double>(lastSuction + 1, 0.0);

  bySuction[0] = thetaS;
  thetaTable[0] = thetaTable[1] = thetaS;
  bySuction[lastSuction] = thetaR;
  thetaTable[last] = thetaR;
  for (int i = 1; i <= kRetentionTablePoints; ++i) suctions[i] = kFixedSuctions[i];
  for (int i = 1; i < kRetentionTablePoints; ++i) {
    const double se = VanGenuchtenSaturation(kFixedSuctions[i], a, n, m);
    const double theta = thetaR + (thetaS - thetaR) * se;
    bySuction[i] = theta;
    thetaTable[i] = theta;
    kRel[i] = MualemRelativeConductivity(se, tau, m);
  }
  kRel[last] = 0.0;

  NoteSameTables(layer);
  RebuildLookups(layer);
}

void SoilTableEntry::BuildRetentionTablesFromValues(int layer, const std::array<double, 31>& theta,
                                                    const std::array<double, 31>& kRel) {
  RetentionPoints = kRetentionTablePoints;
  SuctionPoints = kRetentionTablePoints;
  const std::size_t layerIndices = static_cast<std::size_t>(std::max(LayerCount, layer)) + 1;
  for (LayerTables* tables : {&ThetaTable, &KRelTable, &ThetaBySuction, &SuctionTable}) {
    if (tables->size() < layerIndices) tables->resize(layerIndices);
  }
  std::vector<double>& thetaTable = ThetaTable[layer] = std::vector<double>(theta.begin(), theta.end());
  KRelTable[layer] = std::vector<double>(kRel.begin(), kRel.end());
  std::vector<double>& bySuction = ThetaBySuction[layer] = thetaTable;
  thetaTable[0] = bySuction[0] = theta[1];
  SuctionTable[layer] = std::vector<double>(kFixedSuctions.begin(), kFixedSuctions.end());

  NoteSameTables(layer);
  RebuildLookups(layer);
}

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
           return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
         });
}

}  // namespace

namespace {

// Marks in `flags` whether the table pair of the layer equals that of the
// layer above, for the layer and the one below it.
void NoteSamePairs(const LayerTables& x, const LayerTables& y, std::size_t l, std::vector<char>& flags) {
  const std::size_t size = std::min(x.size(), y.size());
  flags.resize(size, 0);
  auto same = [&](std::size_t upper) {
    return static_cast<char>(SameBits(x[upper], x[upper + 1]) && SameBits(y[upper], y[upper + 1]));
  };
  if (l >= 1 && l < size) flags[l] = same(l - 1);
  if (l + 1 < size) flags[l + 1] = same(l);
}

}  // namespace

// The record of the layer built, from its four tables; every layer reads
// the first record with the same tables, bit for bit.
void SoilTableEntry::RebuildLookups(int layer) {
  const std::size_t size = std::min({ThetaTable.size(), KRelTable.size(), ThetaBySuction.size(), SuctionTable.size()});
  constexpr std::size_t kPoints = kRetentionTablePoints + 1;
  lookups_.resize(size);
  lookupOfLayer_.assign(size, 0);
  auto complete = [&](std::size_t l) {
    return ThetaTable[l].size() == kPoints && KRelTable[l].size() == kPoints && ThetaBySuction[l].size() == kPoints &&
           SuctionTable[l].size() == kPoints;
  };
  const std::size_t built = static_cast<std::size_t>(layer);
  if (built < size && complete(built)) {
    lookups_[built] = RetentionLookup(ThetaBySuction[built], SuctionTable[built], ThetaTable[built], KRelTable[built]);
  }
  for (std::size_t l = 0; l < size; ++l) {
    lookupOfLayer_[l] = static_cast<int>(l);
    if (!complete(l)) continue;
    for (std::size_t u = 0; u < l; ++u) {
      if (SameBits(ThetaTable[u], ThetaTable[l]) && SameBits(KRelTable[u], KRelTable[l]) &&
          SameBits(ThetaBySuction[u], ThetaBySuction[l]) && SameBits(SuctionTable[u], SuctionTable[l])) {
        lookupOfLayer_[l] = static_cast<int>(u);
        break;
      }
    }
  }
}

void SoilTableEntry::NoteSameTables(int layer) {
  const std::size_t l = static_cast<std::size_t>(layer);
  NoteSamePairs(ThetaTable, KRelTable, l, sameKRelAsAbove_);
  NoteSamePairs(ThetaBySuction, SuctionTable, l, sameSuctionAsAbove_);
}

// Capacity tables over the heads h_i = i H / N (0 .. H, H = CapacityHeadMin):
//   Se(h)   = (1 / (u^n + 1))^m,                u = |x h alpha|
//   |dSe/dh| = m n alpha x u^(n-1) (u^n + 1)^(-m-1)
// and the head shift by saturation fraction k/N: the head p at which the
// capacity falls to (k/N) of its maximum Cmax (at hc), on the dry side of
// hc, mapped to a shift that is 0 at hc and p - 1.15 hc beyond 1.3 hc.
void SoilTableEntry::BuildCapacityTables(int layer, double x) {
  const int intervals = CapacityIntervals;
  const double headMin = CapacityHeadMin;
  const double n = Par_n[layer];
  const double m = Par_m[layer];
  const double a = alpha[layer];
  const std::size_t points = static_cast<std::size_t>(intervals) + 1;
  for (LayerTables* tables : {&SeTable, &CapacityTable, &HeadShiftTable}) {
    if (tables->size() <= static_cast<std::size_t>(layer)) tables->resize(static_cast<std::size_t>(layer) + 1);
    (*tables)[layer].resize(points);
  }
  std::vector<double>& se = SeTable[layer];
  std::vector<double>& capacity = CapacityTable[layer];
  std::vector<double>& shift = HeadShiftTable[layer];

  se[0] = 1.0;
  capacity[0] = 0.0;
  double maxCapacity = 0.0;
  double maxHead = 0.0;
  for (int i = 1; i <= intervals; ++i) {
    const double head = i * headMin / intervals;
    const double u = std::fabs(x * head * a);
    const double un = std::pow(u, n);
    se[i] = std::pow(1.0 / (un + 1.0), m);
    capacity[i] = m * n * a * x * std::pow(u, n - 1.0) * std::pow(un + 1.0, -m - 1.0);
    if (i == 1 || capacity[i] > maxCapacity) {
      maxCapacity = capacity[i];
      maxHead = head;
    }
  }

  for (int k = 0; k <= intervals; ++k) {
    const double target = (static_cast<double>(k) / intervals) * maxCapacity;
    double p = headMin;
    if (!(capacity[intervals] >= target)) {
      int j = intervals - 1;
      while (j > 1 && !(capacity[j] >= target)) --j;
      const double f = (target - capacity[j + 1]) / (capacity[j] - capacity[j + 1]);
      p = (headMin / intervals) * (j * f + (j + 1) * (1.0 - f));
    }
    if (p >= maxHead) {
      shift[k] = 0.0;
    } else if (p < kShiftLimitFactor * maxHead) {
      shift[k] = p - kShiftDeepFactor * maxHead;
    } else {
      shift[k] = p - (1.0 + kShiftRampSlope * (p - maxHead) / (kShiftRampWidth * maxHead)) * maxHead;
    }
  }
}

namespace {

double HeadShift(const std::vector<double>& shift, int intervals, double theta, double thetaS, double thetaR) {
  return ReadHeadShift(shift.data(), intervals, theta, thetaS, thetaR);
}

SaturationAndSlope LayerSaturation(const std::vector<double>& se, const std::vector<double>& slope, int intervals,
                                   double headMin, double h, double shift) {
  return ReadSaturationAndSlope(se.data(), slope.data(), intervals, headMin, h, shift);
}

}  // namespace

void SoilTableEntry::GetSaturation(double* saturation, const double* head, const double* theta) const {
  if (head == nullptr) return;
  for (int i = 1; i <= LayerCount; ++i) {
    const double shift = HeadShift(HeadShiftTable[i], CapacityIntervals, theta[i], theta_sat[i], theta_res[i]);
    saturation[i] =
        LayerSaturation(SeTable[i], CapacityTable[i], CapacityIntervals, CapacityHeadMin, head[i], shift).saturation;
  }
}

void SoilTableEntry::GetCapacity(double* capacity, const double* head, const double* theta) const {
  if (head == nullptr) return;
  for (int i = 1; i <= LayerCount; ++i) {
    const double shift = HeadShift(HeadShiftTable[i], CapacityIntervals, theta[i], theta_sat[i], theta_res[i]);
    capacity[i] =
        LayerSaturation(SeTable[i], CapacityTable[i], CapacityIntervals, CapacityHeadMin, head[i], shift).capacity;
  }
}

void SoilTableEntry::GetHeadShifts(double* shift, const double* theta) const {
  for (int i = 1; i <= LayerCount; ++i) {
    shift[i] = HeadShift(HeadShiftTable[i], CapacityIntervals, theta[i], theta_sat[i], theta_res[i]);
  }
}

void SoilTableEntry::GetHeatCapacity(const double* temperature, double* heatCapacity, const double* weight,
                                     const double* additive, const double* water, double b, double c, double d0,
                                     double d20) const {
  for (int i = 1; i <= LayerCount; ++i) {
    heatCapacity[i] = LayerHeatCapacity(temperature[i], water[i] * b, weight[i], DryDensity[i] * DryHeatCapacity[i],
                                        additive[i], c, d0, d20);
  }
}

}  // namespace tavrin
