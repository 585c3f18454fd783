#pragma once

#include <array>
#include <string>
#include <vector>

#include "tables/retention_lookup.h"

// One soil type of the soil table: its horizons and numerical layers, the
// per-layer van Genuchten, conductivity and thermal parameters, the
// macropore, frozen-soil, grain-size and silting-up parameters, and the
// lookup tables of the soil hydraulic functions.
//
// The soil table is one array of entries (SoilTable) whose element 0 is a
// header: only its `code` is meaningful and holds the number of soil types.
// Per-layer arrays have LayerCount + 1 elements, indexed by layer 1 to
// LayerCount from the surface down; element 0 exists but is no layer.
// Per-layer tables hold one table per layer index 0 to LayerCount. An
// array or table that no reader allocated is empty.
//
// After reading, the entries are read-only except for the capacity tables
// (filled once by the unsaturated zone's constructor), the thermal
// defaults it replaces, and the two heat caches. The lookup operations keep
// no state and may be called from parallel cell loops.

namespace tavrin {

using LayerValues = std::vector<double>;               // [0..LayerCount]
using LayerTables = std::vector<std::vector<double>>;  // one table per layer index

inline constexpr std::size_t kSoilNameLength = 199;  // longest soil type name
inline constexpr int kGrainSizeClasses = 7;          // sand, silt, clay, stones1..4
inline constexpr int kSiltingUpParameters = 11;      // SU_PAR00..SU_PAR10

class SoilTableEntry {
 public:
  // An entry with the record defaults; `code` is the position in the table.
  explicit SoilTableEntry(int position) : code(position) {}

  // --- soil hydraulic functions (soil_hydraulics.cpp) ---------------------

  // Allocates and fills ThetaTable, KRelTable, ThetaBySuction and
  // SuctionTable of the layer index (0..LayerCount) from its van Genuchten
  // parameters; RetentionPoints and SuctionPoints must be set (to 30).
  void BuildRetentionTables(int layer);
  // Fills the same four tables of the layer from given water contents and
  // relative conductivities at the fixed suctions (indices 1..30) instead
  // of the van Genuchten curve, and rebuilds their search indexes; for
  // retention curves of other forms. Point counts are set to 30.
  void BuildRetentionTablesFromValues(int layer, const std::array<double, 31>& theta,
                                      const std::array<double, 31>& kRel);
  // Fills SeTable, CapacityTable and HeadShiftTable of the layer with
  // CapacityIntervals + 1 points each; x scales the head axis.
  void BuildCapacityTables(int layer, double x);

  // Suction [m, 0..150] at the water content, from the retention table.
  double GetSuction(int layer, double theta) const;
  // GetSuction, bit for bit, that first tries the interval `hint` of the
  // table (0 = none) and searches only when the content lies outside it;
  // `hint` then takes the interval found. For a caller whose contents stay
  // close from one call to the next, as in a bisection.
  double GetSuctionNear(int layer, double theta, int& hint) const;
  // Water content at the suction [m], from the retention table.
  double GetTheta(int layer, double suction) const;
  // Relative conductivity (0..1) at the smaller of theta and thetaMax.
  double GetKRel(int layer, double theta, double thetaMax) const;
  // GetKRel, bit for bit, that first tries the interval `hint` of the
  // table (0 = none) and searches only when the content lies outside it;
  // `hint` then takes the interval found, as GetSuctionNear does.
  double GetKRelNear(int layer, double theta, double thetaMax, int& hint) const;

  // Relative saturation of every layer 1..LayerCount at its (negative)
  // head and water content; nothing when head is null.
  void GetSaturation(double* saturation, const double* head, const double* theta) const;
  // |dSe/dh| of every layer 1..LayerCount; nothing when head is null.
  void GetCapacity(double* capacity, const double* head, const double* theta) const;
  // The head shift of every layer 1..LayerCount at its water content, the
  // part of GetSaturation and GetCapacity that depends on theta only.
  void GetHeadShifts(double* shift, const double* theta) const;
  // Volumetric heat capacity of every layer 1..LayerCount, see the source.
  void GetHeatCapacity(const double* temperature, double* heatCapacity, const double* weight, const double* additive,
                       const double* water, double b, double c, double d0, double d20) const;
  const LayerValues& GetLayerKsat() const { return ksat; }
  // True when GetKRel of the layer gives, bit for bit, what GetKRel of the
  // layer above gives (the same conductivity tables, as in the layers of one
  // horizon), so that a column may reuse a lookup of the one for the other.
  bool SameKRelAsAbove(int layer) const {
    return layer >= 1 && static_cast<std::size_t>(layer) < sameKRelAsAbove_.size() &&
           sameKRelAsAbove_[static_cast<std::size_t>(layer)] != 0;
  }
  // The same for GetSuction (ThetaBySuction and SuctionTable).
  bool SameSuctionAsAbove(int layer) const {
    return layer >= 1 && static_cast<std::size_t>(layer) < sameSuctionAsAbove_.size() &&
           sameSuctionAsAbove_[static_cast<std::size_t>(layer)] != 0;
  }

  // --- the record ----------------------------------------------------------

  std::string name;                   // one word, at most kSoilNameLength characters
  int code = 0;                       // soil type code; in element 0 the number of soil types
  int method = 0;                     // method of an old-format row (1)
  double FCap = 0.0;                  // field capacity of the row or block
  double mSB = 0.0;                   // maximum soil water content
  double CapacityDifference = 0.0;    // (mSB - FCap) * 0.01
  double ksat_topmodel = 0.0;         // saturated conductivity of the TOPMODEL approach [m/s]
  double suction = 0.0;               // suction of the TOPMODEL approach
  int RetentionPoints = 0;            // last index of ThetaTable and KRelTable
  int SuctionPoints = 0;              // last index of ThetaBySuction and SuctionTable
  int LayerCount = 0;                 // numerical layers
  int HorizonCount = 0;               // horizons (block form only)
  std::vector<int> LayersPerHorizon;  // [0..HorizonCount]; element 0 = LayerCount

  LayerTables ThetaTable;      // water content at the fixed suctions
  LayerTables KRelTable;       // relative conductivity at the fixed suctions
  LayerTables ThetaBySuction;  // water content at the fixed suctions
  LayerTables SuctionTable;    // the fixed suctions [m]

  LayerValues ksat;         // saturated conductivity after the depth reduction [m/s]
  LayerValues thickness;    // layer thickness after ThicknessScaling [m]
  LayerValues theta_sat;    // saturated water content [-]
  LayerValues theta_res;    // residual water content [-]
  LayerValues Par_n;        // van Genuchten n [-]
  LayerValues Par_m;        // van Genuchten m [-]
  LayerValues alpha;        // van Genuchten alpha [1/m]
  LayerValues Par_tau;      // Mualem tortuosity exponent [-]
  LayerValues k_recession;  // decrease of ksat with depth [1/m], layers 1..LayerCount

  double KReduction = 0.0;         // k_recession of an old-format row, all layers
  double maxratio = 0.0;           // largest ratio of neighbouring conductivities
  double EvapMaxDepth = 0.1;       // depth of soil evaporation [m]
  double MaxInterflowDepth = 2.0;  // depth down to which k_recession applies [m]
  double ThicknessScaling = 1.0;   // factor applied to every layer thickness
  double SoilDepth = 0.0;          // sum of the scaled thicknesses [m]
  double PMacroThresh = 1.0;       // macropore threshold [m/s once converted]
  double MacroCapacity = 0.0;      // macropore capacity [m/s once converted]
  double MacroDepth = 0.0;         // depth of the macropores [m]
  double CapacityRedu = 1.0;       // reduction of the macropore capacity
  std::array<double, kGrainSizeClasses> GrainSizeDist = {0.3333, 0.3333, 0.3334, 0.0, 0.0, 0.0, 0.0};
  std::array<double, kSiltingUpParameters> SU_PAR{};  // SU_PAR00..SU_PAR10

  LayerValues DryHeatCapacity;    // heat capacity of the dry soil; -1 = not given
  LayerValues DryDensity;         // density of the dry soil; -1 = not given
  LayerValues DryThermalConduct;  // thermal conductivity of the dry soil; -1 = not given
  double KMinFrozenSoil = -1.0;   // minimum conductivity of frozen soil; -1 = not given
  double LogKMinFrozenSoil = -20.0;
  double CapacityHeadMin = -10.0;  // deepest head of the capacity tables [m]
  double HeatCacheSolid = -1.0;    // caches of the heat transfer; <= 0 = not yet computed
  double HeatCacheWater = -1.0;
  int CapacityIntervals = 1000;  // intervals of the capacity tables

  LayerTables SeTable;         // relative saturation at equally spaced heads
  LayerTables CapacityTable;   // |dSe/dh| at the same heads
  LayerTables HeadShiftTable;  // head shift (<= 0) by saturation fraction

 private:
  // The lookup records of the layers (built with their tables), and for
  // each layer index the record it reads: the first one with its tables.
  std::vector<RetentionLookup> lookups_;
  std::vector<int> lookupOfLayer_;
  void RebuildLookups(int layer);
  const RetentionLookup& LookupOf(int layer) const { return lookups_[static_cast<std::size_t>(lookupOfLayer_[layer])]; }
  // Whether each layer's ThetaTable and KRelTable (ThetaBySuction and
  // SuctionTable) equal those of the layer above; renewed for both pairs a
  // layer belongs to whenever it is built.
  std::vector<char> sameKRelAsAbove_;
  std::vector<char> sameSuctionAsAbove_;
  void NoteSameTables(int layer);
};

// The soil table: element 0 holds the number of soil types in its `code`.
using SoilTable = std::vector<SoilTableEntry>;

// The lookups are defined here, and forced inline, so that the cell loops
// that call them for every cell and layer interleave them with their own
// arithmetic instead of calling them.
[[gnu::always_inline]] inline double SoilTableEntry::GetSuctionNear(int layer, double theta, int& hint) const {
  const RetentionLookup& r = LookupOf(layer);
  const double* p = r.thetaBySuction.data();
  const int h = hint;
  // Strictly inside interval h of a falling table, h is the interval the
  // search finds, and the content is no end case.
  if (h >= 1 && h < kRetentionTablePoints && p[h] > theta && theta > p[h + 1]) {
    return RetentionLookup::Interpolate(r.suctionIntervals[static_cast<std::size_t>(h)], theta);
  }
  if (theta <= p[kRetentionTablePoints]) return kFixedSuctions[kRetentionTablePoints];
  if (theta >= p[1]) return 0.0;
  const int j = r.bySuctionIndex.LastAbove(p, theta);
  hint = j;
  return RetentionLookup::Interpolate(r.suctionIntervals[static_cast<std::size_t>(j)], theta);
}

// The plain lookups are the hinted ones without a hint (0): inlined, their
// interval test is known to fail and only the search is left.
[[gnu::always_inline]] inline double SoilTableEntry::GetSuction(int layer, double theta) const {
  int none = 0;
  return GetSuctionNear(layer, theta, none);
}

[[gnu::always_inline]] inline double SoilTableEntry::GetKRelNear(int layer, double theta, double thetaMax,
                                                                int& hint) const {
  const double w = std::min(theta, thetaMax);
  const RetentionLookup& r = LookupOf(layer);
  const double* p = r.theta.data();
  const int h = hint;
  // Inside interval h of a falling table, p[h] > w >= p[h + 1], h is the
  // interval the search finds, and the content is no end case (the lower
  // end case lies strictly below p[30]).
  if (h >= 1 && h < kRetentionTablePoints && p[h] > w && w >= p[h + 1]) {
    return RetentionLookup::Interpolate(r.kRelIntervals[static_cast<std::size_t>(h)], w);
  }
  if (w < p[kRetentionTablePoints]) return r.kRelLast;
  if (w >= p[1]) return 1.0;
  const int j = r.thetaIndex.LastAbove(p, w);
  hint = j;
  return RetentionLookup::Interpolate(r.kRelIntervals[static_cast<std::size_t>(j)], w);
}

[[gnu::always_inline]] inline double SoilTableEntry::GetKRel(int layer, double theta, double thetaMax) const {
  int none = 0;
  return GetKRelNear(layer, theta, thetaMax, none);
}

// Between suctions closer than 1 mm the table value of the lower suction is
// taken without interpolation.
[[gnu::always_inline]] inline double SoilTableEntry::GetTheta(int layer, double suctionHead) const {
  constexpr double kMinInterpolationStep = 0.001;  // [m]
  const std::vector<double>& p = SuctionTable[layer];
  const std::vector<double>& q = ThetaBySuction[layer];
  const int last = SuctionPoints;
  if (suctionHead >= p[last]) return q[last];
  if (suctionHead <= 0.0) return theta_sat[layer];
  const int j = FixedSuctionInterval(p, suctionHead);
  if (p[j + 1] - p[j] < kMinInterpolationStep) return q[j];
  return q[j] + (q[j + 1] - q[j]) * (suctionHead - p[j]) / (p[j + 1] - p[j]);
}

}  // namespace tavrin
