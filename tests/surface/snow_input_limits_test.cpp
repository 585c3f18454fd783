/*
 * Builds small snow, glacier and permafrost models from a table of inputs and checks which are
 * refused, with what error code and message, and which are accepted. A case describes its inputs
 * as changes to default sections; the runner turns them into a fresh basin, lets the case alter
 * grids or write files, builds the model and, where asked, runs steps. Refusals during
 * construction and during a step arrive through the same error-code wrapper. The whole table runs
 * twice, with two settings of a process-wide threading threshold that is put back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/parallel_rows.h"
#include "support/error_code.h"
#include "support/temp_dir.h"
#include "surface/glacier_test_sections.h"
#include "surface/snow_test_basin.h"

// The inputs of the snow, glacier and permafrost model that have no
// physical meaning, through the readers of the sections, the warm-start
// grids and the grids the model reads in its step.

namespace tavrin {
namespace {

using test::ErrorCodeOf;
using test::IceFirnSection;
using test::PermafrostSection;
using test::SnowSection;
using test::SnowTestBasin;

// What a case builds. The basin is 3 x 4 cells with 11 domain cells.
struct Inputs {
  // Members left at their defaults give a snow section alone, built without a step, so a case
  // states just what differs.
  SnowSection snow;
  std::optional<IceFirnSection> iceFirn;  // dynamic glaciers for methods above 10
  bool permafrost = false;
  // Runs before the model is built, so it can still change grids and write files that construction
  // reads. `weather` runs later, inside each step.
  std::function<void(SnowTestBasin&, const test::TempDir&)> prepare;
  bool step = false;  // the failure comes in the first step
  // Steps with a weather of their own: `weather` changes the forcing of
  // every step, and an accepted case checks each cell after each step,
  // given what its pack held with the step's precipitation.
  int steps = 1;
  std::function<void(SnowTestBasin&)> weather;
  std::function<void(SnowTestBasin&, int, int, double)> check;
};

using Change = std::function<void(Inputs&)>;

// Every value the model holds for the cell after the step is finite.
void FiniteCell(SnowTestBasin& b, int i, int j, double /*held*/) {
  // The registration test is needed because the set of grids depends on the method and the
  // glacier: a snow-only basin may lack the ice and firn melts. The amount held is not used here;
  // the parameter is there so the function fits `check`.
  for (const char* name : {"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "snowcover_outflow",
                           "melt_from_snowcover", "melt_from_ice", "melt_from_firn", "snowtemp", "surftemp"}) {
    if (b.Registered(name)) {
      EXPECT_TRUE(std::isfinite(b.Own(name)[i][j])) << name << " " << i << " " << j;
    }
  }
}

// A step of the given interval at 8 deg C (4 deg C at night) after the
// forcing, on a glacier whose cell (2, 1) is firn.
Inputs Warm(Inputs s, double minutes) {
  // The section arrives by value, so the caller's glacier settings are kept and just the interval
  // and the weather are replaced.
  s.snow.minutes = minutes;
  s.step = true;
  s.weather = [](SnowTestBasin& b) {
    b.Grid("temperature", 8.0);
    b.Grid("temperature_night", 4.0);
    // Placed on each step after the forcing, on top of the ice cell (1, 1) that the runner sets
    // before the build. The static glacier therefore has one cell of each kind, and a refusal can
    // name (1, 1) for ice and (2, 1) for firn.
    b.At("ice_firn")[2][1] = 2.0;
  };
  return s;
}

// Wraps around Warm to add a per-cell test to a case that is expected to pass. Without it an
// accepted case proves no more than the absence of an error.
Inputs Checked(Inputs s, const std::function<void(SnowTestBasin&, int, int, double)>& check) {
  s.check = check;
  return s;
}

// Used for permafrost and warm-start cases as well, since the change receives the whole Inputs and
// not just the snow section.
Inputs Snow(const Change& change) {
  Inputs s;
  change(s);
  return s;
}

Inputs Dynamic(const std::function<void(IceFirnSection&)>& change) {
  Inputs s;
  IceFirnSection ice;
  // Method 11 is set before the change runs, so a case may still override it. A method above 10
  // makes the runner place dynamic glaciers instead of the static ice cell.
  ice.method = 11;
  change(ice);
  s.iceFirn = ice;
  return s;
}

Inputs Static(const std::function<void(IceFirnSection&)>& change) {
  Inputs s;
  IceFirnSection ice;
  // Keeps the section's own method unless the change replaces it, as the temperature-index cases
  // do with method 1.
  change(ice);
  s.iceFirn = ice;
  return s;
}

// The storage grids of a cold start, written for a warm start with one
// value changed.
void WriteSnowStorages(const test::TempDir& dir, const char* changedGrid, double value) {
  // The source basin shares the directory with the basin under test, so it needs a control file of
  // its own name. The files it leaves there are what a snow section with read switch 1 reads.
  SnowTestBasin source(dir, "source.ctl");
  source.Build(SnowSection{});
  for (const auto& [name, file] : std::vector<std::pair<const char*, const char*>>{
           {"snowstorage_solid", "solid.bin"}, {"snowstorage_liquid", "liquid.bin"},
           {"snow_storage_total", "total.bin"}, {"days_snow", "days.bin"}, {"snow_age", "age.bin"}}) {
    Matrix& grid = source.Own(name);
    // Names are compared as strings, because comparing two `const char*` would compare addresses.
    // The cell (2, 3) is the one the refusal must report. A name outside the list leaves all five
    // grids as the cold start made them.
    if (std::string(name) == changedGrid) grid[2][3] = value;
    source.Model().WriteGrid(dir.File(file), grid, false, true);
  }
}

void WriteGlacierStates(const test::TempDir& dir, const char* changedGrid, double value) {
  SnowTestBasin source(dir, "source.ctl");
  // The glacier grids must be in place before the build, as in the runner, so that the source has
  // the same glacier states the tested model reads back.
  test::PlaceDynamicGlaciers(source);
  IceFirnSection ice;
  ice.method = 11;
  source.Build(SnowSection{}, ice.Text());
  // The firn stack is written unchanged beside the seven single grids; the altered value goes into
  // one of those grids.
  source.Model().WriteStack(dir.File("firn.stack"), source.OwnStack("firn_WE_stack"), 3, false, true);
  for (const auto& [name, file] : std::vector<std::pair<const char*, const char*>>{
           {"GlacierMassBalance", "mb.asc"},
           {"OldGlacierMassBalance", "mbold.asc"},
           {"SolidSnowStorage_onGlacier", "gsolid.asc"},
           {"LiquidSnowStorage_onGlacier", "gliquid.asc"},
           {"TotalSnowStorage_onGlacier", "gtotal.asc"},
           {"surftemp_onGlacier", "gsurftemp.asc"},
           {"snowtemp_onGlacier", "gsnowtemp.asc"}}) {
    Matrix& grid = source.Own(name);
    // The refusal must name this cell: the case with -0.5 expects row 1, column 3 in its message.
    if (std::string(name) == changedGrid) grid[1][3] = value;
    source.Model().WriteGrid(dir.File(file), grid, false, true);
  }
}

TEST(SnowInputLimitsTest, ValuesWithoutPhysicalMeaningAreRefusedWithTheLineOrTheCell) {
  struct Case {
    const char* what;
    Inputs inputs;
    int code;
    std::string message;  // without "FATAL: "
  };
  // Numbers in the messages are the parsed values printed again, so "-1e308" returns as -1e+308
  // and "-0" as -0. The cases come in pairs around each limit: day 30 of February is refused and
  // 29 accepted without regard to the year, and 12 elevation bands are refused while 11, the
  // number of domain cells, pass.
  const std::vector<Case> cases = {
      // [snow_model]
      {"CWH -0.1", Snow([](Inputs& s) { s.snow.CWH = "-0.1"; }), 408,
       "[snow_model] line 5: the liquid water holding capacity CWH must not be negative. Here: -0.1"},
      {"C0 -1", Snow([](Inputs& s) { s.snow.C0 = "-1"; }), 408,
       "[snow_model] line 7: the degree-day factor C0 must not be negative. Here: -1"},
      {"C1 -1e308", Snow([](Inputs& s) { s.snow.C1 = "-1e308"; }), 408,
       "[snow_model] line 8: the melt factor C1 must not be negative. Here: -1e+308"},
      {"C2 -0.5", Snow([](Inputs& s) { s.snow.C2 = "-0.5"; }), 408,
       "[snow_model] line 9: the wind melt factor C2 must not be negative. Here: -0.5"},
      {"RMFMIN -1e308 (amplitude would be infinite)", Snow([](Inputs& s) {
         // Each number is finite alone, but 1e308 - (-1e308) = 2e308 exceeds the largest double,
         // about 1.8e308. The negative RMFMIN has to be refused before that difference can reach
         // the melt.
         s.snow.RMFMIN = "-1e308";
         s.snow.RMFMAX = "1e308";
       }),
       408, "[snow_model] line 11: the radiation melt factor RMFMIN must not be negative. Here: -1e+308"},
      {"RMFMAX -2", Snow([](Inputs& s) { s.snow.RMFMAX = "-2"; }), 408,
       "[snow_model] line 12: the radiation melt factor RMFMAX must not be negative. Here: -2"},
      {"ALBsnow_min -0.1", Snow([](Inputs& s) { s.snow.albedoMin = "-0.1"; }), 408,
       "[snow_model] line 13: the albedo ALBsnow_min must lie within 0..1. Here: -0.1"},
      {"ALBsnow_max 1.5", Snow([](Inputs& s) { s.snow.albedoMax = "1.5"; }), 408,
       "[snow_model] line 14: the albedo ALBsnow_max must lie within 0..1. Here: 1.5"},
      {"limits themselves accepted", Snow([](Inputs& s) {
         // Zero is allowed for capacity and degree-day factor, and both ends of the albedo range
         // 0..1 belong to it.
         s.snow.CWH = "0";
         s.snow.C0 = "0";
         s.snow.albedoMin = "0";
         s.snow.albedoMax = "1";
       }),
       0, ""},
      {"negative liquid snow in the warm-start grid", Snow([](Inputs& s) {
         // Read switch 1 makes construction read the storage files, which is why they are written
         // in `prepare`. The refusal comes during the build, and no step is requested.
         s.snow.readSwitch = 1;
         s.prepare = [](SnowTestBasin&, const test::TempDir& dir) {
           WriteSnowStorages(dir, "snowstorage_liquid", -1.0);
         };
       }),
       408,
       "grid snowstorage_liquid (liquid.bin): a snow storage must not be negative; row 2, column 3 holds -1"},
      {"warm-start grids of 0 accepted", Snow([](Inputs& s) {
         // The counterpart to the case above: the same five files without a negative value. It
         // shows that the refusal comes from the value and not from the warm start itself.
         s.snow.readSwitch = 1;
         s.prepare = [](SnowTestBasin&, const test::TempDir& dir) { WriteSnowStorages(dir, "", 0.0); };
       }),
       0, ""},
      {"slide share 1.5", Snow([](Inputs& s) {
         // The slide shares are read in the step and not at construction, so these cases need
         // method 6 together with `step`.
         s.snow.method = 6;
         s.prepare = [](SnowTestBasin& b, const test::TempDir&) { b.At("slidefraction3")[1][2] = 1.5; };
         s.step = true;
       }),
       408, "grid slidefraction3 (slidefraction3): a slide share must lie within 0..1; row 1, column 2 holds 1.5"},
      {"slide share -1e308", Snow([](Inputs& s) {
         s.snow.method = 6;
         s.prepare = [](SnowTestBasin& b, const test::TempDir&) { b.At("slidefraction1")[3][3] = -1e308; };
         s.step = true;
       }),
       408,
       "grid slidefraction1 (slidefraction1): a slide share must lie within 0..1; row 3, column 3 holds -1e+308"},
      {"slide shares outside 0..1 in two rows: the first row's cell named", Snow([](Inputs& s) {
         s.snow.method = 6;
         // The two cells are chosen so that search orders disagree. Row by row, (2, 4) comes
         // before (3, 1); column by column, or in the order of assignment, (3, 1) would come
         // first. With rows shared among threads, the lowest row must still win over whichever
         // thread finishes first.
         s.prepare = [](SnowTestBasin& b, const test::TempDir&) {
           b.At("slidefraction2")[3][1] = 2.0;
           b.At("slidefraction2")[2][4] = -0.5;
         };
         s.step = true;
       }),
       408,
       "grid slidefraction2 (slidefraction2): a slide share must lie within 0..1; row 2, column 4 holds -0.5"},
      {"slide shares 0 and 1 accepted", Snow([](Inputs& s) {
         s.snow.method = 6;
         // Whole grids are filled here, so both ends of the range are tested in every cell.
         s.prepare = [](SnowTestBasin& b, const test::TempDir&) {
           b.Grid("slidefraction1", 1.0);
           b.Grid("slidefraction2", 0.0);
         };
         s.step = true;
       }),
       0, ""},
      // [ice_firn]
      {"DDFice -6", Static([](IceFirnSection& s) { s.DDFice = "-6"; }), 80,
       "[ice_firn] line 2: the degree-day factor DDFice must not be negative. Here: -6"},
      {"MF -1e308", Static([](IceFirnSection& s) { s.MF = "-1e308"; }), 80,
       "[ice_firn] line 5: the melt factor MF must not be negative. Here: -1e+308"},
      {"Asnow_max -0.01", Static([](IceFirnSection& s) { s.AsnowMax = "-0.01"; }), 80,
       "[ice_firn] line 9: the radiation coefficient Asnow_max must not be negative. Here: -0.01"},
      {"kice_els -10", Static([](IceFirnSection& s) { s.kice = "-10"; }), 80,
       "[ice_firn] line 10: the recession constant kice_els must be 0 or above. Here: -10"},
      {"kfirn_els -0", Static([](IceFirnSection& s) { s.kfirn = "-0"; }), 80,
       "[ice_firn] line 11: the recession constant kfirn_els must be 0 or above. Here: -0"},
      {"initial Qice_els -0.5", Static([](IceFirnSection& s) { s.Qice = "-0.5"; }), 80,
       "[ice_firn] line 13: the initial outflow Qice_els must be 0 or above. Here: -0.5"},
      {"initial Qsnow_els -0", Static([](IceFirnSection& s) { s.Qsnow = "-0"; }), 80,
       "[ice_firn] line 15: the initial outflow Qsnow_els must be 0 or above. Here: -0"},
      {"recession constants and outflows of 0 accepted", Static([](IceFirnSection& s) {
         // Positive 0 passes although -0 is refused above. In floating point -0.0 < 0 is false, so
         // telling the two apart takes the sign bit and not a plain comparison.
         s.kice = "0";
         s.Qice = "0";
       }),
       0, ""},
      {"deltafirnper100m 1e308", Dynamic([](IceFirnSection& s) { s.firnLine = "3 1000 1e308"; }), 80,
       "[ice_firn] line 25: deltafirnper100m gives a firn content that is not finite at row 1, column 1. Here: "
       "1e+308"},
      {"GMBEvalDay 0", Dynamic([](IceFirnSection& s) { s.evaluationLine = "0 9"; }), 80,
       "[ice_firn] line 26: GMBEvalDay must be a day of the month GMBEvalMonth (1..30). Here: 0"},
      {"GMBEvalDay -1", Dynamic([](IceFirnSection& s) { s.evaluationLine = "-1 9"; }), 80,
       "[ice_firn] line 26: GMBEvalDay must be a day of the month GMBEvalMonth (1..30). Here: -1"},
      {"GMBEvalDay 32", Dynamic([](IceFirnSection& s) { s.evaluationLine = "32 1"; }), 80,
       "[ice_firn] line 26: GMBEvalDay must be a day of the month GMBEvalMonth (1..31). Here: 32"},
      {"GMBEvalDay 2147483647", Dynamic([](IceFirnSection& s) { s.evaluationLine = "2147483647 9"; }), 80,
       "[ice_firn] line 26: GMBEvalDay must be a day of the month GMBEvalMonth (1..30). Here: 2147483647"},
      {"GMBEvalDay 30 in February", Dynamic([](IceFirnSection& s) { s.evaluationLine = "30 2"; }), 80,
       "[ice_firn] line 26: GMBEvalDay must be a day of the month GMBEvalMonth (1..29). Here: 30"},
      {"GMBEvalMonth 13", Dynamic([](IceFirnSection& s) { s.evaluationLine = "30 13"; }), 80,
       "[ice_firn] line 26: GMBEvalMonth must lie within 1..12. Here: 13"},
      {"GMBEvalMonth 0", Dynamic([](IceFirnSection& s) { s.evaluationLine = "1 0"; }), 80,
       "[ice_firn] line 26: GMBEvalMonth must lie within 1..12. Here: 0"},
      {"29 February accepted", Dynamic([](IceFirnSection& s) { s.evaluationLine = "29 2"; }), 0,
       ""},
      {"31 December accepted", Dynamic([](IceFirnSection& s) { s.evaluationLine = "31 12"; }), 0, ""},
      {"numElevBands 2147483647", Dynamic([](IceFirnSection& s) { s.scalingLine = "28.5 1.375 2147483647 2"; }), 80,
       "[ice_firn] line 27: numElevBands must not exceed the number of domain cells (11). Here: 2147483647"},
      {"numElevBands 12", Dynamic([](IceFirnSection& s) { s.scalingLine = "28.5 1.375 12 2"; }), 80,
       "[ice_firn] line 27: numElevBands must not exceed the number of domain cells (11). Here: 12"},
      {"extraWeightFactorBand0 2147483647",
       Dynamic([](IceFirnSection& s) { s.scalingLine = "28.5 1.375 3 2147483647"; }), 80,
       "[ice_firn] line 27: extraWeightFactorBand0 must lie within 0 and the number of domain cells (11). Here: "
       "2147483647"},
      {"extraWeightFactorBand0 -1", Dynamic([](IceFirnSection& s) { s.scalingLine = "28.5 1.375 3 -1"; }), 80,
       "[ice_firn] line 27: extraWeightFactorBand0 must lie within 0 and the number of domain cells (11). Here: -1"},
      {"11 bands and an extra weight of 11 accepted",
       Dynamic([](IceFirnSection& s) { s.scalingLine = "28.5 1.375 11 11"; }), 0, ""},
      {"no bands accepted", Dynamic([](IceFirnSection& s) { s.scalingLine = "28.5 1.375 0 0"; }), 0, ""},
      {"negative snow on a glacier in the warm-start grid", Dynamic([](IceFirnSection& s) { s.readGrids = 1; }), 80,
       "grid LiquidSnowStorage_onGlacier (gliquid.asc): a snow storage must not be negative; row 1, column 3 holds "
       "-0.5"},
      // Results that would not be finite: a factor or a time interval whose
      // product overflows, in the first warm step (8 deg C) on the ice cell
      // (1, 1) and the firn cell (2, 1) of the static glacier.
      {"MF 1e308 on daily steps", Warm(Static([](IceFirnSection& s) { s.MF = "1e308"; }), 1440), 80,
       "[ice_firn] line 5: the melt factor MF gives an ice melt that is not finite at row 1, column 1. Here: "
       "1e+308"},
      {"DDFice 1e308 with the temperature index",
       Warm(Static([](IceFirnSection& s) {
              // Method 1 is the temperature index named in the case, the method for which DDFice
              // is expected to reach the melt. A product of 1e308 with 8 deg C alone is 8e308,
              // beyond the range of a double.
              s.method = 1;
              s.DDFice = "1e308";
            }),
            1440),
       80, "[ice_firn] line 2: the degree-day factor DDFice gives an ice melt that is not finite at row 1, column 1"},
      {"DDFfirn 1e308 with the temperature index",
       Warm(Static([](IceFirnSection& s) {
              // The expected cell is (2, 1), which is firn because Warm sets it on each step, not
              // because of the runner's glacier.
              s.method = 1;
              s.DDFfirn = "1e308";
            }),
            1440),
       80, "[ice_firn] line 3: the degree-day factor DDFfirn gives a firn melt that is not finite at row 2, column 1"},
      {"Asnow_max 1e308 on the firn", Warm(Static([](IceFirnSection& s) { s.AsnowMax = "1e308"; }), 1440), 80,
       "[ice_firn] lines 8 and 9: the radiation coefficient Asnow gives a firn melt that is not finite at row 2, "
       "column 1"},
      {"MF 1e300 on hourly steps: large, finite, accepted",
       Checked(Warm(Static([](IceFirnSection& s) { s.MF = "1e300"; }), 60), FiniteCell), 0, ""},
      {"the example's glacier on daily steps accepted",
       Checked(Warm(Static([](IceFirnSection& s) {
                      // Factors of ordinary size under the same warm daily step: they show that
                      // the overflow checks do not react to the weather or the interval alone.
                      s.DDFice = "6.0";
                      s.DDFfirn = "4.0";
                      s.DDFsnow = "3.0";
                      s.MF = "1.5";
                      s.AiceMin = "0.0004";
                      s.AiceMax = "0.0008";
                      s.AsnowMin = "0.0002";
                      s.AsnowMax = "0.0005";
                    }),
                    1440),
               FiniteCell),
       0, ""},
      {"time interval 2147483647 on daily steps: no pack gives more than it holds", Snow([](Inputs& s) {
         s.snow.minutes = 2147483647;
         s.step = true;
         s.steps = 8;
         // `held` is what the cell stored before the step plus that step's precipitation, so no
         // more can leave it as outflow or melt however long the interval is. The factor 1 + 1e-12
         // leaves room for rounding: with 15 mm held, up to 15 mm + 1.5e-11 mm passes.
         s.check = [](SnowTestBasin& b, int i, int j, double held) {
           FiniteCell(b, i, j, held);
           EXPECT_LE(b.Own("snowcover_outflow")[i][j], held * (1.0 + 1e-12)) << i << " " << j;
           EXPECT_LE(b.Own("melt_from_snowcover")[i][j], held * (1.0 + 1e-12)) << i << " " << j;
         };
       }),
       0, ""},
      {"time interval 2147483647 with the energy balance: finite", Snow([](Inputs& s) {
         // Finite values are the whole check here. Method 6 also moves snow between cells by
         // slides, so a cell's own `held` would not be an upper limit for what it gives.
         s.snow.method = 6;
         s.snow.minutes = 2147483647;
         s.step = true;
         s.steps = 3;
         s.check = FiniteCell;
       }),
       0, ""},
      // [permafrost]
      {"thaw depth -0.5", Snow([](Inputs& s) {
         // The runner creates the permafrost grids before it calls `prepare`, so the case can look
         // up the grid and change a single cell.
         s.permafrost = true;
         s.prepare = [](SnowTestBasin& b, const test::TempDir&) { b.At("PermafrostThawDepth")[2][2] = -0.5; };
       }),
       80,
       "grid PermafrostThawDepth (PermafrostThawDepth): a thaw depth must not be negative; row 2, column 2 holds "
       "-0.5"},
      {"thaw coefficient -0.03", Snow([](Inputs& s) {
         s.permafrost = true;
         s.prepare = [](SnowTestBasin& b, const test::TempDir&) { b.At("ThawCoeffPermaFrost")[2][1] = -0.03; };
       }),
       80,
       "grid ThawCoeffPermaFrost (ThawCoeffPermaFrost): a thaw coefficient must not be negative; row 2, column 1 "
       "holds -0.03"},
      {"thaw coefficient 0 accepted", Snow([](Inputs& s) {
         // Zero is the limit itself and passes in the same cell where -0.03 is refused.
         s.permafrost = true;
         s.prepare = [](SnowTestBasin& b, const test::TempDir&) { b.At("ThawCoeffPermaFrost")[2][1] = 0.0; };
       }),
       0, ""},
      {"nodata thaw depth accepted", Snow([](Inputs& s) {
         s.permafrost = true;
         s.prepare = [](SnowTestBasin& b, const test::TempDir&) {
           // The same cell is refused with -0.5. The nodata marker is not taken as a depth and
           // must pass.
           b.At("PermafrostThawDepth")[2][2] = SnowTestBasin::kNodata;
         };
       }),
       0, ""},
  };
  // The grids read every step are searched row by row on all threads: the
  // same cell must be named as on one.
  for (const long long fewestCells : {row_loops::kFewestCellsForThreads, 0LL}) {
    // The second pass uses a threshold of 0, so that even 12 cells count as enough for threads.
    SetFewestCellsForThreads(fewestCells);
    for (const Case& c : cases) {
      // A new directory and basin for each case, so no file or grid of an earlier case can be read
      // by mistake.
      test::TempDir dir;
      SnowTestBasin basin(dir);
      Inputs setup = c.inputs;
      std::string further;
      if (setup.iceFirn) {
        if (setup.iceFirn->method > 10) {
          test::PlaceDynamicGlaciers(basin);
          // The files must exist before Build, because read switch 1 in the glacier section reads
          // them during construction.
          if (setup.iceFirn->readGrids == 1) WriteGlacierStates(dir, "LiquidSnowStorage_onGlacier", -0.5);
        } else {
          // Creates the grid with one ice cell, (1, 1), and the rest without glacier. A registered
          // ice_firn grid goes together with an [ice_firn] section, which is appended below.
          basin.Grid("ice_firn", 0.0)[1][1] = 1.0;
          basin.Grid("global_radiation", 200.0);
        }
        further += setup.iceFirn->Text();
      }
      // Valid values throughout, so that a refusal can come from nothing but the cell that
      // `prepare` changes afterwards.
      if (setup.permafrost) {
        basin.Grid("ThawCoeffPermaFrost", 0.05);
        basin.Grid("PermafrostThawDepth", 0.0);
        basin.Grid("root_depth1", 1.2);
        further += PermafrostSection{}.Text();
      }
      if (setup.prepare) setup.prepare(basin, dir);
      // Both the build and the steps lie inside the wrapper. An expected code of 0 therefore means
      // that construction and all requested steps went through.
      const int code = ErrorCodeOf([&] {
        basin.Build(setup.snow, further);
        for (int k = 0; setup.step && k < setup.steps; ++k) {
          basin.Force(k);
          // Must follow Force, which would otherwise overwrite the temperatures the case sets.
          if (setup.weather) setup.weather(basin);
          // Taken after the forcing and before the step, since the step changes the storages and
          // may change the precipitation. Cells outside the domain are stored too, to keep the
          // index below a plain row-by-row one.
          std::vector<double> held;
          for (int i = 1; i <= SnowTestBasin::kRows; ++i)
            for (int j = 1; j <= SnowTestBasin::kColumns; ++j)
              held.push_back(basin.Own("snowstorage_solid")[i][j] + basin.Own("snowstorage_liquid")[i][j] +
                             basin.At("precipitation")[i][j]);
          // Dates advance by a day at most: the interval 2147483647 is dated like a daily step,
          // while 60 minutes stays 60.
          basin.Step(test::DateOfStep(k, setup.snow.minutes >= 1440 ? 1440 : static_cast<int>(setup.snow.minutes)));
          // The index undoes the filling order above: with 4 columns, cell (2, 3) is (2 - 1) * 4 +
          // 3 - 1 = 6, the seventh value. An empty `check` ends the outer loop before it starts.
          for (int i = 1; setup.check && i <= SnowTestBasin::kRows; ++i)
            for (int j = 1; j <= SnowTestBasin::kColumns; ++j)
              if (basin.InDomain(i, j))
                setup.check(basin, i, j, held[static_cast<std::size_t>((i - 1) * SnowTestBasin::kColumns + j - 1)]);
        }
      });
      EXPECT_EQ(code, c.code) << c.what << "\n" << basin.Console();
      // Accepted cases have no message to look for.
      if (c.code != 0) {
        EXPECT_TRUE(basin.Logged(c.message)) << c.what << "\n" << basin.Console();
      }
    }
  }
  // The threshold belongs to the process and not to a basin, so it would otherwise stay at 0 for
  // the tests that run later.
  SetFewestCellsForThreads(row_loops::kFewestCellsForThreads);
}

}  // namespace
}  // namespace tavrin
