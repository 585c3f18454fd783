#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "framework/calendar.h"
#include "framework/diagnostic_log.h"
#include "framework/matrix.h"

// One land use of the land-use table: its vegetation parameters over the
// year (one value per fixpoint day), the soil-water parameters of its root
// zone, the dynamic-phenology, tillage, surface-routing and frozen-soil
// parameters. Entries are written on the main thread only (reader, creation
// of the parameter grids); afterwards every read operation below is const,
// allocation-free and safe to call from many threads at once: the working
// values of an evaluation (February of the year, the actual fixpoint days)
// live in that evaluation only.

namespace tavrin {

namespace error_code {
inline constexpr int kLanduseTable = 29;    // land-use table row or block not readable
inline constexpr int kDayNumber = 150;      // day of the year above 366 or negative
inline constexpr int kFixpointRange = 151;  // fixpoint index outside its range
inline constexpr int kFixpointDay = 152;    // actual fixpoint day outside -1..366
inline constexpr int kMonthNumber = 154;    // month outside 1..12 (monthly resistances)
}  // namespace error_code

// How the vegetation parameters of a land use vary over the year.
enum class LanduseMethod : int {
  kNone = 0,
  kOldRow = 1,             // single-line row: four fixpoints, monthly resistances
  kVariableDayCount = 2,   // block with any number of fixpoints
  kDynamicPhenology1 = 3,  // first season by forcing
  kDynamicPhenology2 = 4,  // chilling and forcing
  kDynamicPhenology3 = 5,  // fixpoints reached by forcing sums
  kDynamicPhenology4 = 6,  // chilling days, forcing and end of season
};

// Bits of InternalParameterMask: the parameters whose grids the table
// supplies in every step.
namespace landuse_parameter_bit {
inline constexpr int kZ0 = 128;
inline constexpr int kRootDepth = 64;
inline constexpr int kVCF = 32;
inline constexpr int kLAI = 16;
inline constexpr int kRsInterception = 8;
inline constexpr int kRsc = 4;
inline constexpr int kRsEvaporation = 2;
inline constexpr int kAlbedo = 1;
inline constexpr int kAll = 255;
}  // namespace landuse_parameter_bit

inline constexpr std::size_t kMaxLanduseNameLength = 199;  // the table's name column holds 200 characters

// Per-layer grids and stacks of the phenology state, indexed by layer 1..L;
// owned by the configuration object.
using LayerGridList = std::vector<Matrix*>;
using LayerStackList = std::vector<Matrix3D*>;

// Roughness coefficients of surface routing when the table gives none
// (element 0 unused).
inline constexpr std::array<double, 4> kDefaultRoughCoefficients = {0.0, 0.0198, 0.712, 0.142};

class LanduseTableEntry {
 public:
  LanduseTableEntry();

  int GetCode() const { return code; }
  const std::string& GetName() const { return name; }
  double GetRootDist() const { return RootDist; }
  double GetHReduDry() const { return HReduDry; }
  double GetTReduWet() const { return TReduWet; }
  double GetLimitReduWet() const { return LimitReduWet; }
  double GetIntercepCap() const { return IntercepCap; }
  double GetNfFreezing() const { return nf_freezing; }
  double GetNfThawing() const { return nf_thawing; }
  // The tillage days 1..count (element 0 = last day - 366), not a copy.
  void GetSoilTillage(int& count, std::span<const int>& days) const;
  int GetSRCultivation() const { return SR_cultivation; }
  double GetSRCropDistX() const { return SR_CropDistX; }
  double GetSRCropDistY() const { return SR_CropDistY; }
  double GetSRK_ST() const { return SR_K_ST; }
  double GetSRC_WR() const { return SR_C_WR; }
  void GetSRRoughCoeff1(double& a, double& b, double& c) const;
  void GetSRRoughCoeff2(double& a, double& b, double& c) const;

  // --- phenology by day of the year (all const and thread-safe) ---------

  // Day of the year of the date: the days of the months before the month
  // (at most eleven of them, February by the Gregorian rule) plus the day.
  // The day is not compared with its month's length. Throws 150 (no
  // message) for a result above 366 or below 0.
  static int DayOfYear(int day, int month, int year);

  // Actual days of fixpoints 0..N into actualDays (size N + 1) for the
  // dynamic start day S and the altitude [m]; logs and throws 152 when a
  // day falls outside -1..366.
  void ComputeFixpointDays(DiagnosticLog* log, int startDay, double altitude, std::span<int> actualDays) const;
  // Index 1..N + 1 of the first fixpoint at or after the day.
  int FindFixpoint(DiagnosticLog* log, int dayOfYear, int startDay, double altitude) const;

  // Where a day lies among the fixpoints of one cell and layer, found once
  // (FindDayAmongFixpoints) and handed to the parameter functions below, so
  // that every parameter of the cell that day uses the one search. Without
  // it, or where it does not fit (another day or layer, a list that is too
  // short, fixpoint days out of range), each function searches and checks
  // on its own and reports what it finds wrong.
  struct DayAmongFixpoints {
    bool found = false;
    int dayOfYear = 0;
    int layer = 0;
    const double* levels = nullptr;  // the cell's own fixpoint days (MultipleStartTimes), or null
    int index = 1;                   // fixpoint k: the day lies in (day of k - 1, day of k]
    int day = 0;                     // the day, or day - 366 after the last fixpoint
    double previousDay = 0.0;        // actual day of fixpoint k - 1
    double nextDay = 0.0;            // actual day of fixpoint k
    bool operator==(const DayAmongFixpoints&) const = default;
  };
  DayAmongFixpoints FindDayAmongFixpoints(int dayOfYear, int layer, int row, int col, double altitude) const;
  // What the search depends on besides the altitude: the cell's own
  // fixpoint days in the layer (then nothing else), or else the dynamic
  // start day of the cell's season (-1 while not known or not dynamic).
  bool UsesCellFixpoints(int layer) const;
  int DynamicStartDay(int layer, int row, int col) const;
  // Altitudes [m] around the cell's own at which the search finds what it
  // found there, for every cell of the layer with the same dynamic start
  // day; just the own altitude where no wider range is sure.
  struct AltitudeRange {
    double lowest = 0.0;
    double highest = 0.0;
  };
  AltitudeRange SameDayAltitudes(const DayAmongFixpoints& found, int row, int col, double altitude) const;

  double GetRsc(DiagnosticLog* log, int day, int month, int year, int layer, double altitude, int row, int col,
                const DayAmongFixpoints* fixpoints = nullptr) const;
  double GetRsInterception(DiagnosticLog* log, int day, int month, int year, int layer, double altitude, int row,
                           int col, const DayAmongFixpoints* fixpoints = nullptr) const;
  double GetRsEvaporation(DiagnosticLog* log, int day, int month, int year, int layer, double altitude, int row,
                          int col, const DayAmongFixpoints* fixpoints = nullptr) const;
  double GetZ0(DiagnosticLog* log, int dayOfYear, int layer, int row, int col, double altitude,
               const DayAmongFixpoints* fixpoints = nullptr) const;
  double GetLAI(DiagnosticLog* log, int dayOfYear, int layer, int row, int col, double altitude,
                const DayAmongFixpoints* fixpoints = nullptr) const;
  double GetVCF(DiagnosticLog* log, int dayOfYear, int layer, int row, int col, double altitude,
                const DayAmongFixpoints* fixpoints = nullptr) const;
  double GetRootDepth(DiagnosticLog* log, int dayOfYear, int layer, int row, int col, double altitude,
                      const DayAmongFixpoints* fixpoints = nullptr) const;
  double GetAlbedo(DiagnosticLog* log, int day, int month, int year, int layer, double altitude, int row, int col,
                   const DayAmongFixpoints* fixpoints = nullptr) const;
  double GetStemDiameter(DiagnosticLog* log, int day, int month, int year, int layer, double altitude, int row,
                         int col) const;
  double GetResidueCoverage(DiagnosticLog* log, int day, int month, int year, int layer, double altitude, int row,
                            int col, const DayAmongFixpoints* fixpoints = nullptr) const;
  // The day while the day lies in the balance's vegetation period (as
  // described by the start and stop fixpoints), -1 otherwise, 0 when the
  // entry has no start fixpoint.
  double InVegetationPeriod(DiagnosticLog* log, int dayOfYear, int layer, int row, int col, double altitude,
                            const DayAmongFixpoints* fixpoints = nullptr) const;
  // The day when the vegetation period ends on it, -1 otherwise, 0 when the
  // entry has no stop fixpoint.
  double VegetationPeriodEnds(DiagnosticLog* log, int dayOfYear, int layer, int row, int col, double altitude,
                              const DayAmongFixpoints* fixpoints = nullptr) const;
  // n-factor of frozen soil on the date (table fixpoints, no shift).
  double GetNFactor(DiagnosticLog* log, int day, int month, int year) const;

  // --- fields, in the order of the table -------------------------------
  std::string name;  // one word, at most kMaxLanduseNameLength characters
  int code = 0;      // land-use code as written in the table (header: number of entries)
  LanduseMethod method = LanduseMethod::kNone;
  int FixpointCount = 0;                      // N
  int MaxFixpointCount = 0;                   // largest N of all entries (phenology references)
  int StartVegetationPeriodForBalance = 0;    // fixpoint index; 0 = none
  int StopVegetationPeriodForBalance = 1000;  // fixpoint index; 0 = none
  int JDVegetationResetForBalance = 1;        // day of the year
  int JDVegetationWriteForBalance = 0;        // day of the year (header only)
  int InternalParameterMask = landuse_parameter_bit::kAll;
  std::string useInternalParameters = "11111111";
  const LayerStackList* StartTimeStacks = nullptr;  // MultipleStartTimes%d, not owned
  const LayerGridList* PhenoStartGrids = nullptr;   // Pheno_start%d, not owned
  const LayerGridList* FStarGrids = nullptr;        // FStar_ForcingThreshold%d, not owned
  const LayerGridList* ForcingSumGrids = nullptr;   // SumOfForcingUnits%d, not owned
  int TStart = 0;                                   // start offset of the dynamic phenology [d]
  int DynamicFixpoint = 0;                          // index of the dynamic fixpoint; -1 = none
  // Per-fixpoint lists 0..N; element 0 repeats fixpoint N of the previous
  // year (its day is JulDays[N] - 366).
  std::vector<int> JulDays;              // fixpoint days as read
  std::vector<int> ActualDays;           // copy of JulDays; evaluations compute their own
  std::vector<double> rsc;               // surface canopy resistance [s/m] (old row: months 0..13)
  std::vector<double> rs_interception;   // surface resistance of interception [s/m] (old row: months 0..13)
  std::vector<double> rs_evaporation;    // surface resistance of evaporation [s/m] (old row: months 0..13)
  std::vector<double> Albedo;            // [-]
  std::vector<double> LAI;               // leaf area index [m2/m2]
  std::vector<double> Z0;                // roughness length [m]
  std::vector<double> VCF;               // vegetation covered fraction [-]
  std::vector<double> RootDepth;         // [m]
  std::vector<double> AltDep;            // shift of the fixpoint day per metre above 400 m [d/m]
  std::vector<double> ForcingThreshold;  // forcing sum of each fixpoint (DynamicPhenology_3)
  double RootDist = 0.0;                 // root distribution parameter
  double HReduDry = 0.0;                 // dryness threshold of the transpiration reduction
  double TReduWet = 0.0;                 // wetness threshold of the transpiration reduction
  double LimitReduWet = 0.0;             // limit of the wetness reduction
  double FStar = 0.0;                    // forcing threshold of the first season
  int JDReset_TStart = 0;                // day of the year of the phenology reset
  int DP1_t1_dorm = 0;
  double DP1_T_Bf = 0.0;  // [degC]
  int DP2_t0_dorm = 0;
  int DP2_t1_dorm = 0;
  double DP2_T_Bc = 0.0;  // [degC]
  double DP2_T_Bf = 0.0;  // [degC]
  double DP2_Par_a = 0.0;
  double DP2_Par_b = 0.0;
  double DP2_Offset_1 = 0.0;  // [degC]
  double DP2_Offset_2 = 0.0;  // [degC]
  int DP4_t0_dorm = 0;
  int DP4_t1_dorm = 0;
  double DP4_T0 = 0.0;  // [degC]
  double DP4_T1 = 0.0;  // [degC]
  double DP4_Par_a = 0.0;
  double DP4_Par_b = 0.0;
  double DP4_T_xylstop = 0.0;  // [degC]
  int DP4_t_xs1 = 0;
  int DP4_SPSLF = 0;
  int maxStartJDforDP1 = 0;
  unsigned char DP1StartActive = 0;
  double StressFactorDynPhen = 0.0;
  double IntercepCap = -1.0;     // interception capacity; -1 = not given
  std::vector<int> SoilTillage;  // days 1..SoilTillageCount; element 0 = last day - 366
  int SoilTillageCount = 0;
  int SR_cultivation = 0;               // 1 conserving, 2 nonconserving, 3 other
  std::vector<double> SR_StemDiameter;  // per fixpoint [m]
  std::vector<double> SR_ResidCovrg;    // per fixpoint [-]
  double SR_CropDistX = 0.0;            // [m]
  double SR_CropDistY = 0.0;            // [m]
  double SR_K_ST = 0.0;
  double SR_C_WR = 0.0;
  std::array<double, 4> SR_rough_coeff1 = kDefaultRoughCoefficients;  // elements 1..3 used
  std::array<double, 4> SR_rough_coeff2 = kDefaultRoughCoefficients;
  std::vector<double> NFactor;  // per fixpoint; -1 = not given
  double nf_freezing = -1.0;    // -1 = not given
  double nf_thawing = -1.0;     // -1 = not given
  // Month lengths of a common year, index 0 = December before. Evaluations
  // never write it: they use February of the year they convert.
  std::array<int, 13> MonthLengths = calendar::kCommonYearMonthLengths;

 private:
  struct FixpointOfDay {
    int index;  // 1..N
    int day;    // the day of the year, or day - 366 after the last fixpoint
  };
  FixpointOfDay FindFixpointInCycle(DiagnosticLog* log, int dayOfYear, int startDay, double altitude) const;
  static bool FitsDay(const DayAmongFixpoints* fixpoints, int dayOfYear, int layer);
  const double* LevelsOfDay(DiagnosticLog* log, int dayOfYear, int layer, int row, int col,
                            const DayAmongFixpoints* fixpoints) const;
  FixpointOfDay FixpointInCycleOfDay(DiagnosticLog* log, int dayOfYear, int layer, int row, int col, double altitude,
                                     const DayAmongFixpoints* fixpoints, long long& actualDay) const;
  bool HasDynamicFixpoint() const;
  bool IsDynamicFixpoint(int index) const;
  // Day of a fixpoint that moves with the altitude, height metres above
  // the base of the table's days.
  long long ShiftedDay(int index, double height) const;
  long long ActualDay(int index, int startDay, double altitude) const;
  void CheckFixpointDays(DiagnosticLog* log, int startDay, double altitude) const;
  void RequireList(DiagnosticLog* log, const std::vector<double>& list, std::size_t size) const;
  double ValueOnDay(DiagnosticLog* log, const std::vector<double>& list, int dayOfYear, int layer, int row, int col,
                    double altitude, const DayAmongFixpoints* fixpoints = nullptr) const;
  // Index 1..N + 1 of the first fixpoint at or after the day, without checks.
  int FixpointAtOrAfter(int dayOfYear, int startDay, double altitude) const;
  double FixpointValue(DiagnosticLog* log, const std::vector<double>& list, int dayOfYear, int startDay,
                       double altitude) const;
  double CellValue(const std::vector<double>& list, int dayOfYear, const double* levels, int layer, int row,
                   int col) const;
  double MonthlyValue(DiagnosticLog* log, const std::vector<double>& months, int day, int month, int year) const;
  double ResistanceOnDate(DiagnosticLog* log, const std::vector<double>& list, int day, int month, int year, int layer,
                          double altitude, int row, int col, const DayAmongFixpoints* fixpoints) const;
  const double* CellLevels(DiagnosticLog* log, int layer, int row, int col) const;
  int LastReachedCellFixpoint(const double* levels, int dayOfYear) const;
};

// The land-use table: element 0 is the header (its code holds the number of
// land uses), elements 1..n the land uses in the order of the control file.
using LanduseTable = std::vector<LanduseTableEntry>;

}  // namespace tavrin
