// Glacier and permafrost set-up of the snow model: the sections [ice_firn]
// and [permafrost], the checks of the glacier grids, the subbasin shares,
// the glacier statistics and grids and the firn stack.

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/fatal_error.h"
#include "framework/grid_error_codes.h"
#include "framework/grid_registry.h"
#include "surface/domain_cells.h"
#include "surface/glacier_melt.h"
#include "surface/snow_model.h"
#include "surface/surface_zones.h"

namespace tavrin {

namespace {
constexpr int kGlacierStatisticDecimals = 5;
constexpr int kStorageDecimals = 3;
constexpr int kFirnDecimals = 4;
constexpr int kThawDepthDecimals = 4;
constexpr int kFillInsideDomain = 1;
constexpr int kNoFill = 0;
// readGrids is compared with this value alone, so any other number makes the model start from its
// defaults and compute the firn stack instead of reading it.
constexpr int kReadFromFiles = 1;
constexpr int kPermafrostSquareRootMethod = 1;
constexpr char kSnowOnIceInfix[] = "_qsgl_";

// The dot that starts the extension of the last path component, if any.
std::size_t ExtensionDot(const std::string& name) {
  // A dot counts only after the last slash. For "out.v2/qglac" the slash is at 6 and the dot at 3,
  // so the name has no extension; for "out/qglac.stat" the result is 9. Only '/' is taken as a
  // separator.
  const std::size_t slash = name.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot < start ? std::string::npos : dot;
}
}  // namespace

// Positions start at 1; the callers here treat 0 as a cell whose code belongs to no soil zone and
// use the other values as indexes into arrays of zoneCount + 1 slots.
int schneemodellklasse::SoilZoneOfCell(int row, int column) const {
  return ZonePositionOfCode(soilZones_, (*soilZoneGrid_)[row][column]);
}

// Leaves the control file placed at the section, so the caller can read its lines one after
// another. Each set-up method opens the file anew through this method and closes it when done,
// which keeps [permafrost] independent of where the reading of [ice_firn] stopped.
void schneemodellklasse::ReopenControlFile(std::string_view section) {
  if (!controlFile_.Open(controlFileName_)) {
    FailWith(log_, error_code::kFileOpen, "FATAL: error opening ", controlFileName_);
  }
  FindSection(section, true);
}

// The order matters: the method number decides whether the model is dynamic, that decides which
// grids are bound and which further lines are read, and the statistics are created only after the
// lines with their names and write codes have been taken in. The general parameters must already
// be loaded, because T0 is copied from them.
void schneemodellklasse::SetUpGlacierModel(StatisticsTable& table, int capacity) {
  glacier_ = std::make_unique<GlacierModel>();
  GlacierModel& g = *glacier_;
  ReopenControlFile("[ice_firn]");
  std::string rest;
  ReadValue(controlFile_, g.melt.method, "Glacier-Method for ", rest);
  if (!snow::IsKnownGlacierMethod(g.melt.method)) {
    FailWith(log_, error_code::kGlacierConfiguration,
             "FATAL: \n-----------Fatal Error:----------\nMethod for glacier melt must be 1(resp 11 for dynamic "
             "model; t-index)\n or 2 (resp. 12 for dynamic model; t-index with correction by radiation) or 13 "
             "(dynamic glaciers with T-Index for ice and firn and the melt method used for snow as in the snow "
             "model)");
  }
  // The debris grid is optional: record 0 means that no such grid is registered, and g.debris then
  // keeps its initial value.
  if (const int debris = FindGrid("debris_on_glaciers"); debris != 0) g.debris = (*gridRegistry_)[debris].grid;
  if (g.Dynamic()) {
    g.fractions = Grid("GlacierizedCells");
    g.codes = Grid("GlacierCodes");
    // The share points to the same grid as the fractions, not to a copy.
    // ComputeSubbasinGlacierShares can therefore read g.share for both kinds of model, and later
    // changes to the fractions show through it.
    g.share = g.fractions;
    CheckDynamicGlacierGrids();
  } else {
    g.share = Grid("ice_firn");
  }
  ReadIceFirnSection(rest);
  if (g.Dynamic()) {
    ReadDynamicGlacierLines(rest);
  } else {
    // A static set-up has no line of its own for this statistic, so its output must be derived
    // before CreateGlacierStatistics creates it.
    DeriveSnowOnIceStatisticName();
  }
  controlFile_.Close();
  // This call creates the statistics common to static and dynamic glaciers; those that exist for
  // dynamic glaciers alone follow in a second call at the end.
  CreateGlacierStatistics(table, capacity, false);
  // T0 is not a line of [ice_firn]; the glacier melt shares the threshold of the snow model.
  g.melt.T0 = parameters_.T0;
  // The radiation grid is looked up only for methods that use it, so a set-up with another method
  // needs no such grid.
  if (snow::GlacierMeltUsesRadiation(g.melt.method)) {
    g.radiation = (*gridRegistry_)[GetOneOfThreeGrids("global_radiation", "Ieff_max", "Ieff_max")].grid;
  }
  ComputeSubbasinGlacierShares();
  if (g.Dynamic()) CreateGlacierStatistics(table, capacity, true);
}

// Lines 2 to 22; the initial outflows hold for every subbasin.
void schneemodellklasse::ReadIceFirnSection(std::string& rest) {
  GlacierModel& g = *glacier_;
  IceFirnValues v;
  ReadValue(controlFile_, g.melt.DDFice, "DDFice  for ", rest);
  ReadValue(controlFile_, g.melt.DDFfirn, "DDFfirn for ", rest);
  ReadValue(controlFile_, g.melt.DDFsnow, "DDFsnow for ", rest);
  ReadValue(controlFile_, g.melt.MF, "MF  for ", rest);
  ReadValue(controlFile_, v.aiceMin, "Aice_min for ", rest);
  ReadValue(controlFile_, v.aiceMax, "Aice_max for ", rest);
  ReadValue(controlFile_, v.asnowMin, "Asnow_min for ", rest);
  ReadValue(controlFile_, v.asnowMax, "Asnow_max for ", rest);
  ReadValue(controlFile_, g.kice, "kice_els for ", rest);
  ReadValue(controlFile_, g.kfirn, "kfirn_els ", rest);
  ReadValue(controlFile_, g.ksnow, "ksnow_els for ", rest);
  ReadValue(controlFile_, v.initialIce, "initial Qice_els for ", rest);
  ReadValue(controlFile_, v.initialFirn, "initial Qfirn_els ", rest);
  ReadValue(controlFile_, v.initialSnow, "initial Qsnow_els for ", rest);
  // The check comes before the values are turned into sine curves and copied into the runoff of
  // all subbasins, so that bad input stops the set-up here.
  CheckIceFirnValues(v);
  ReadGridLines(g.firnMeltOut, "name of the firn grid for ", "write code for firn grid for ", rest);
  ReadStatisticLine(kFirnMelt, "name of the qfirn-statistic-file for ", rest);
  ReadGridLines(g.iceMeltOut, "name of the ice grid for ", "write code for ice grid for ", rest);
  ReadStatisticLine(kIceMelt, "name of the qice-statistic-file for ", rest);
  ReadStatisticLine(kGlacierMeltTotal, "name of the qglac-statistic-file for ", rest);
  // Only the results of SineBetween are kept in the model; the four limits themselves live in v
  // and end with this method.
  g.asnowSine = snow::SineBetween(v.asnowMin, v.asnowMax);
  g.aiceSine = snow::SineBetween(v.aiceMin, v.aiceMax);

  // Runoff is indexed by the 1-based subbasin position, hence one slot more than there are zones.
  // With 3 subbasins and an initial ice outflow of 0.1 the ice vector becomes 0, 0.1, 0.1, 0.1.
  const auto slots = static_cast<std::size_t>(soilZones_.zoneCount) + 1;
  glacierRunoff_.present = true;
  glacierRunoff_.ice.assign(slots, v.initialIce);
  glacierRunoff_.firn.assign(slots, v.initialFirn);
  glacierRunoff_.snow.assign(slots, v.initialSnow);
  // Slot 0 stands for no subbasin and must not carry an outflow.
  glacierRunoff_.ice[0] = glacierRunoff_.firn[0] = glacierRunoff_.snow[0] = 0.0;
}

// Static glaciers: the snow-on-ice statistic takes the write code of the
// total and its name with "_qsgl_" before the extension.
void schneemodellklasse::DeriveSnowOnIceStatisticName() {
  // Needs the file name of the total, so ReadIceFirnSection must have run before.
  const GridOutput& total = statistics_[kGlacierMeltTotal].output;
  const std::size_t dot = ExtensionDot(total.fileName);
  if (dot == std::string::npos) {
    FailWith(log_, error_code::kGlacierStatisticName,
             "FATAL: [ice_firn]: the name of the qglac-statistic-file (line 22) has no extension to place \"",
             kSnowOnIceInfix, "\" before: ", total.fileName);
  }
  GridOutput& snowOnIce = statistics_[kSnowMeltOnIce].output;
  // The name is cut at the dot and the infix put between the halves: "out/qglac.stat" becomes
  // "out/qglac_qsgl_.stat".
  snowOnIce.fileName = total.fileName.substr(0, dot) + kSnowOnIceInfix + total.fileName.substr(dot);
  snowOnIce.writeCode = total.writeCode;
  // Only the dynamic section has a line for this statistic. CreateGlacierStatistics creates it for
  // static glaciers as well, so its output is set back to the default here.
  statistics_[kStorageWithoutGlaciers].output = GridOutput{};
}

void schneemodellklasse::ReadDynamicGlacierLines(std::string& rest) {
  GlacierModel& g = *glacier_;
  snow::DynamicGlacierParameters& d = g.dynamic;
  auto failLine = [&](const std::string& what) {
    FailWith(log_, error_code::kGlacierConfiguration, "FATAL: \n------------- Fatal Error: -------------\n", what);
  };
  ReadStatisticLine(kSnowMeltOnIce, "name of the qSnowOnGlac-statistic-file for ", rest);
  ReadValue(controlFile_, d.readGrids, "read grid parameter for glacier model ", rest);
  {
    // The && chain keeps the values in file order and stops at the first one that cannot be read,
    // so the later ones are not tried.
    const bool read = controlFile_.Read(d.firnLevels) == 1 && controlFile_.Read(d.firnBase) == 1 &&
                      controlFile_.Read(d.deltaFirnPer100m) == 1;
    if (!read) {
      failLine("Could not read the three parameters firn_levels (int),\nfirn_base (double), and deltafirnper100m "
               "(double)  \nfor dynamic glacier modelling ");
    }
    // The single reads stop behind the last value; the remainder of the line has to be consumed,
    // or the next read would start in it.
    controlFile_.ReadRestOfLine();
  }
  {
    const bool read = controlFile_.Read(d.evaluationDay) == 1 && controlFile_.Read(d.evaluationMonth) == 1;
    if (!read) {
      failLine("Could not read the two parameters GMBEvalDay (int 1...31)\nand GMBEvalMonth (int 1..12) for dynamic "
               "glacier modelling ");
    }
    controlFile_.ReadRestOfLine();
  }
  {
    const bool read = controlFile_.Read(d.VAscaling) == 1 && controlFile_.Read(d.VAexponent) == 1 &&
                      controlFile_.Read(d.numElevBands) == 1 && controlFile_.Read(d.extraWeightFactorBand0) == 1;
    if (!read) {
      failLine("Could not read the four parameters VAscaling, VAexponent, numElevBands and "
               "extraWeightFactorBand0\nfor Volume-Area-Relation in dynamic glacier modelling ");
    }
    controlFile_.ReadRestOfLine();
  }
  // The numbers are checked as soon as all of them are known, before the names and write codes of
  // the outputs are read.
  CheckDynamicGlacierLines();
  ReadGridLines(g.firnStackOut, "name of the firn stack for ", "write code for the firn stack in ", rest);
  ReadStatisticLine(kFirnContent, "name of the firn-statistic-file for ", rest);
  ReadGridLines(g.massBalanceOut, "name of the glacier mass balance grid for ",
                "write code for glacier mass balance grid in ", rest);
  ReadGridLines(g.oldMassBalanceOut, "name of the glacier mass balance grid (old reference) for ",
                "write code for glacier mass balance grid (old reference) in ", rest);
  ReadStatisticLine(kMassBalance, "name of the glacier mass balance statistics file (1) for ", rest);
  ReadStatisticLine(kMassBalanceGlacierPart, "name of the glacier mass balance statistics file (2) for ", rest);
  // Read whether or not a debris grid was found, because the line takes up a place in the section
  // and the reads after it depend on that.
  ReadValue(controlFile_, g.melt.debrisScaling,
            "global debris scaling factor (requirede when using a debris_on_glaciers grid) ", rest);
  ReadStatisticLine(kStorageWithoutGlaciers, "name of the sow statistics for snow on glacier for ", rest);
  ReadGridLines(g.solidOut,
                "name of the snow storage grid (solid fraction of WE, glacierized fraction of cell) for ",
                "write code for snow storage grid (solid fraction of WE, glacierized fraction of cell) in ", rest);
  ReadGridLines(g.liquidOut,
                "name of the snow storage grid (liquid fraction of WE, glacierized fraction of cell) for ",
                "write code for snow storage grid (liquid fraction of WE, glacierized fraction of cell) in ", rest);
  ReadGridLines(g.totalOut, "name of the snow storage grid (total on glacierized fraction of cell) for ",
                "write code for snow storage grid (total on glacierized fraction of cell) in ", rest);
  ReadGridLines(g.snowMeltOut,
                "name of the snow snow melt grid (incl. rain, total on glacierized fraction of cell) for ",
                "write code for snow melt grid (incl. rain, total on glacierized fraction of cell) in ", rest);
  ReadGridLines(g.surfTempOut,
                "name of the snow surface temperature grid (incl. rain, total on glacierized fraction of cell) for ",
                "write code for snow surface temperature  (incl. rain, total on glacierized fraction of cell) in ",
                rest);
  ReadGridLines(g.snowTempOut,
                "name of the snow temperature grid (incl. rain, total on glacierized fraction of cell) for ",
                "write code for snow temperature grid (incl. rain, total on glacierized fraction of cell) in ", rest);
  ReadGridLines(g.evaporationOut,
                "name of the snow evaporation grid (incl. rain, total on glacierized fraction of cell) for ",
                "write code for snow evaporation grid (incl. rain, total on glacierized fraction of cell) in ", rest);
}

// Every glacierized cell names its glacier; some cell is glacierized and
// carries a code.
void schneemodellklasse::CheckDynamicGlacierGrids() {
  const GlacierModel& g = *glacier_;
  bool anyGlacierized = false;
  bool anyCode = false;
  for (int i = 1; i <= nrows_; ++i) {
    // The span limits the loop to the columns of the row that can hold domain cells; cells within
    // it may still be nodata and are skipped next.
    const RowSpan span = snow::DomainColumns(&rowSpans_, i, ncols_);
    for (int j = span.first; j <= span.last; ++j) {
      if ((*soilZoneGrid_)[i][j] == nodata_) continue;
      const double fraction = (*g.fractions)[i][j];
      const double code = (*g.codes)[i][j];
      // A code is demanded only where there is ice. The test is for nodata alone: a code of 0
      // passes it but does not count for anyCode, which wants a value above 0.
      if (fraction > 0.0 && code == nodata_) {
        FailWith(log_, error_code::kGlacierConfiguration,
                 "FATAL: \n-----------Fatal Error:----------\nThere is a cell in the GlacierizedCells-grid having no "
                 "valid value in \n",
                 "GlacierCodes", " (must be an integer ID for each separate glacier) at row ", i, " and col ", j);
      }
      anyGlacierized = anyGlacierized || fraction > 0.0;
      anyCode = anyCode || code > 0.0;
    }
  }
  // Both totals can be judged only after the complete scan, unlike a missing code, which stops the
  // set-up at the first cell concerned.
  if (!anyGlacierized) {
    FailWith(log_, error_code::kGlacierConfiguration,
             "FATAL: \n-----------Fatal Error:----------\nThere are no glacierized cells in GlacierizedCells-grid (all "
             "nodata or equal to 0)!");
  }
  if (!anyCode) {
    FailWith(log_, error_code::kGlacierConfiguration, "FATAL: \n----------- Fatal Error: ----------\nThe ",
             "GlacierCodes", " grid (", (*gridRegistry_)[FindGrid("GlacierCodes")].fileName,
             ")contains nodata values only. \n", "Dynamic glacier modelling will not be possible without \n",
             "distinct glacier codes for each glacier");
  }
}

// Sums the glacierized and the ice-free fractions for each subbasin, in units of cells and not of
// area. It uses g.share, which SetUpGlacierModel must have bound for either kind of model.
void schneemodellklasse::ComputeSubbasinGlacierShares() {
  GlacierModel& g = *glacier_;
  // Replaces all entries, so a repeated call starts from zero instead of adding to the earlier
  // sums. Index 0 stays empty.
  g.shares.assign(static_cast<std::size_t>(soilZones_.zoneCount) + 1, snow::SubbasinGlacierShare{});
  for (int i = 1; i <= nrows_; ++i) {
    const RowSpan span = snow::DomainColumns(&rowSpans_, i, ncols_);
    for (int j = span.first; j <= span.last; ++j) {
      // Written as a negated comparison so that a NaN zone code is skipped together with nodata.
      if (!((*soilZoneGrid_)[i][j] > nodata_)) continue;
      const int r = SoilZoneOfCell(i, j);
      if (r == 0) continue;
      snow::SubbasinGlacierShare& share = g.shares[static_cast<std::size_t>(r)];
      // Out-of-range fractions are brought into 0 to 1, so each counted cell adds 1 in total. A
      // fraction of 0.3 adds 0.3 and 0.7, a value of 1.4 adds 1 and 0, and a negative value, such
      // as a negative nodata code, adds 0 and 1.
      double glacier = (*g.share)[i][j];
      double free = 1.0;
      if (glacier > 1.0) {
        glacier = 1.0;
        free = 0.0;
        share.glacierized = true;
      } else if (glacier < 0.0) {
        glacier = 0.0;
      } else {
        free = 1.0 - glacier;
        // The flag only ever turns on: one cell with ice marks the subbasin, and later ice-free
        // cells must not clear it.
        share.glacierized = share.glacierized || glacier > 0.0;
      }
      share.glacierSum += glacier;
      share.freeSum += free;
    }
  }
}

// Called twice by SetUpGlacierModel, first with dynamicOnes false for both kinds of model, then
// with true for dynamic glaciers. Each call creates just its own group, so no statistic is created
// twice.
void schneemodellklasse::CreateGlacierStatistics(StatisticsTable& table, int capacity, bool dynamicOnes) {
  if (dynamicOnes) {
    CreateStatistic(kFirnContent, "WE_in_firn_[mm_per_subbasin]", kFirnDecimals, soilZones_, table, capacity);
    CreateStatistic(kMassBalance, "glacier_mass_balance_[mm_per_subbasin]", kGlacierStatisticDecimals, soilZones_,
                    table, capacity);
    CreateStatistic(kMassBalanceGlacierPart, "glacier_mass_balance_[mm_GlacierPartOfSubbasin]",
                    kGlacierStatisticDecimals, soilZones_, table, capacity);
    return;
  }
  CreateStatistic(kFirnMelt, "glacier_melt_from_firn_areas__", kGlacierStatisticDecimals, soilZones_, table,
                  capacity);
  CreateStatistic(kIceMelt, "glacier_melt_from_ice_areas__", kGlacierStatisticDecimals, soilZones_, table, capacity);
  CreateStatistic(kSnowMeltOnIce, "snow_melt_from_ice_areas__", kGlacierStatisticDecimals, soilZones_, table,
                  capacity);
  CreateStatistic(kGlacierMeltTotal, "glacier_melt_total(firn+ice)__", kGlacierStatisticDecimals, soilZones_, table,
                  capacity);
  // Unlike the other statistics here, this one is formed over zones_ and not over the soil zones.
  CreateStatistic(kStorageWithoutGlaciers, "snow_storage_in_mm_WITHOUT_GLACIERS_", kStorageDecimals, *zones_, table,
                  capacity);
}

// Static glaciers need just the two melt grids, which are never read from file. All other grids
// belong to the dynamic model and need its lines from the control file, above all readGrids.
void schneemodellklasse::RegisterGlacierGrids() {
  GlacierModel& g = *glacier_;
  RegisterGrid(g.firnMelt, g.firnMeltOut, "melt_from_firn", false, kNoFill, 0.0);
  RegisterGrid(g.iceMelt, g.iceMeltOut, "melt_from_ice", false, kNoFill, 0.0);
  if (!g.Dynamic()) return;
  const bool read = g.dynamic.readGrids == kReadFromFiles;
  RegisterFirnStack();
  RegisterGrid(g.massBalance, g.massBalanceOut, "GlacierMassBalance", read, kFillInsideDomain, 0.0);
  RegisterGrid(g.oldMassBalance, g.oldMassBalanceOut, "OldGlacierMassBalance", read, kFillInsideDomain, 0.0);
  // Has to wait until both balance grids are loaded. Grids filled with defaults need no such step.
  if (read) ReconcileMassBalanceGrids();
  RegisterGrid(g.solid, g.solidOut, "SolidSnowStorage_onGlacier", read, kFillInsideDomain, 0.0);
  RegisterGrid(g.liquid, g.liquidOut, "LiquidSnowStorage_onGlacier", read, kFillInsideDomain, 0.0);
  RegisterGrid(g.total, g.totalOut, "TotalSnowStorage_onGlacier", read, kFillInsideDomain, 0.0);
  // The check concerns the solid, liquid and total storage together, so it follows the loading of
  // all three.
  if (read) CheckReadGlacierStorages();
  RegisterGrid(g.surfTemp, g.surfTempOut, "surftemp_onGlacier", read, kNoFill, 0.0);
  RegisterGrid(g.snowTemp, g.snowTempOut, "snowtemp_onGlacier", read, kNoFill, 0.0);
  RegisterGrid(g.sharesOld, GridOutput{"GlacierizedCellsOld", 0}, "GlacierizedCellsOld", false, kNoFill, 0.0);
  RegisterGrid(g.codesOld, GridOutput{"GlacierCodesOld", 0}, "GlacierCodesOld", false, kNoFill, 0.0);
  // The old grids start as full copies, cells outside the domain included, so a comparison with
  // the current grids shows no change until the glaciers are first altered.
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      g.sharesOld.grid[i][j] = (*g.fractions)[i][j];
      g.codesOld.grid[i][j] = (*g.codes)[i][j];
    }
  }
  RegisterGrid(g.snowMelt, g.snowMeltOut, "SnowMelt_onGlacier", false, kNoFill, 0.0);
  RegisterGrid(g.evaporation, g.evaporationOut, "SnowEvaporation_onGlacier", false, kNoFill, 0.0);
}

// Read from its file, or per glacier cell L levels of
// max(0, (z - firn_base) deltafirnper100m) each; level 0 the total.
void schneemodellklasse::RegisterFirnStack() {
  GlacierModel& g = *glacier_;
  const int record = FreeRecord();
  g.firnGrid.grid = matrix(1, nrows_, 1, ncols_);
  if (g.dynamic.readGrids == kReadFromFiles) {
    // When reading, the number of levels comes from the stack file; the number in the control file
    // is not used.
    g.firnLevels = ReadStack(g.firnStackOut.fileName, g.firnStack);
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) g.firnGrid.grid[i][j] = g.firnStack[i][j][0];
    }
  } else {
    // A negative number of levels counts as 0. The stack then holds level 0 alone, and its total
    // is 0 on glacier cells.
    g.firnLevels = std::max(0, g.dynamic.firnLevels);
    g.firnStack = d3_matrix(1, nrows_, 1, ncols_, g.firnLevels);
    for (int i = 1; i <= nrows_; ++i) {
      for (int j = 1; j <= ncols_; ++j) {
        double* levels = g.firnStack[i][j];
        const bool glacier = (*soilZoneGrid_)[i][j] != nodata_ && (*g.fractions)[i][j] > 0.0;
        // All levels become nodata here, the total included, so a cell without ice cannot be
        // mistaken for a glacier cell with no firn.
        if (!glacier) {
          for (int k = 0; k <= g.firnLevels; ++k) levels[k] = nodata_;
          g.firnGrid.grid[i][j] = nodata_;
          continue;
        }
        // deltafirnper100m multiplies the elevation difference as it is.
        const double perLevel =
            std::max(0.0, ((*in_.elevation)[i][j] - g.dynamic.firnBase) * g.dynamic.deltaFirnPer100m);
        levels[0] = 0.0;
        for (int k = 1; k <= g.firnLevels; ++k) {
          levels[k] = perLevel;
          levels[0] += perLevel;
        }
        // Checking the total is enough: all levels are equal and not negative, so an infinite one
        // makes the sum infinite as well.
        RequireFiniteFirn(levels[0], i, j);
        g.firnGrid.grid[i][j] = levels[0];
      }
    }
  }
  // Writes the number in use back to the parameters, since it may come from the file or from the
  // limit at 0.
  g.dynamic.firnLevels = g.firnLevels;
  // The registry is given the addresses of the grid and the stack, so both must stay where they
  // are while it uses them. They are members of the GlacierModel that glacier_ holds on the heap.
  modelobject::RegisterGrid(record, g.firnStackOut.fileName, &g.firnGrid.grid, &g.firnStack, g.firnLevels,
                            "firn_WE_stack", g.firnStackOut.writeCode);
  g.firnGrid.record = record;
}

// A cell that only one of the two read grids knows takes that grid's value in both.
void schneemodellklasse::ReconcileMassBalanceGrids() {
  Matrix& current = glacier_->massBalance.grid;
  Matrix& old = glacier_->oldMassBalance.grid;
  for (int i = 1; i <= nrows_; ++i) {
    for (int j = 1; j <= ncols_; ++j) {
      // Both flags are taken before either grid is changed. With current 120 and old nodata, old
      // becomes 120; where both are nodata or both valid, nothing changes.
      const bool currentValid = current[i][j] != nodata_;
      const bool oldValid = old[i][j] != nodata_;
      if (currentValid && !oldValid) old[i][j] = current[i][j];
      if (!currentValid && oldValid) current[i][j] = old[i][j];
    }
  }
}

// Prefers a grid that is already registered under this name and registers own only if there is
// none. The result may therefore point to a grid owned elsewhere; in the other case it is valid as
// long as own lives.
Matrix* schneemodellklasse::DayCountGrid(OwnGrid& own, const char* internalName) {
  if (const int record = FindGrid(internalName); record != 0) return (*gridRegistry_)[record].grid;
  RegisterGrid(own, GridOutput{}, internalName, false, kNoFill, 0.0);
  return &own.grid;
}

// Binds the grids first and then reads [permafrost] by position, like the glacier sections. The
// thaw depth statistic is created last, when its name and write code are known.
void schneemodellklasse::SetUpPermafrost(StatisticsTable& table, int capacity) {
  permafrost_ = std::make_unique<PermafrostModel>();
  PermafrostModel& p = *permafrost_;
  p.snowFreeDays = DayCountGrid(p.ownSnowFreeDays, "SnowFreeDaysGrid");
  p.snowCoverDays = DayCountGrid(p.ownSnowCoverDays, "SnowCoverDaysGrid");
  p.thawCoefficient = Grid("ThawCoeffPermaFrost");
  p.thawDepth = Grid("PermafrostThawDepth");
  // Checked right after the thaw depth grid is bound, before anything else is set up on it.
  CheckThawDepth();
  // The name is always "root_depth1", so only the first root depth grid is used.
  p.rootDepth = Grid("root_depth" + std::to_string(1));
  ReopenControlFile("[permafrost]");
  std::string rest;
  int method = 0;
  ReadValue(controlFile_, method, "Permafrost-Method for ", rest);
  // Tested before the other lines are read, because they are parameters of this one method.
  if (method != kPermafrostSquareRootMethod) {
    FailWith(log_, error_code::kGlacierConfiguration,
             "FATAL: method for permafrost melt must be 1 (alpha*sqrt(time))");
  }
  ReadValue(controlFile_, p.parameters.minSnowAgeRefreeze, "Min_Snow_Age_Refreeze for ", rest);
  ReadValue(controlFile_, p.parameters.maxSweSnowFree, "Max_SWE_SnowFree for ", rest);
  ReadStatisticLine(kThawDepth, "name of thaw depth statistics file ", rest);
  ReadValue(controlFile_, p.reducedConductivity, "reduced k_sat (in m/s)", rest);
  CreateStatistic(kThawDepth, "thaw_depth_in_m_", kThawDepthDecimals, *zones_, table, capacity);
  controlFile_.Close();
}

// Empty without a glacier model. Otherwise the index is the soil zone position and entry 0 is
// unused; the span views the model's own vector and becomes invalid when the shares are
// reallocated.
std::span<const snow::SubbasinGlacierShare> schneemodellklasse::SubbasinGlacierShares() const {
  if (!glacier_) return {};
  return glacier_->shares;
}

// Element 0 is the total and elements 1 to firnLevels are the single levels, hence the size
// firnLevels + 1. The caller must pass a row and column inside the grid, as they are not checked
// here.
std::span<const double> schneemodellklasse::FirnLevelsOfCell(int row, int column) const {
  if (!glacier_ || glacier_->firnStack.Empty()) return {};
  return std::span<const double>(glacier_->firnStack[row][column],
                                 static_cast<std::size_t>(glacier_->firnLevels) + 1);
}

}  // namespace tavrin
