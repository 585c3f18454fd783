/*
 * Computes the Strickler coefficient of a surface with crop residue or plant stems at a given
 * velocity and flow depth. Residue follows a power law of the Reynolds number; stems add a form
 * drag to the friction of the soil, and the sum is turned back into a coefficient. The free
 * function works out everything on each call, while CellStricklerCoefficient runs through the same
 * helpers and keeps the residue terms between calls. A change to the formulas belongs in those
 * helpers, so that both routes keep giving identical results.
 */
#include "routing/surface_routing/strickler_coefficient.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kReynoldsPerVelocityDepth = 4000000.0;  // 4 / (kinematic viscosity 1e-6 m^2/s) [s/m^2]
constexpr double kRoughnessReynoldsLimit = 20000.0;
constexpr double kPercentPerFraction = 100.0;
constexpr double kStemReynoldsPerVelocityDiameter = 1000000.0;  // [s/m^2]
constexpr double kGravity = 9.8159;                             // [m/s^2]
// Eight times kGravity, 8 x 9.8159; the two have to change together.
constexpr double kEightGravity = 78.5272;                       // 8 g [m/s^2]
constexpr double kFrictionDepthExponent = 0.3333;
constexpr double kSmallestStemDiameter = 0.001;  // [m]
constexpr double kDepthRatioTolerance = 0.0001;
constexpr double kSmallestStrickler = 0.001;  // [m^(1/3)/s]

// c1 (100 rc)^c2 of a set of roughness coefficients.
double ResidueTerm(const SurfaceRoughness& surface, const std::array<double, 3>& c) {
  return c[0] * std::pow(kPercentPerFraction * surface.residueCover, c[1]);
}

bool BelowRoughnessLimit(double re) { return re < kRoughnessReynoldsLimit; }

// residue: the ResidueTerm of the coefficients of re (BelowRoughnessLimit:
// roughLow, else roughHigh).
double ConservingStrickler(const SurfaceRoughness& surface, double re, double residue) {
  const std::array<double, 3>& c = BelowRoughnessLimit(re) ? surface.roughLow : surface.roughHigh;
  const double k = std::pow(re, c[2]) / residue;
  // A residue cover of 0 with a positive c2 makes the divisor 0 and k infinite or NaN, and the
  // coefficient of the soil takes over.
  return std::isfinite(k) ? k : surface.kSt;
}

double StemDragCoefficient(double stemReynolds, double dragHighReynolds) {
  // The first two ranges nearly meet: 3.07 x 800^-0.168 is about 1.0. A Reynolds number exactly on
  // a limit belongs to the range above it.
  if (stemReynolds < 800.0) return 3.07 * std::pow(stemReynolds, -0.168);
  if (stemReynolds < 8000.0) return 1.0;
  if (stemReynolds < 10000.0) return 1.2;
  return dragHighReynolds;
}

// lambda_P of the stems (after Lindner 1982).
double StemResistance(const SurfaceRoughness& surface, const SurfaceRoutingSettings& settings, double v, double h,
                      double s) {
  const double d = surface.stemDiameter;
  const double ax = surface.stemSpacingX;
  const double ay = surface.stemSpacingY;
  const double cd = StemDragCoefficient(v * d * kStemReynoldsPerVelocityDiameter, surface.dragHighReynolds);
  const double v2 = v * v;
  // Caps cd s / v^2 at 0.04, as v^2 / (25 cd) is the s that gives just that: v = 0.5 and cd = 1
  // limit s to 0.01.
  const double slope = cd * s / v2 > 0.04 ? v2 / cd / 25.0 : s;

  double wakeLength = 50.0 * d;
  if (wakeLength > settings.anlTolerance && settings.anlIterationLimit > 0) {
    // Fixed-point iteration starting from 50 stem diameters. When the iteration limit runs out
    // first, the last estimate is used without any signal.
    for (int n = 0; n < settings.anlIterationLimit; ++n) {
      const double next = 128.9 * cd * d * std::pow(1.0 + kGravity * slope * wakeLength / (0.5 * v2), -2.14);
      const bool converged = std::fabs(next - wakeLength) <= settings.anlTolerance;
      wakeLength = next;
      if (converged) break;
    }
  }
  const double wakeWidth = 0.24 * std::pow(wakeLength, 0.59) * std::pow(cd * d, 0.41);

  // Raising a narrow spacing to 5 d keeps the divisor at 4 d or more, and so the blockage at 1.25
  // or less.
  const double ayBlocked = std::max(ay, 5.0 * d);
  const double blockage = ayBlocked / (ayBlocked - d);
  const double blockage3 = blockage * blockage * blockage;
  double froude = v / std::sqrt(kGravity * h);
  // Limits the Froude number by the blockage: at 1.25 the cube is 1.953 and the number is cut to
  // about 0.341.
  if (blockage3 * froude > 0.666) froude = 2.0 / (3.0 * blockage3);
  double k = 0.0;
  // The floor of 0.05 bounds 2 / Fr^2 at about 800; without it the term would grow without limit
  // as the flow slows.
  if (froude < 0.05) {
    k = 799.9999999999999;
    froude = 0.05;
  } else {
    k = 2.0 / (froude * froude);
  }

  // Stands when no iterations are allowed, and equals 1 minus the starting y of 0.6.
  double depthRatio = 0.4;
  if (settings.anlIterationLimit > 0) {
    double y = 0.6;
    for (int n = 0; n < settings.anlIterationLimit; ++n) {
      const double next = (y - blockage) * 2.0 * froude / (y * y - 1.0);
      const bool converged = std::fabs(next - y) <= kDepthRatioTolerance;
      y = next;
      if (converged) break;
    }
    depthRatio = 1.0 - y;
  }
  return 4.0 * h * d / (ax * ayBlocked) *
         (cd * 1.31 * (1.15 * std::pow(wakeLength / ax, -0.48) + 0.5 * std::pow(wakeWidth / ay, 1.1)) + k * depthRatio);
}

// hPower = h^0.3333.
double NonconservingStrickler(const SurfaceRoughness& surface, const SurfaceRoutingSettings& settings, double v,
                              double h, double hPower, double s) {
  double stems = 0.0;
  if (surface.stemDiameter >= kSmallestStemDiameter && h >= settings.minimumCropFlowDepth) {
    stems = StemResistance(surface, settings, v, h, s);
  }
  const double surfaceFriction = kEightGravity / (hPower * surface.kSt * surface.kSt);
  const double k2 = kEightGravity / (hPower * (surfaceFriction + stems));
  // A kSt of 0 makes the surface friction infinite and k2 0. The comparison is false for NaN too,
  // so both cases return the small positive floor.
  return k2 > 0.0 ? std::sqrt(k2) : kSmallestStrickler;
}

}  // namespace

// Everything but conserving cultivation takes the stem formula here, so kOther must be dealt with
// before the call, as StricklerCoefficient does. For residue, v = 0.1 and h = 0.01 give Re = 4000
// and the low set, v = 0.5 and h = 0.02 give 40000 and the high set.
double ResidueOrStemStrickler(const SurfaceRoughness& surface, const SurfaceRoutingSettings& settings, double v,
                              double h, double s) {
  if (surface.cultivation == Cultivation::kConserving) {
    const double re = kReynoldsPerVelocityDepth * v * h;
    return ConservingStrickler(surface, re,
                               ResidueTerm(surface, BelowRoughnessLimit(re) ? surface.roughLow : surface.roughHigh));
  }
  return NonconservingStrickler(surface, settings, v, h, std::pow(h, kFrictionDepthExponent), s);
}

double CellStricklerCoefficient::FrictionDepthPower(double h) const {
  return surface_.cultivation == Cultivation::kNonconserving ? std::pow(h, kFrictionDepthExponent) : 0.0;
}

double CellStricklerCoefficient::OfStems(double v, double h, double frictionPower, double s) const {
  return NonconservingStrickler(surface_, settings_, v, h, frictionPower, s);
}

// The velocity passes may move Re across the limit in either direction, hence one stored term per
// set. A term is never renewed, so the referenced surface must stay unchanged while this object is
// in use.
double CellStricklerCoefficient::OfResidue(double v, double h) {
  const double re = kReynoldsPerVelocityDepth * v * h;
  if (BelowRoughnessLimit(re)) {
    if (!residueLowKnown_) {
      residueLow_ = ResidueTerm(surface_, surface_.roughLow);
      residueLowKnown_ = true;
    }
    return ConservingStrickler(surface_, re, residueLow_);
  }
  if (!residueHighKnown_) {
    residueHigh_ = ResidueTerm(surface_, surface_.roughHigh);
    residueHighKnown_ = true;
  }
  return ConservingStrickler(surface_, re, residueHigh_);
}

}  // namespace tavrin
