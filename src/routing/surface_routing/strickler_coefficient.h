#pragma once

#include <array>

#include "routing/surface_routing/surface_routing_settings.h"

// The effective Strickler coefficient of a cell's surface for the velocity
// of surface routing. No registry, no I/O, no allocation.

namespace tavrin {

enum class Cultivation : int { kConserving = 1, kNonconserving = 2, kOther = 3 };

// The land-use table's SR_cultivation code; any code but 1 and 2 is other.
inline Cultivation CultivationOfCode(int code) {
  if (code == static_cast<int>(Cultivation::kConserving)) return Cultivation::kConserving;
  if (code == static_cast<int>(Cultivation::kNonconserving)) return Cultivation::kNonconserving;
  return Cultivation::kOther;
}

// The land-use values of a cell (the module takes them from the land-use
// table entry of the cell's land use for the day of the step).
struct SurfaceRoughness {
  Cultivation cultivation = Cultivation::kOther;
  double kSt = 0.0;                   // Strickler coefficient of the soil surface [m^(1/3)/s]
  double residueCover = 0.0;          // crop residue cover rc [-]
  std::array<double, 3> roughLow{};   // c1, c2, c3 for Reynolds numbers below 20000 [-]
  std::array<double, 3> roughHigh{};  // c1, c2, c3 from 20000 [-]
  double stemDiameter = 0.0;          // D [m]
  double stemSpacingX = 0.0;          // ax [m]
  double stemSpacingY = 0.0;          // ay [m]
  double dragHighReynolds = 0.0;      // C_WR, drag coefficient of a stem at high Reynolds numbers [-]
};

// Conserving cultivation, crop residue on the surface:
//   Re = 4000000 v h,  k = Re^c3 / (c1 (100 rc)^c2)
// with (c1, c2, c3) of Re < 20000 or of the rest; a k that is not finite
// (no residue, c1 = 0) is k_St.
//
// Nonconserving cultivation, plant stems of diameter D at spacings ax, ay
// adding a form drag lambda_P to the surface friction
//   lambda_S = 8 g / (h^0.3333 k_St^2),  k = sqrt(8 g / (h^0.3333 (lambda_S + lambda_P)))
// (g = 9.8159); lambda_P from the stem drag coefficient C_D of the stem
// Reynolds number Re_D = v D 1e6, the wake length A_NL and width A_NS, the
// blockage B and the depth ratio c_b. Without stems (D < 0.001 m or h below
// the minimum crop flow depth) lambda_P = 0 and k is k_St up to rounding.
//
// Any other cultivation: k = k_St.
// v [m/s] velocity, h [m] flow depth, s [-] root of the gradient; k [m^(1/3)/s].
double ResidueOrStemStrickler(const SurfaceRoughness& surface, const SurfaceRoutingSettings& settings, double v,
                              double h, double s);

inline double StricklerCoefficient(const SurfaceRoughness& surface, const SurfaceRoutingSettings& settings, double v,
                                   double h, double s) {
  if (surface.cultivation == Cultivation::kOther) return surface.kSt;
  return ResidueOrStemStrickler(surface, settings, v, h, s);
}

// StricklerCoefficient of one cell's surface over the velocity passes of a
// sub time step, bit for bit: the residue term c1 (100 rc)^c2 of conserving
// cultivation, which no pass changes, is taken once per set of coefficients
// when first needed, and a pass at a fixed flow depth may bring the
// h^0.3333 of the stems' surface friction along (FrictionDepthPower).
class CellStricklerCoefficient {
 public:
  CellStricklerCoefficient(const SurfaceRoughness& surface, const SurfaceRoutingSettings& settings)
      : surface_(surface), settings_(settings) {}

  double operator()(double v, double h, double s) {
    if (surface_.cultivation == Cultivation::kOther) return surface_.kSt;
    if (surface_.cultivation == Cultivation::kConserving) return OfResidue(v, h);
    return OfStems(v, h, FrictionDepthPower(h), s);
  }

  // As operator(), with frictionPower = FrictionDepthPower(h).
  double AtDepth(double v, double h, double frictionPower, double s) {
    if (surface_.cultivation == Cultivation::kOther) return surface_.kSt;
    if (surface_.cultivation == Cultivation::kConserving) return OfResidue(v, h);
    return OfStems(v, h, frictionPower, s);
  }

  // h^0.3333 where the cultivation needs it (nonconserving), else 0.
  double FrictionDepthPower(double h) const;

 private:
  double OfResidue(double v, double h);
  double OfStems(double v, double h, double frictionPower, double s) const;

  const SurfaceRoughness& surface_;
  const SurfaceRoutingSettings& settings_;
  double residueLow_ = 0.0;  // c1 (100 rc)^c2 of roughLow, once residueLowKnown_
  double residueHigh_ = 0.0;
  bool residueLowKnown_ = false;
  bool residueHighKnown_ = false;
};

}  // namespace tavrin
