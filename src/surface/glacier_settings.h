#pragma once

// The glacier methods of the "[ice_firn]" section and the parameters of
// ice, firn and snow melt on glaciers.
//   1, 2    static glaciers: a fixed map "ice_firn" (1 ice, 2 firn);
//   11..13  dynamic glaciers: fractions "GlacierizedCells" and codes
//           "GlacierCodes", the extent follows the mass balance once a year.
// 1 and 11 melt by a temperature index, 2, 12 and 13 by a temperature index
// corrected by radiation; 13 melts the snow on glaciers by the snow method.

namespace tavrin::snow {

inline constexpr int kNoGlacierModel = 0;

inline bool IsStaticGlacierMethod(int method) { return method == 1 || method == 2; }
inline bool IsDynamicGlacierMethod(int method) { return method >= 11 && method <= 13; }
inline bool IsKnownGlacierMethod(int method) { return IsStaticGlacierMethod(method) || IsDynamicGlacierMethod(method); }
inline bool GlacierMeltUsesRadiation(int method) { return method == 2 || method == 12 || method == 13; }
// Method 13 runs the snow method on the glacierized part; the others melt
// the snow on both parts by the glacier's own index.
inline bool GlacierSnowBySnowMethod(int method) { return method == 13; }

// Codes of the static map "ice_firn".
inline constexpr double kIceCell = 1.0;
inline constexpr double kFirnCell = 2.0;

// Ice content of glacier volume: a mass balance in mm water equivalent over
// 0.85 gives mm of ice.
inline constexpr double kIceDensityRatio = 0.85;

struct GlacierMeltParameters {
  int method = kNoGlacierModel;
  double DDFice = 0.0;         // degree-day factor of ice [mm/(deg C d)]
  double DDFfirn = 0.0;        // of firn [mm/(deg C d)]
  double DDFsnow = 0.0;        // of snow on glaciers and beside them [mm/(deg C d)]
  double MF = 0.0;             // melt factor of the radiation index [mm/(deg C d)]
  double T0 = 0.0;             // melt threshold [deg C]
  double debrisScaling = 1.0;  // global factor on the debris grid [-]
};

// The seasonal radiation coefficients of the day [mm/(deg C (radiation unit))].
struct RadiationCoefficients {
  double Asnow = 0.0;
  double Aice = 0.0;
};

// Dynamic glaciers: firn stack, evaluation date and volume-area scaling.
struct DynamicGlacierParameters {
  int readGrids = 0;               // 1: state grids and firn stack from files
  int firnLevels = 0;              // L
  double firnBase = 0.0;           // elevation without firn [m]
  double deltaFirnPer100m = 0.0;   // firn per level and metre above firnBase [mm/m]
  int evaluationDay = 0;           // GMBEvalDay
  int evaluationMonth = 0;         // GMBEvalMonth
  double VAscaling = 0.0;          // c of V = c A^gamma [km^(2 - 2 gamma) m]
  double VAexponent = 0.0;         // gamma
  int numElevBands = 0;
  int extraWeightFactorBand0 = 0;
};

// Glacier and glacier-free parts of one subbasin.
struct SubbasinGlacierShare {
  bool glacierized = false;  // a cell with a share above 0 (or above 1)
  double glacierSum = 0.0;   // sum of the cells' shares G
  double freeSum = 0.0;      // sum of 1 - G
};

}  // namespace tavrin::snow
