// The glacier branch of the snow cell loop: snow on both parts of a
// glacier cell, firn and ice melt once the snow on the glacier is gone,
// and the permafrost thaw depth of every cell.

#include <algorithm>

#include "surface/glacier_melt.h"
#include "surface/snow_methods.h"
#include "surface/snow_model.h"

namespace tavrin {

double schneemodellklasse::GlacierShareOfCell(int i, int j) const {
  if (!glacier_) return 0.0;
  return std::clamp((*glacier_->share)[i][j], 0.0, 1.0);
}

// The melt grids start at 0, the old fractions follow the current ones; a
// cell without glacier holds no snow on a glacierized part.
double schneemodellklasse::StartGlacierCell(int i, int j) {
  GlacierModel& g = *glacier_;
  g.firnMelt.grid[i][j] = 0.0;
  g.iceMelt.grid[i][j] = 0.0;
  const double share = GlacierShareOfCell(i, j);
  if (!g.Dynamic()) return share;
  g.snowMelt.grid[i][j] = 0.0;
  g.sharesOld.grid[i][j] = (*g.share)[i][j];
  if (share <= 0.0) {
    g.solid.grid[i][j] = 0.0;
    g.liquid.grid[i][j] = 0.0;
    g.total.grid[i][j] = 0.0;
  }
  return share;
}

// Static glaciers keep one pack per cell in the cell's own snow grids;
// dynamic glaciers a second pack on the glacierized part.
void schneemodellklasse::ComputeGlacierCell(int i, int j, const ModelDate& date, double /*share*/,
                                            LanduseDayValueMemo& memo) {
  GlacierModel& g = *glacier_;
  const double T = (*in_.temperature)[i][j];
  double& precipitation = (*in_.precipitation)[i][j];
  const double radiation = g.radiation != nullptr ? (*g.radiation)[i][j] : 0.0;
  const bool dynamic = g.Dynamic();
  double& freeSolid = solid_.grid[i][j];
  double& freeLiquid = liquid_.grid[i][j];
  double glacierMelt = 0.0;  // Mg: the snow melt on the glacierized part, as moved

  if (snow::GlacierSnowBySnowMethod(g.melt.method)) {
    // Both parts by the snow method, each with its own temperatures.
    const bool extended = snow::HasExtendedGrids(parameters_.method);
    snow::SnowCellState free{freeSolid, freeLiquid, total_.grid[i][j], extended ? snowTemp_.grid[i][j] : nodata_,
                             extended ? surfTemp_.grid[i][j] : nodata_};
    snow::SnowCellState onGlacier{g.solid.grid[i][j], g.liquid.grid[i][j], g.total.grid[i][j],
                                  extended ? g.snowTemp.grid[i][j] : nodata_,
                                  extended ? g.surfTemp.grid[i][j] : nodata_};
    const SnowRoutineResult freeResult = RunSnowMethod(i, j, T, free);
    const SnowRoutineResult glacierResult = RunSnowMethod(i, j, T, onGlacier);
    if (snow::AppliesDepositionIndex(parameters_.method)) {
      precipitation += (*in_.depositionIndex)[i][j] * freeResult.receivedSnowfall;
    }
    if (snow::IsEnergyBalance(parameters_.method)) {
      Matrix& grid = in_.snowEvaporation != nullptr ? *in_.snowEvaporation : evaporationScratch_;
      grid[i][j] = freeResult.evaporation;
      g.evaporation.grid[i][j] = glacierResult.evaporation;
    }
    const snow::PackRelease freeRelease = snow::ReleaseMelt(freeResult.melt, settings_.CWH, free.solid, free.liquid);
    const snow::PackRelease glacierRelease =
        snow::ReleaseMelt(glacierResult.melt, settings_.CWH, onGlacier.solid, onGlacier.liquid);
    outflow_.grid[i][j] = freeRelease.outflow;
    meltOnly_.grid[i][j] = freeRelease.meltOnly;
    g.snowMelt.grid[i][j] = glacierRelease.outflow;
    glacierMelt = glacierRelease.moved;
    freeSolid = free.solid;
    freeLiquid = free.liquid;
    g.solid.grid[i][j] = onGlacier.solid;
    g.liquid.grid[i][j] = onGlacier.liquid;
    if (extended) {
      snowTemp_.grid[i][j] = free.snowTemperature;
      surfTemp_.grid[i][j] = free.surfaceTemperature;
      g.snowTemp.grid[i][j] = onGlacier.snowTemperature;
      g.surfTemp.grid[i][j] = onGlacier.surfaceTemperature;
    }
    snowFraction_.grid[i][j] = freeResult.snowShare * precipitation;
    rainFraction_.grid[i][j] = (1.0 - freeResult.snowShare) * precipitation;
  } else {
    // Degree-day snow on both parts; a part melts when it held snow before the step.
    const double F = snow::SnowShare(T, parameters_.T0R, parameters_.transzone);
    const double snowfall = F * precipitation;
    const double rain = (1.0 - F) * precipitation;
    snowFraction_.grid[i][j] = snowfall;
    rainFraction_.grid[i][j] = rain;
    const double potential = T > parameters_.T0 ? snow::GlacierSnowMeltPotential(g.melt, g.today, T, radiation,
                                                                                  stepsPerDay_)
                                                : 0.0;
    auto meltPart = [&](double& solid, double& liquid, double previousTotal) {
      solid += snowfall;
      liquid += rain;
      return snow::ReleaseMelt(previousTotal > 0.0 ? potential : 0.0, settings_.CWH, solid, liquid);
    };
    const snow::PackRelease freeRelease = meltPart(freeSolid, freeLiquid, total_.grid[i][j]);
    outflow_.grid[i][j] = freeRelease.outflow;
    meltOnly_.grid[i][j] = freeRelease.meltOnly;
    glacierMelt = freeRelease.moved;
    if (dynamic) {
      const snow::PackRelease glacierRelease = meltPart(g.solid.grid[i][j], g.liquid.grid[i][j], g.total.grid[i][j]);
      g.snowMelt.grid[i][j] = glacierRelease.outflow;
      glacierMelt = glacierRelease.moved;
    }
    // This branch computes no sublimation.
    if (snow::IsEnergyBalance(parameters_.method)) {
      Matrix& grid = in_.snowEvaporation != nullptr ? *in_.snowEvaporation : evaporationScratch_;
      grid[i][j] = 0.0;
    }
  }

  const double glacierSolid = dynamic ? g.solid.grid[i][j] : freeSolid;
  if (T > parameters_.T0 && glacierSolid <= 0.0) MeltFirnAndIce(i, j, T, glacierMelt);
  FinishCell(i, j, date, T, memo);
}

void schneemodellklasse::MeltFirnAndIce(int i, int j, double T, double snowMelt) {
  GlacierModel& g = *glacier_;
  const double radiation = g.radiation != nullptr ? (*g.radiation)[i][j] : 0.0;
  double debris = 1.0;
  if (g.debris != nullptr && (*g.debris)[i][j] > nodata_ + 1.0) debris = (*g.debris)[i][j];
  if (!g.Dynamic()) {
    const snow::GlacierMelt m = snow::StaticGlacierMelt(g.melt, g.today, T, radiation, debris, stepsPerDay_,
                                                        (*g.share)[i][j], snowMelt);
    g.iceMelt.grid[i][j] = m.ice;
    g.firnMelt.grid[i][j] += m.firn;
    return;
  }
  double* levels = g.firnStack[i][j];
  const bool hadFirn = g.firnGrid.grid[i][j] > 0.0;
  const snow::GlacierMelt m = snow::DynamicGlacierMelt(g.melt, g.today, T, radiation, debris, stepsPerDay_, snowMelt,
                                                       levels, g.firnLevels);
  g.iceMelt.grid[i][j] += m.ice;
  g.firnMelt.grid[i][j] += m.firn;
  if (hadFirn) g.firnGrid.grid[i][j] = levels[0];
}

void schneemodellklasse::AdvancePermafrostOfCell(int i, int j, double pack) {
  PermafrostModel& p = *permafrost_;
  const double coefficient = (*p.thawCoefficient)[i][j];
  // A cell without a thaw coefficient has no permafrost.
  if (coefficient == nodata_) return;
  snow::PermafrostCell cell{(*p.snowFreeDays)[i][j], (*p.snowCoverDays)[i][j], (*p.thawDepth)[i][j]};
  const double depth = snow::AdvancePermafrost(p.parameters, coefficient, pack, stepsPerDay_, cell);
  (*p.snowFreeDays)[i][j] = cell.snowFreeDays;
  (*p.snowCoverDays)[i][j] = cell.snowCoverDays;
  (*p.thawDepth)[i][j] = cell.thawDepth;
  double& root = (*p.rootDepth)[i][j];
  root = std::min(root, depth);
}

// The cell gets the values of the master's firn levels, not the master's array.
void schneemodellklasse::CopyFirnLevelsFromMaster(int row, int column, int masterRow, int masterColumn) {
  GlacierModel& g = *glacier_;
  const double* from = g.firnStack[masterRow][masterColumn];
  double* to = g.firnStack[row][column];
  std::copy(from, from + g.firnLevels + 1, to);
  g.firnGrid.grid[row][column] = g.firnGrid.grid[masterRow][masterColumn];
}

}  // namespace tavrin
