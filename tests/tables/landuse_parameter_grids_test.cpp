#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <omp.h>

#include "framework/calendar.h"
#include "framework/grid_test_object.h"
#include "support/allocation_failure.h"
#include "support/text_count.h"
#include "tables/landuse_entry_builder.h"
#include "tables/landuse_parameter_grids.h"

namespace tavrin {
namespace {

constexpr double kNodata = -9999.0;
using P = LayerParameter;

// A land use of the table with fixpoint lists of its own and no forcing
// thresholds.
LanduseTableEntry Entry(LanduseMethod method, const std::vector<int>& days, double altDep,
                        const std::function<void(LanduseTableEntry&)>& lists) {
  LanduseTableEntry e = test::FixpointEntry(method, days, std::vector<double>(days.size(), 0.0), altDep);
  e.ForcingThreshold.assign(days.size() + 1, -1.0);
  lists(e);
  return e;
}

// Grass: fixpoints on days 100 and 200, shifted 0.02 days per metre above
// 400 m; the balance's vegetation period runs from fixpoint 1 to 2.
LanduseTableEntry Grass(LanduseMethod method = LanduseMethod::kVariableDayCount) {
  LanduseTableEntry e = Entry(method, {100, 200}, 0.02, [](LanduseTableEntry& g) {
    g.LAI = {3, 1, 3};
    g.RootDepth = {0.9, 0.3, 0.9};
    g.VCF = {0.6, 0.2, 0.6};
    g.Z0 = {0.3, 0.1, 0.3};
    g.rsc = {30, 10, 30};
    g.rs_interception = {300, 100, 300};
    g.rs_evaporation = {3000, 1000, 3000};
    g.Albedo = {0.3, 0.1, 0.3};
  });
  e.code = 10;
  e.StartVegetationPeriodForBalance = 1;
  e.StopVegetationPeriodForBalance = 2;
  return e;
}

// Forest: fixpoints on days 50 and 300, no altitude shift.
LanduseTableEntry Forest() {
  LanduseTableEntry e = Entry(LanduseMethod::kVariableDayCount, {50, 300}, 0.0, [](LanduseTableEntry& f) {
    f.LAI = {6, 4, 6};
    f.RootDepth = {1.5, 1.0, 1.5};
    f.VCF = {0.9, 0.8, 0.9};
    f.Z0 = {2, 1, 2};
    f.rsc = {80, 60, 80};
    f.rs_interception = {90, 70, 90};
    f.rs_evaporation = {500, 400, 500};
    f.Albedo = {0.2, 0.1, 0.2};
  });
  e.code = 20;
  return e;
}

class LanduseGrids : public test::GridObjectTest {
 protected:
  LanduseGrids() {
    // Row 2, column 3 and row 3, column 4 lie outside the zone grid; row
    // 2, column 4 has no land use in layer 1. Cell (1, 3) lies at 1400 m.
    zone_ = test::GridOf(object_, geometry_, {1, 1, 1, 1, 1, 1, kNodata, 1, 1, 1, 1, kNodata});
    elevation_ = test::GridOf(object_, geometry_, {400, 400, 1400, 400, 400, 400, 400, 400, 400, 400, 400, 400});
    albedo_ = test::GridOf(object_, geometry_, std::vector<double>(12, 0.5));
    layer1_ = test::GridOf(object_, geometry_, {1, 2, 1, 2, 1, 2, 1, kNodata, 2, 1, 2, 1});
    layer2_ = test::GridOf(object_, geometry_, {2, 2, kNodata, 1, 2, 2, 2, 2, 2, 2, 2, 2});
    temperature_ = test::GridOf(object_, geometry_, std::vector<double>(12, 10.0));
    object_.RegisterGrid(1, "zone", &zone_, nullptr, 0, "zone", 0);
    object_.RegisterGrid(2, "dem", &elevation_, nullptr, 0, "dem", 0);
    object_.RegisterGrid(3, "albedo", &albedo_, nullptr, 0, "albedo", 0);
    table_ = {LanduseTableEntry(), Grass(), Forest()};
    table_[0].code = 2;
    table_[0].JDVegetationWriteForBalance = 365;
  }

  void OneLayer() {
    object_.RegisterGrid(4, "landuse1", &layer1_, nullptr, 0, "landuse1", 0);
    layers_ = {&layer1_, &layer1_};
  }
  void TwoLayers() {
    object_.RegisterGrid(4, "landuse1", &layer1_, nullptr, 0, "landuse1", 0);
    object_.RegisterGrid(5, "landuse2", &layer2_, nullptr, 0, "landuse2", 0);
    layers_ = {&layer1_, &layer1_, &layer2_};
  }
  void RegisterTemperature() {
    const int index = registry_.FirstFreeRecord();
    object_.RegisterGrid(index, "temperature", &temperature_, nullptr, 0, "temperature", 0);
  }

  LanduseGridSetup Setup(ModelDate start, double shiftHours = 24.0) {
    LanduseGridSetup s;
    s.owner = &object_;
    s.registry = &registry_;
    s.log = &log_;
    s.table = &table_;
    s.layers = &layers_;
    s.layerCount = static_cast<int>(layers_.size()) - 1;
    s.nrows = geometry_.nrows;
    s.ncols = geometry_.ncols;
    s.nodata = kNodata;
    s.zoneGrid = &zone_;
    s.elevation = &elevation_;
    s.rowSpans = &spans_;
    s.startDate = start;
    s.timeStepEndShiftHours = shiftHours;
    s.writeAsciiGrids = true;
    s.writeDoubleGrids = true;
    return s;
  }

  // Daily steps stamped at hour 0 from the first to the last date; the
  // check runs after the step of each date.
  void RunDays(int year, int fromDayOfYear, int toDayOfYear,
               const std::function<void(int dayOfYear)>& check = nullptr) {
    const calendar::MonthLengths lengths = calendar::MonthLengthsOf(year);
    for (int d = fromDayOfYear; d <= toDayOfYear; ++d) {
      const calendar::MonthDay date = calendar::DateOfDayOfYear(d, lengths);
      grids_.Update(0, date.day, date.month, year, 1440);
      if (check) check(d);
    }
  }

  double Cell(P p, int layer, int row, int col) const { return (*grids_.LayerGrid(p, layer))[row][col]; }
  const Matrix& Named(const std::string& name) const { return *registry_[object_.FindGrid(name)].grid; }

  Matrix zone_, elevation_, albedo_, layer1_, layer2_, temperature_;
  std::vector<RowSpan> spans_{{0, -1}, {1, 4}, {1, 4}, {1, 3}};
  LanduseTable table_;
  std::vector<Matrix*> layers_;
  LanduseParameterGrids grids_;
};

// Hand values: linear between the fixpoints, after the last one towards
// the first of the next year on the axis d - 366.
constexpr double kGrassLaiDay1 = 3.0 - 2.0 * 167.0 / 266.0;        // between -166 (3) and 100 (1)
constexpr double kGrassLaiDay1At1400 = 3.0 - 2.0 * 167.0 / 286.0;  // first fixpoint moved to 120
constexpr double kForestLaiDay1 = 6.0 - 2.0 * 67.0 / 116.0;        // between -66 (6) and 50 (4)

TEST_F(LanduseGrids, OneLayerAtTheStartDate) {
  OneLayer();
  grids_.Create(Setup({0, 1, 1, 2001}));
  ASSERT_TRUE(grids_.Created());
  EXPECT_FALSE(grids_.DynamicPhenologyInUse());
  EXPECT_EQ(grids_.RegisteredGridCount(), 10);  // evaporation resistance and nine per layer
  for (const char* name : {"root_depth1", "vegetation_coverage_degree1", "leaf_area_index1", "SurfaceCanopyResistance1",
                           "SurfaceIntercepResistance1", "RoughnessLength1", "VegetationStart1", "VegetationStop1",
                           "VegetationDuration1", "SurfaceEvaporationResistance"})
    EXPECT_GT(object_.FindGrid(name), 4) << name;
  EXPECT_EQ(object_.FindGrid("TemperatureAVG"), 0);
  EXPECT_EQ(object_.FindGrid("leaf_area_index2"), 0);

  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 1), kGrassLaiDay1);
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 2), kForestLaiDay1);
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 3), kGrassLaiDay1At1400);
  EXPECT_DOUBLE_EQ(Cell(P::kRootDepth, 1, 1, 1), 0.9 - 0.6 * 167.0 / 266.0);
  EXPECT_DOUBLE_EQ(Cell(P::kVegetationCover, 1, 1, 2), 0.9 - 0.1 * 67.0 / 116.0);
  EXPECT_DOUBLE_EQ(Cell(P::kRoughnessLength, 1, 1, 2), 2.0 - 67.0 / 116.0);
  // Resistances and albedo by date: 1 January is day 1.
  EXPECT_DOUBLE_EQ(Cell(P::kCanopyResistance, 1, 1, 1), 30.0 - 20.0 * 167.0 / 266.0);
  EXPECT_DOUBLE_EQ(Cell(P::kInterceptionResistance, 1, 1, 2), 90.0 - 20.0 * 67.0 / 116.0);
  EXPECT_DOUBLE_EQ((*grids_.EvaporationResistance())[1][1], 3000.0 - 2000.0 * 167.0 / 266.0);
  EXPECT_DOUBLE_EQ(albedo_[1][2], 0.2 - 0.1 * 67.0 / 116.0);
  EXPECT_DOUBLE_EQ(Cell(P::kVegetationStart, 1, 1, 1), -1.0);
  EXPECT_DOUBLE_EQ(Cell(P::kVegetationStop, 1, 1, 1), -1.0);
  EXPECT_DOUBLE_EQ(Cell(P::kVegetationDuration, 1, 1, 1), 0.0);

  // Outside the zone grid: nodata everywhere, the albedo as read.
  for (int p = 0; p < static_cast<int>(P::kCount); ++p) EXPECT_EQ(Cell(static_cast<P>(p), 1, 2, 3), kNodata) << p;
  EXPECT_DOUBLE_EQ(albedo_[2][3], 0.5);
  // Inside without land use: the albedo and evaporation resistance too.
  EXPECT_EQ(Cell(P::kLeafAreaIndex, 1, 2, 4), kNodata);
  EXPECT_EQ(albedo_[2][4], kNodata);
  EXPECT_EQ((*grids_.EvaporationResistance())[2][4], kNodata);

  // Written once, under the internal names.
  for (const char* name : {"root_depth1", "vegetation_coverage_degree1", "leaf_area_index1", "SurfaceCanopyResistance1",
                           "SurfaceIntercepResistance1", "SurfaceEvaporationResistance", "RoughnessLength1"})
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_FALSE(std::filesystem::exists("VegetationStart1"));
  EXPECT_TRUE(Logged("1"));
}

TEST_F(LanduseGrids, OneLayerOverASimulatedYear) {
  OneLayer();
  grids_.Create(Setup({0, 1, 1, 2001}));
  int durationOnDay199 = -1;
  RunDays(2001, 1, 365, [&](int day) {
    if (day == 150) {  // 30 May
      EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 1), 2.0);
      EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 2), 4.0 + 2.0 * 100.0 / 250.0);
      EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 3), 1.0 + 2.0 * 30.0 / 100.0);  // 120 .. 220 at 1400 m
      EXPECT_DOUBLE_EQ(Cell(P::kRootDepth, 1, 1, 1), 0.6);
      EXPECT_DOUBLE_EQ(Cell(P::kCanopyResistance, 1, 1, 1), 20.0);
      EXPECT_DOUBLE_EQ(albedo_[1][1], 0.2);
      EXPECT_DOUBLE_EQ(Cell(P::kVegetationStart, 1, 1, 1), 100.0);
      EXPECT_DOUBLE_EQ(Cell(P::kVegetationStart, 1, 1, 3), 120.0);
      EXPECT_DOUBLE_EQ(Cell(P::kVegetationStop, 1, 1, 1), -1.0);
    }
    if (day == 199) durationOnDay199 = static_cast<int>(Cell(P::kVegetationDuration, 1, 1, 1));
    if (day == 250) {  // 7 September
      EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 1), 3.0 - 2.0 * 50.0 / 266.0);
      EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 3), 3.0 - 2.0 * 50.0 / 286.0);
      EXPECT_DOUBLE_EQ(Cell(P::kVegetationStop, 1, 1, 1), 200.0);
      EXPECT_DOUBLE_EQ(Cell(P::kVegetationDuration, 1, 1, 1), 100.0);
      EXPECT_DOUBLE_EQ(Cell(P::kVegetationStop, 1, 1, 3), 220.0);
    }
  });
  // Days 100 to 199 count one step each.
  EXPECT_EQ(durationOnDay199, 100);
  // The header's write day raised the end flag of every record.
  EXPECT_EQ(registry_[1].vegetationPeriodEnd, 1);
  EXPECT_EQ(registry_[object_.FindGrid("VegetationDuration1")].vegetationPeriodEnd, 1);
  // The new year resets the balance period and the values wrap.
  grids_.Update(0, 1, 1, 2002, 1440);
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 1), kGrassLaiDay1);
  EXPECT_DOUBLE_EQ(Cell(P::kVegetationStart, 1, 1, 1), -1.0);
  EXPECT_DOUBLE_EQ(Cell(P::kVegetationDuration, 1, 1, 1), 0.0);
  EXPECT_EQ(registry_[3].vegetationPeriodStart, 1);
  // Cells outside the zone stay nodata all year.
  EXPECT_EQ(Cell(P::kLeafAreaIndex, 1, 2, 3), kNodata);
  EXPECT_EQ(Cell(P::kVegetationDuration, 1, 3, 4), kNodata);
}

TEST_F(LanduseGrids, TwoLayersAtTheStartAndOverAYear) {
  TwoLayers();
  grids_.Create(Setup({0, 1, 1, 2001}));
  EXPECT_EQ(grids_.RegisteredGridCount(), 19);
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 2, 1, 1), kForestLaiDay1);
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 2, 1, 4), kGrassLaiDay1);
  // No land use in layer 2 of cell (1, 3): nodata there, layer 1 unaffected.
  EXPECT_EQ(Cell(P::kLeafAreaIndex, 2, 1, 3), kNodata);
  EXPECT_EQ(Cell(P::kVegetationDuration, 2, 1, 3), kNodata);
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 3), kGrassLaiDay1At1400);
  EXPECT_DOUBLE_EQ(albedo_[1][3], 0.3 - 0.2 * 167.0 / 286.0);
  // Layer 2 has a land use in (2, 4), layer 1 none.
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 2, 2, 4), kForestLaiDay1);
  EXPECT_EQ(albedo_[2][4], kNodata);
  EXPECT_TRUE(std::filesystem::exists("leaf_area_index2"));

  RunDays(2001, 1, 365, [&](int day) {
    if (day != 150) return;
    EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 2, 1, 1), 4.8);
    EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 2, 1, 4), 2.0);
    EXPECT_DOUBLE_EQ(Cell(P::kRootDepth, 2, 1, 1), 1.0 + 0.5 * 100.0 / 250.0);
    EXPECT_EQ(Cell(P::kLeafAreaIndex, 2, 1, 3), kNodata);
    EXPECT_DOUBLE_EQ(Cell(P::kVegetationStart, 2, 1, 4), 100.0);
    EXPECT_DOUBLE_EQ(Cell(P::kVegetationStart, 2, 1, 1), 0.0);  // forest has no balance start fixpoint
  });
  // Forest has no start fixpoint (0 every day) and no stop: every step counts.
  EXPECT_DOUBLE_EQ(Cell(P::kVegetationDuration, 2, 1, 1), 365.0);
  EXPECT_DOUBLE_EQ(Cell(P::kVegetationDuration, 2, 1, 4), 100.0);
}

// The daily update shares one fixpoint search per cell and the values of
// the cells of a row that lie at the same place among the same fixpoint
// days. Its reference is the table's own evaluation of every cell, each
// function searching for itself.
class OwnEvaluationOfCells : public LanduseGrids {
 protected:
  // Altitudes up and down across the 50 m steps of the grass shift, so
  // that neighbours share, leave and come back to their fixpoint days.
  void MixedAltitudes() {
    const std::vector<double> altitudes{400, 1400, 420, 449.99, 460, 399, 1399.9, 450, 500, 449, 450, 520};
    for (int i = 1, k = 0; i <= 3; ++i)
      for (int j = 1; j <= 4; ++j) elevation_[i][j] = altitudes[static_cast<std::size_t>(k++)];
    table_[2].AltDep.assign(table_[2].AltDep.size(), -0.01);  // forest earlier at altitude
  }

  // Runs the days and compares every evaluated cell with the table after
  // each of them; the vegetation period continues from the day before.
  void ExpectOwnEvaluationOverTheYear(int year) {
    const calendar::MonthLengths lengths = calendar::MonthLengthsOf(year);
    const int layers = static_cast<int>(layers_.size()) - 1;
    for (int d = 1; d <= calendar::DaysInYear(lengths); ++d) {
      std::vector<double> startBefore, stopBefore;
      ForEachEvaluatedCell(layers, [&](const LanduseTableEntry&, int layer, int i, int j) {
        startBefore.push_back(Cell(P::kVegetationStart, layer, i, j));
        stopBefore.push_back(Cell(P::kVegetationStop, layer, i, j));
      });
      const calendar::MonthDay date = calendar::DateOfDayOfYear(d, lengths);
      grids_.Update(0, date.day, date.month, year, 1440);
      std::size_t k = 0;
      ForEachEvaluatedCell(layers, [&](const LanduseTableEntry& e, int layer, int i, int j) {
        ExpectCellOnDay(e, layer, i, j, date, year, d, startBefore[k], stopBefore[k]);
        ++k;
      });
    }
  }

 private:
  template <class Function>
  void ForEachEvaluatedCell(int layers, Function&& fn) {
    for (int i = 1; i <= 3; ++i)
      for (int j = spans_[static_cast<std::size_t>(i)].first; j <= spans_[static_cast<std::size_t>(i)].last; ++j)
        for (int layer = 1; layer <= layers; ++layer) {
          const LanduseTableEntry* e = EntryOfCell(table_, (*layers_[static_cast<std::size_t>(layer)])[i][j]);
          if (zone_[i][j] > kNodata && e != nullptr) fn(*e, layer, i, j);
        }
  }

  void ExpectCellOnDay(const LanduseTableEntry& e, int layer, int i, int j, calendar::MonthDay date, int year,
                       int d, double startBefore, double stopBefore) {
    SCOPED_TRACE(::testing::Message() << "day " << d << " layer " << layer << " cell " << i << "," << j);
    DiagnosticLog* log = &log_;
    const double alt = elevation_[i][j];
    const int day = date.day;
    const int month = date.month;
    EXPECT_EQ(Cell(P::kLeafAreaIndex, layer, i, j), e.GetLAI(log, d, layer, i, j, alt));
    EXPECT_EQ(Cell(P::kRootDepth, layer, i, j), e.GetRootDepth(log, d, layer, i, j, alt));
    EXPECT_EQ(Cell(P::kVegetationCover, layer, i, j), e.GetVCF(log, d, layer, i, j, alt));
    EXPECT_EQ(Cell(P::kRoughnessLength, layer, i, j), e.GetZ0(log, d, layer, i, j, alt));
    EXPECT_EQ(Cell(P::kCanopyResistance, layer, i, j), e.GetRsc(log, day, month, year, layer, alt, i, j));
    EXPECT_EQ(Cell(P::kInterceptionResistance, layer, i, j),
              e.GetRsInterception(log, day, month, year, layer, alt, i, j));
    if (layer == 1) {
      EXPECT_EQ(albedo_[i][j], e.GetAlbedo(log, day, month, year, 1, alt, i, j));
      EXPECT_EQ((*grids_.EvaporationResistance())[i][j], e.GetRsEvaporation(log, day, month, year, 1, alt, i, j));
    }
    double start = startBefore;
    double stop = stopBefore;
    if (d == e.JDVegetationResetForBalance) start = stop = -1;
    if (start <= 0) start = e.InVegetationPeriod(log, d, layer, i, j, alt);
    if (stop < 0) stop = e.VegetationPeriodEnds(log, d, layer, i, j, alt);
    EXPECT_EQ(Cell(P::kVegetationStart, layer, i, j), start);
    EXPECT_EQ(Cell(P::kVegetationStop, layer, i, j), stop);
  }
};

TEST_F(OwnEvaluationOfCells, TwoLayersAtMixedAltitudes) {
  MixedAltitudes();
  TwoLayers();
  grids_.Create(Setup({0, 1, 1, 2001}));
  ExpectOwnEvaluationOverTheYear(2001);
}

// Grass whose season starts on a day of its own in every cell: cells at one
// altitude share their days only with the same start day.
TEST_F(OwnEvaluationOfCells, DynamicStartDaysOfTheirOwn) {
  MixedAltitudes();
  OneLayer();
  RegisterTemperature();
  LanduseTableEntry grass = table_[1];
  grass.method = LanduseMethod::kDynamicPhenology1;
  grass.DynamicFixpoint = 1;
  grass.TStart = -1;
  grass.maxStartJDforDP1 = 400;
  grass.FStar = 1e9;  // no start by forcing: the start days stay as set here
  grass.JDReset_TStart = 400;
  table_[1] = grass;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) layer1_[i][j] = 1;
  grids_.Create(Setup({0, 1, 1, 2001}));
  Matrix& start = *registry_[object_.FindGrid("Pheno_start1")].grid;
  const std::vector<double> startDays{90, 90, 90, 120, 120, 90, 90, -1, 90, 120, 120, 120};
  for (int i = 1, k = 0; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) start[i][j] = startDays[static_cast<std::size_t>(k++)];
  ExpectOwnEvaluationOverTheYear(2001);
}

TEST_F(LanduseGrids, ParametersWhoseBitIsClearKeepTheGridValues) {
  OneLayer();
  Matrix given = test::GridOf(object_, geometry_, std::vector<double>(12, 7.0));
  object_.RegisterGrid(5, "leaf_area_index1", &given, nullptr, 0, "leaf_area_index1", 0);
  // Forest takes neither LAI nor root depth nor roughness from the table.
  table_[2].InternalParameterMask = landuse_parameter_bit::kAll - landuse_parameter_bit::kLAI -
                                    landuse_parameter_bit::kRootDepth - landuse_parameter_bit::kZ0;
  grids_.Create(Setup({0, 1, 1, 2001}));
  EXPECT_EQ(grids_.RegisteredGridCount(), 9);  // the given grid is used, not counted
  EXPECT_EQ(grids_.LayerGridIndex(P::kLeafAreaIndex, 1), 5);
  EXPECT_DOUBLE_EQ(given[1][2], 7.0);
  EXPECT_DOUBLE_EQ(given[1][1], kGrassLaiDay1);
  EXPECT_DOUBLE_EQ(Cell(P::kRootDepth, 1, 1, 2), 0.01);  // a new grid at 0, limited
  EXPECT_DOUBLE_EQ(Cell(P::kRoughnessLength, 1, 1, 2), 0.01);
  given[1][2] = -3.0;
  RunDays(2001, 1, 1);
  EXPECT_DOUBLE_EQ(given[1][2], 0.0);  // kept, but limited
}

TEST_F(LanduseGrids, MissingAlbedoEndsTheRun) {
  OneLayer();
  registry_[3].internalName = "not_albedo";
  EXPECT_EQ(test::ErrorCodeOf([&] { grids_.Create(Setup({0, 1, 1, 2001})); }), 12);
  EXPECT_TRUE(
      Logged("Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard or "
             "variable grid (there, it can be created automatically)"));
}

TEST_F(LanduseGrids, WithoutLayersNothingIsCreated) {
  grids_.Create(Setup({0, 1, 1, 2001}));
  EXPECT_FALSE(grids_.Created());
  EXPECT_EQ(object_.FindGrid("SurfaceEvaporationResistance"), 0);
  grids_.Update(0, 1, 1, 2001, 1440);
  grids_.WriteEndState();
}

// A fixpoint that the altitude shifts beyond day 366 ends the run with code
// 152. At the start date the root depth is evaluated first, so its report
// names the cell; in the daily update the albedo comes first.
TEST_F(LanduseGrids, AFixpointBeyondTheYearAtTheStartDateNamesItsCell) {
  OneLayer();
  elevation_[1][1] = 40000.0;  // grass: day 100 + 0.02 * 39600
  EXPECT_EQ(test::ErrorCodeOf([&] { grids_.Create(Setup({0, 1, 1, 2001})); }), 152);
  const std::string console = console_.str();
  EXPECT_NE(console.find("altitude correction resulted in a Julian day of 892 for fix point 1"), std::string::npos)
      << console;
  EXPECT_NE(console.find("Coordinates: i=1, j=1\nLayer=1\nAltitude=40000m\nJulday=1\nLanduse Code=10"),
            std::string::npos)
      << console;
}

// A failure that every thread of the parallel update meets is logged once.
TEST_F(LanduseGrids, AFailureOfTheParallelUpdateIsLoggedOnce) {
  OneLayer();
  grids_.Create(Setup({0, 1, 1, 2001}));
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) elevation_[i][j] = 40000.0;
  const int threadsBefore = omp_get_max_threads();
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    console_.str("");
    EXPECT_EQ(test::ErrorCodeOf([&] { RunDays(2001, 2, 2); }), 152);
    EXPECT_EQ(test::Count(console_.str(), "altitude correction resulted in a Julian day of"), 1)
        << threads << " threads:\n"
        << console_.str();
  }
  omp_set_num_threads(threadsBefore);
}

// Grass with cell fixpoints of its own ("DynamicPhenology_3" without
// forcing thresholds): its days are the altitude-shifted table days.
class DynamicLanduseGrids : public LanduseGrids {
 protected:
  DynamicLanduseGrids() { table_[1] = Grass(LanduseMethod::kDynamicPhenology3); }
};

TEST_F(DynamicLanduseGrids, StartAndEndStacksOfTheMultipleStartTimes) {
  OneLayer();
  RegisterTemperature();
  grids_.Create(Setup({0, 1, 1, 2001}));
  ASSERT_TRUE(grids_.MultipleStartTimesInUse());
  EXPECT_EQ(grids_.MaxFixpointCount(), 2);
  EXPECT_GT(grids_.MultipleStartTimes1Index(), 0);
  EXPECT_EQ(table_[1].StartTimeStacks, &grids_.Phenology().startTimes);
  EXPECT_EQ(table_[2].StartTimeStacks, nullptr) << "plain land uses get no phenology references";

  Matrix3D start;
  ASSERT_EQ(object_.ReadStack("MultipleStartTimes1_Start", start), 3);  // M + 1 levels
  EXPECT_DOUBLE_EQ(start[1][3][1], 120.0);                              // 100 + 0.02 * 1000
  EXPECT_DOUBLE_EQ(start[1][3][2], 220.0);
  EXPECT_DOUBLE_EQ(start[1][1][1], 100.0);
  EXPECT_DOUBLE_EQ(start[1][2][2], 300.0);    // forest keeps its table days
  EXPECT_DOUBLE_EQ(start[2][3][1], kNodata);  // outside the zone
  EXPECT_DOUBLE_EQ(start[2][3][0], 0.0);
  // The cell values follow the cell's own days, from level 0 (here 0) to
  // fixpoint 1 on day 120: day 1 lies 1/120 of the way from 3 to 1.
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 3), 3.0 - 2.0 * 1.0 / 120.0);

  RunDays(2001, 1, 365);
  grids_.Update(0, 1, 1, 2002, 1440);  // day 1 puts the table days back, unshifted
  grids_.WriteEndState();
  Matrix3D end;
  ASSERT_EQ(object_.ReadStack("MultipleStartTimes1_End", end), 3);
  EXPECT_DOUBLE_EQ(end[1][3][1], 100.0);
  EXPECT_DOUBLE_EQ(end[1][3][2], 200.0);
  EXPECT_DOUBLE_EQ(end[1][2][1], 50.0);
}

TEST_F(DynamicLanduseGrids, GivenStartTimesAreReadAsAStackOrRejected) {
  OneLayer();
  RegisterTemperature();
  // A stack file of the model geometry with levels 0..3, given under the
  // stack's name as a plain grid record: it is read as a stack.
  Matrix3D given = object_.d3_matrix(1, 3, 1, 4, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) given[i][j][1] = 111, given[i][j][2] = 222;
  // A name beyond 255 characters, in a directory as a file name is limited.
  const std::string directory(150, 'd');
  std::filesystem::create_directory(directory);
  const std::string longName = directory + "/start_times_of_a_previous_run_" + std::string(120, 'x');
  object_.WriteStack(longName, given, 3, true, true);
  Matrix plain = object_.matrix(1, 3, 1, 4);
  const int index = registry_.FirstFreeRecord();
  object_.RegisterGrid(index, longName, &plain, nullptr, 0, "MultipleStartTimes1", 0);
  ASSERT_EQ(test::ErrorCodeOf([&] { grids_.Create(Setup({0, 1, 1, 2001})); }), 0) << console_.str();
  EXPECT_EQ(grids_.Phenology().startTimes[1], registry_[index].stack);
  EXPECT_DOUBLE_EQ((*grids_.Phenology().startTimes[1])[1][1][2], 222.0);
  EXPECT_TRUE(std::filesystem::exists(longName + "_Start"));  // names of any length
  grids_.WriteEndState();
  EXPECT_TRUE(std::filesystem::exists(longName + "_End"));
}

TEST_F(DynamicLanduseGrids, AGivenStackWithTooFewLevelsIsRejected) {
  OneLayer();
  RegisterTemperature();
  Matrix3D small = object_.d3_matrix(1, 3, 1, 4, 1);
  object_.WriteStack("small_stack", small, 1, true, true);
  Matrix plain = object_.matrix(1, 3, 1, 4);
  object_.RegisterGrid(registry_.FirstFreeRecord(), "small_stack", &plain, nullptr, 0, "TemperatureMOVAVG7", 0);
  EXPECT_EQ(test::ErrorCodeOf([&] { grids_.Create(Setup({0, 1, 1, 2001})); }), 22);
  EXPECT_TRUE(Logged("the stack TemperatureMOVAVG7 (small_stack) holds 1 levels, 8 are needed")) << console_.str();
}

TEST_F(DynamicLanduseGrids, AGivenGridFileIsNoStack) {
  OneLayer();
  RegisterTemperature();
  object_.WriteGrid("plain_grid", temperature_, true, true);
  Matrix plain = object_.matrix(1, 3, 1, 4);
  object_.RegisterGrid(registry_.FirstFreeRecord(), "plain_grid", &plain, nullptr, 0, "MultipleStartTimes1", 0);
  // The grid file has no level count that fits: the stack reader's error.
  EXPECT_EQ(test::ErrorCodeOf([&] { grids_.Create(Setup({0, 1, 1, 2001})); }), 22) << console_.str();
  EXPECT_TRUE(Logged("plain_grid")) << console_.str();
}

TEST_F(DynamicLanduseGrids, MissingTemperatureEndsTheFirstUpdate) {
  OneLayer();
  grids_.Create(Setup({0, 1, 1, 2001}));
  EXPECT_EQ(test::ErrorCodeOf([&] { grids_.Update(0, 1, 1, 2001, 1440); }), 33);
  EXPECT_TRUE(
      Logged("could not find grid with label \"temperature\". \nThis grid must be present (either by "
             "interpolating or by reading or as standard grid) for using dynamic phenology"));
}

TEST_F(DynamicLanduseGrids, HourlyStepsSumTheTrueDailyMeanAndUpdateAtHour23) {
  OneLayer();
  RegisterTemperature();
  grids_.Create(Setup({0, 1, 1, 2001}, 1.0));
  const Matrix& average = Named("TemperatureAVG");
  const Matrix& moving = Named("TemperatureMOVAVG7");
  const double laiBefore = Cell(P::kLeafAreaIndex, 1, 1, 2);
  for (int hour = 0; hour < 23; ++hour) grids_.Update(hour, 10, 4, 2001, 60);
  EXPECT_NEAR(average[1][1], 23.0 * 10.0 / 24.0, 1e-12);
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 2), laiBefore) << "only the last step of the day updates";
  EXPECT_FALSE(Logged("actual parameters"));
  grids_.Update(23, 10, 4, 2001, 60);
  EXPECT_TRUE(Logged("   actual parameters 10.4.2001 23. h"));
  EXPECT_NEAR(moving[1][1], 10.0, 1e-12);  // one day seen: the mean of the day, not 24 times it
  EXPECT_DOUBLE_EQ(average[1][1], 0.0);
  EXPECT_DOUBLE_EQ(Cell(P::kLeafAreaIndex, 1, 1, 2), 4.0 + 2.0 * 50.0 / 250.0);  // 10 April is day 100
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) temperature_[i][j] = 20.0;
  for (int hour = 0; hour < 24; ++hour) grids_.Update(hour, 11, 4, 2001, 60);
  EXPECT_NEAR(moving[1][1], 15.0, 1e-12);  // two days seen so far
  EXPECT_EQ(grids_.MovingAverageDayCount(), 2);
  EXPECT_EQ(moving[2][3], kNodata);  // outside the zone
}

TEST_F(DynamicLanduseGrids, SevenDayMeanDividesByTheDaysSeen) {
  OneLayer();
  RegisterTemperature();
  grids_.Create(Setup({0, 1, 1, 2001}));
  const Matrix& moving = Named("TemperatureMOVAVG7");
  double sum = 0.0;
  for (int day = 1; day <= 9; ++day) {
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 4; ++j) temperature_[i][j] = day;
    grids_.Update(0, day, 1, 2001, 1440);
    sum += day;
    if (day > 7) sum -= day - 7;
    EXPECT_DOUBLE_EQ(moving[1][1], sum / std::min(day, 7)) << day;
  }
}

TEST_F(DynamicLanduseGrids, TheDailyUpdateAllocatesNothing) {
  TwoLayers();
  RegisterTemperature();
  grids_.Create(Setup({0, 1, 1, 2001}));
  grids_.Update(0, 1, 1, 2001, 1440);  // finds the temperature grid
  test::ScopedAllocationFailure noAllocation(0);
  EXPECT_EQ(test::ErrorCodeOf([&] { RunDays(2001, 2, 40); }), 0);
}

// "DynamicPhenology_1" after the example of the entry: fixpoints 1, -1, 30
// and 366, the second one the dynamic start.
TEST_F(LanduseGrids, PhenologyAndParametersUseTheGregorianDayOfTheCurrentYear) {
  OneLayer();
  RegisterTemperature();
  LanduseTableEntry e = Entry(LanduseMethod::kDynamicPhenology1, {1, -1, 30, 366}, 0.0, [](LanduseTableEntry& d) {
    d.LAI = d.RootDepth = d.VCF = d.Z0 = d.rsc = d.rs_interception = d.rs_evaporation = d.Albedo = {4, 1, 2, 3, 4};
  });
  e.DynamicFixpoint = 2;
  e.TStart = -1;
  e.maxStartJDforDP1 = 200;
  e.DP1_t1_dorm = 1;
  e.FStar = 1e9;
  e.JDReset_TStart = 61;  // 1 March in a leap year
  table_[1] = e;
  grids_.Create(Setup({0, 1, 2, 2004}));
  const Matrix& forcing = Named("SumOfForcingUnits1");
  Matrix& start = *registry_[object_.FindGrid("Pheno_start1")].grid;
  // A new start grid holds 0 (taken as started on day 0); a warm start
  // gives -1 where the season has not begun.
  EXPECT_DOUBLE_EQ(start[1][1], 0.0);
  start[1][1] = -1.0;
  EXPECT_EQ(table_[1].DP1StartActive, 0) << "a new chilling grid holds 0: the first season is taken as over";
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) temperature_[i][j] = 30.0;
  grids_.Update(0, 29, 2, 2004, 1440);  // day 60
  EXPECT_GT(forcing[1][1], 0.0);
  grids_.Update(0, 1, 3, 2004, 1440);  // day 61: the reset day
  EXPECT_DOUBLE_EQ(forcing[1][1], 0.0);
  EXPECT_DOUBLE_EQ(start[1][1], -1.0);
}

}  // namespace
}  // namespace tavrin
